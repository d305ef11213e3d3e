#!/bin/sh
# Run inside a Debian root that has the package, ansible-core and facter
# installed, as root, with the adapters of a network namespace in view:
# the facts that the package ships, linked into scratch facts folders as an
# administrator links them into /etc/ansible/facts.d and
# /etc/facter/facts.d, give Ansible's ansible_local.varnholt and facter's
# varnholt the document of varnholt-report --json; and a report that fails
# gives each engine's own error for a failed fact, never half a document.
# The engines' outputs are left in OUT_DIR.
#   facts_check.sh OUT_DIR
set -eu
out=$1
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
dirs=$(mktemp -d)
trap 'rm -rf "$dirs"' EXIT
mkdir "$dirs/ansible" "$dirs/facter" "$dirs/failing"
ln -s /usr/share/varnholt/ansible/varnholt.fact "$dirs/ansible/varnholt.fact"
ln -s /usr/share/varnholt/facter/varnholt "$dirs/facter/varnholt"

ansible_facts() {  # fact_path
  ansible localhost -c local -m setup -a "fact_path=$1 filter=ansible_local"
}
facter_facts() {  # external dir
  facter --json --external-dir "$1" varnholt
}

varnholt-report --json >"$out/report.json" || fail "varnholt-report --json: exit code $?"
ansible_facts "$dirs/ansible" >"$out/ansible.out" 2>"$out/ansible.err" ||
  fail "ansible's setup: exit code $?: $(cat "$out/ansible.out" "$out/ansible.err")"
facter_facts "$dirs/facter" >"$out/facter.json" 2>"$out/facter.err" ||
  fail "facter: exit code $?: $(cat "$out/facter.json" "$out/facter.err")"

# A stand-in varnholt-report that fails after half a document, first on
# the PATH: each fact prints nothing and fails with the report's status,
# and each engine reports the failed fact with the report's message.
cat >"$dirs/failing/varnholt-report" <<'STAND_IN'
#!/bin/sh
printf '{"adapters": [{"AdapterName": '
echo "varnholt-report: stand-in failure" >&2
exit 1
STAND_IN
chmod +x "$dirs/failing/varnholt-report"
for fact in /usr/share/varnholt/ansible/varnholt.fact /usr/share/varnholt/facter/varnholt; do
  status=0
  said=$(PATH=$dirs/failing:$PATH "$fact" 2>/dev/null) || status=$?
  [ "$status" = 1 ] && [ -z "$said" ] || fail "$fact with a failing report: exit code $status, printed: $said"
done
PATH=$dirs/failing:$PATH ansible_facts "$dirs/ansible" >"$out/ansible-failing.out" 2>"$out/ansible-failing.err" ||
  fail "ansible's setup with a failing report: exit code $?: $(cat "$out/ansible-failing.out" "$out/ansible-failing.err")"
status=0
PATH=$dirs/failing:$PATH facter_facts "$dirs/facter" >"$out/facter-failing.out" 2>"$out/facter-failing.err" || status=$?
echo "$status" >"$out/facter-failing.status"

python3 - "$out" <<'PYTHON'
import json, os, sys

out = sys.argv[1]
def text(name):
    with open(os.path.join(out, name), encoding="utf-8") as f:
        return f.read()
def ansible_local(name):
    # ansible's one-line result: "localhost | SUCCESS => {...}"
    head, _, result = text(name).partition(" => ")
    if not head.startswith("localhost | SUCCESS"):
        sys.exit("FAILED: ansible's setup printed: " + text(name))
    return json.loads(result)["ansible_facts"]["ansible_local"]

report = json.loads(text("report.json"))
if not report["adapters"]:
    sys.exit("FAILED: the report has no adapters to compare")
failures = []
if ansible_local("ansible.out").get("varnholt") != report:
    failures.append("ansible_local.varnholt is not the report:\n" + text("ansible.out"))
if json.loads(text("facter.json")) != {"varnholt": report}:
    failures.append("facter's varnholt is not the report:\n" + text("facter.json"))

failed = ansible_local("ansible-failing.out").get("varnholt")
if not (isinstance(failed, str) and failed.startswith("Failure executing fact script")
        and "rc: 1" in failed and "stand-in failure" in failed):
    failures.append("ansible_local.varnholt of a failing report: %r" % (failed,))
said = text("facter-failing.out")
if json.loads(said) != {"varnholt": None} or "stand-in failure" not in text("facter-failing.err"):
    failures.append("facter with a failing report: exit code %s, printed %r, said %r"
                    % (text("facter-failing.status").strip(), said, text("facter-failing.err")))
if failures:
    sys.exit("FAILED: " + "\n".join(failures))
PYTHON
