#!/usr/bin/python3
"""Validates varnholt-report --json documents against the report's JSON Schema.

  validate_report_json.py SCHEMA DOCUMENT_OR_FOLDER...
      every document (a folder: each *.json in it) must be valid; prints the
      count. Exit 1 on an invalid document, naming it and what is wrong.
  validate_report_json.py --rejects SCHEMA DOCUMENT
      the valid DOCUMENT must pass, and each of a table of broken variants
      of it must fail: the validator and the schema catch what they must.

Uses Debian's python3-jsonschema (Draft 2020-12), with format checking of
the ipv4 and ipv6 formats; the times are checked by the schema's pattern.
"""
import copy
import json
import pathlib
import sys

import jsonschema


def validator_for(schema_path):
    schema = json.loads(pathlib.Path(schema_path).read_text(encoding="utf-8"))
    jsonschema.Draft202012Validator.check_schema(schema)
    checker = jsonschema.FormatChecker()
    missing = {"ipv4", "ipv6"} - set(checker.checkers)
    if missing:
        sys.exit(f"jsonschema cannot check the formats {sorted(missing)}")
    return jsonschema.Draft202012Validator(schema, format_checker=checker)


def problems(validator, document):
    return [f"{'/'.join(str(p) for p in error.absolute_path) or '(top)'}: {error.message}"
            for error in validator.iter_errors(document)]


def documents(paths):
    for name in paths:
        path = pathlib.Path(name)
        yield from sorted(path.glob("*.json")) if path.is_dir() else [path]


def validate_all(schema_path, paths):
    validator = validator_for(schema_path)
    count = 0
    failed = False
    for path in documents(paths):
        try:
            document = json.loads(path.read_text(encoding="utf-8"))
        except (OSError, ValueError) as error:
            print(f"{path}: not a JSON document: {error}")
            failed = True
            continue
        found = problems(validator, document)
        if found:
            failed = True
            print(f"{path}: does not follow the schema:\n  " + "\n  ".join(found))
        count += 1
    if count == 0:
        sys.exit(f"no JSON document in {' '.join(paths)}")
    print(f"{count} documents checked against {schema_path}")
    return 1 if failed else 0


def first_adapter(document):
    return document["adapters"][0]


# Each broken variant: what is wrong, and how to make it from a valid document.
def _set(key, value):
    def change(d):
        first_adapter(d)[key] = value
    return change


def _delete(key):
    def change(d):
        del first_adapter(d)[key]
    return change


def _ipv6(field, value):
    def change(d):
        first_adapter(d)["Ipv6AddressList"] = [
            {"IpAddress": "2001:db8::1", "PrefixLength": 64, "Scope": "global", "State": "preferred", field: value}]
    return change


BROKEN = [
    ("a new key is missing", _delete("Mtu")),
    ("an old key is missing", _delete("Index")),
    ("a key the schema does not know", _set("Speed", 1000)),
    ("a top-level key the schema does not know", lambda d: d.update(extra=1)),
    ("another schema version", lambda d: d.update(schemaVersion=2)),
    ("no schema version", lambda d: d.pop("schemaVersion")),
    ("a scope that is not one of the four", _ipv6("Scope", "universe")),
    ("a state that is not one of the four", _ipv6("State", "optimistic")),
    ("a prefix length over 128", _ipv6("PrefixLength", 129)),
    ("an IPv6 address in upper case", _ipv6("IpAddress", "2001:DB8::1")),
    ("an IPv6 address with a zone", _ipv6("IpAddress", "fe80::1%eth0")),
    ("not an IPv6 address", _ipv6("IpAddress", "2001:db8::1::2")),
    ("an IPv4 address as a gateway of IPv6", _set("Ipv6GatewayList", ["192.0.2.1"])),
    ("an operational state outside RFC 2863", _set("OperStatus", "running")),
    ("an MTU as a string", _set("Mtu", "1500")),
    ("a negative link speed", _set("LinkSpeed", -1)),
    ("a lease time in local time", _set("LeaseExpires", "2027-01-04T10:30:00+01:00")),
    ("a lease time in seconds", _set("LeaseObtained", 1799055000)),
    ("an empty DNS suffix", _set("DnsSuffix", "")),
    ("a malformed IPv4 address", _set("GatewayList", ["192.0.2.300"])),
    ("DnsServerList without the other per-adapter keys",
     lambda d: [first_adapter(d).pop(k, None) for k in ("AutoconfigEnabled", "AutoconfigActive")]),
    ("a flag as a number", _set("DhcpEnabled", 1)),
]


def check_rejects(schema_path, document_path):
    validator = validator_for(schema_path)
    valid = json.loads(pathlib.Path(document_path).read_text(encoding="utf-8"))
    found = problems(validator, valid)
    if found:
        sys.exit(f"{document_path} should be valid: " + "; ".join(found))
    if "DnsServerList" not in first_adapter(valid):
        sys.exit(f"{document_path}: its first adapter needs the per-adapter keys")
    failed = False
    for what, change in BROKEN:
        broken = copy.deepcopy(valid)
        change(broken)
        found = problems(validator, broken)
        if found:
            print(f"rejected, {what}: {found[0]}")
        else:
            print(f"NOT rejected: {what}")
            failed = True
    print(f"{len(BROKEN)} broken documents checked")
    return 1 if failed else 0


def main(argv):
    if len(argv) == 4 and argv[1] == "--rejects":
        return check_rejects(argv[2], argv[3])
    if len(argv) >= 3 and not argv[1].startswith("--"):
        return validate_all(argv[1], argv[2:])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
