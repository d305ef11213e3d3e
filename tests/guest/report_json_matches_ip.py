#!/usr/bin/python3
"""varnholt-report --json in a network namespace against what `ip -j` says
about it, for the keys that the text report has no line for. Run inside the
namespace:

  report_json_matches_ip.py VALIDATOR SCHEMA [EMULATOR] PROGRAM

The document must follow the schema. Per adapter (by index): the IPv6
addresses in ip's order with their prefix lengths and scopes, and their
states (ip's tentative, deprecated and dadfailed flags; Wine says
"preferred" for every address); Mtu; OperStatus from ip's operstate; the
IPv6 gateways of the default routes through the link (Wine reports none:
there the list is empty); the IPv6 name servers of resolv.conf; DnsSuffix,
resolv.conf's first search domain. LinkSpeed and the lease times: their
form only (Wine knows no veth speed and keeps no lease). Prints the first
adapter that has a global IPv6 address beside ip's view of its link.
"""
import json
import subprocess
import sys
import tempfile

OPER_STATUS = {"UP": "up", "DOWN": "down", "LOWERLAYERDOWN": "lowerLayerDown", "DORMANT": "dormant",
               "TESTING": "testing", "NOTPRESENT": "notPresent", "UNKNOWN": "unknown"}


def run(*command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0 or done.stderr:
        sys.exit(f"{' '.join(command)}: exit code {done.returncode}\n{done.stderr}")
    return done.stdout


def ip_json(*arguments):
    return json.loads(run("ip", "-j", *arguments) or "[]")


def resolv_conf():
    servers, search = [], []
    with open("/etc/resolv.conf", encoding="utf-8") as file:
        for line in file:
            words = line.split()
            if line.startswith("nameserver") and len(words) >= 2 and len(servers) < 3:
                servers.append(words[1])
            elif words and words[0] in ("search", "domain"):
                search = words[1:]
    return [s for s in servers if ":" in s], search[0] if search else None


def state_of(address):
    if address.get("dadfailed"):
        return "duplicate"
    if address.get("tentative"):
        return "tentative"
    if address.get("deprecated"):
        return "deprecated"
    return "preferred"


def main(argv):
    if len(argv) not in (4, 5):
        sys.exit(__doc__)
    validator, schema, emulator, program = argv[1], argv[2], argv[3:-1], argv[-1]
    document_text = run(*emulator, program, "--json")
    with tempfile.NamedTemporaryFile("w", suffix=".json", encoding="utf-8") as file:
        file.write(document_text)
        file.flush()
        run(sys.executable, validator, schema, file.name)
    document = json.loads(document_text)

    links = {link["ifindex"]: link for link in ip_json("link", "show")}
    addresses = {entry["ifindex"]: [a for a in entry.get("addr_info", []) if a.get("family") == "inet6"]
                 for entry in ip_json("-6", "addr", "show")}
    routes = ip_json("-6", "route", "show", "default")
    servers, suffix = resolv_conf()
    wine = bool(emulator)

    failures = []
    shown = False
    for adapter in document["adapters"]:
        index = adapter["Index"]
        link = links.get(index)
        name = adapter["Description"]
        if link is None:
            failures.append(f"{name}: ip shows no link of index {index}")
            continue
        expected = [(a["local"], a["prefixlen"], a["scope"]) for a in addresses.get(index, [])]
        got = [(a["IpAddress"], a["PrefixLength"], a["Scope"]) for a in adapter["Ipv6AddressList"]]
        if got != expected:
            failures.append(f"{name}: Ipv6AddressList {got}, ip says {expected}")
        for a, entry in zip(addresses.get(index, []), adapter["Ipv6AddressList"]):
            state = state_of(a)
            if entry["State"] != state and not (wine and entry["State"] == "preferred"):
                failures.append(f"{name}: {a['local']} is {entry['State']}, ip says {state}")
        if adapter["Mtu"] != link["mtu"]:
            failures.append(f"{name}: Mtu {adapter['Mtu']}, ip says {link['mtu']}")
        status = OPER_STATUS.get(link.get("operstate"), "unknown")
        if adapter["OperStatus"] != status:
            failures.append(f"{name}: OperStatus {adapter['OperStatus']}, ip says {link.get('operstate')}")
        gateways = [r["gateway"] for r in sorted(routes, key=lambda r: r.get("metric", 0))
                    if r.get("dev") == link["ifname"] and "gateway" in r]
        if adapter["Ipv6GatewayList"] != gateways and not (wine and adapter["Ipv6GatewayList"] == []):
            failures.append(f"{name}: Ipv6GatewayList {adapter['Ipv6GatewayList']}, ip says {gateways}")
        if adapter["Ipv6DnsServerList"] != servers:
            failures.append(f"{name}: Ipv6DnsServerList {adapter['Ipv6DnsServerList']}, resolv.conf has {servers}")
        if adapter["DnsSuffix"] != suffix:
            failures.append(f"{name}: DnsSuffix {adapter['DnsSuffix']}, resolv.conf's search is {suffix}")
        if not adapter["DhcpEnabled"] and (adapter["LeaseObtained"] or adapter["LeaseExpires"]):
            failures.append(f"{name}: lease times without DHCP")

        if not shown and any(scope == "global" for _, _, scope in expected):
            shown = True
            print(f"=== {name}: the adapter object")
            print(json.dumps(adapter, indent=2))
            print(f"=== ip -j: mtu {link['mtu']}, operstate {link.get('operstate')}, "
                  f"addresses {json.dumps(addresses.get(index, []))}, IPv6 default routes through it "
                  f"{json.dumps([r for r in routes if r.get('dev') == link['ifname']])}, "
                  f"resolv.conf IPv6 servers {servers}, search {suffix}")
    if not shown:
        failures.append("no adapter with a global IPv6 address to compare")
    if failures:
        print("\n".join(failures))
        return 1
    print(f"the JSON report matches ip -j on {len(document['adapters'])} adapters")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
