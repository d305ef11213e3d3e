#!/usr/bin/env bash
# Installs the Debian package as a user would, into a fresh Debian root of
# the release SUITE (bookworm: Debian 12, trixie: Debian 13):
# `apt-get install ./varnholt_*.deb` resolves its dependencies, the
# installed varnholt-report prints the report of a network namespace whose
# adapters this test made, Ansible and facter give the same adapters
# through the facts the package ships (facts_check.sh), `man -w` finds its
# manual page, bash-completion its completion, and `apt-get remove` leaves
# nothing of it behind.
#   install_deb_test.sh PACKAGE_DIR WORK_DIR SUITE
# The root is made once by debootstrap, with ansible-core, facter and
# bash-completion installed into it (tests/debian/debian_root.sh), and kept
# with the packages apt downloads in the machine's cache, where every build
# tree and clone on the machine finds it; each run works on a copy of it in
# WORK_DIR.
# Exit code 77 (skipped) where no root can be made: not root, no
# debootstrap, no mount or network namespaces, no Debian source in apt's
# configuration.
set -euo pipefail
deb_dir=$1
work=$2
suite=$3
. "$(dirname "$0")/../../debian/debian_root.sh"

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || skip "building a Debian root and mounting into it need root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (bash scripts/install-deps.sh installs it)"
unshare --mount true 2>/dev/null || skip "no mount namespace can be made here"
ns=varnholt-deb-$$
cleanup() {
  ip netns del "$ns" 2>/dev/null || true
  ip netns del "$ns-peer" 2>/dev/null || true
  rm -rf "$work/run"
}
trap cleanup EXIT
ip netns add "$ns" 2>/dev/null || skip "no network namespace can be made here"

packages=("$deb_dir"/varnholt_*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || fail "expected one package in $deb_dir: ${packages[*]}"
deb=${packages[0]}

cache=$(debian_cache "$suite")
status=0
cached_root=$(debian_root "$cache" "$suite" --include=man-db --apt-install=ansible-core,facter,bash-completion) || status=$?
[ $status = 0 ] || { [ $status = 77 ] && skip "no Debian root for $suite can be made here"; fail "no Debian root for $suite"; }
root=$work/run/root

rm -rf "$work/run"
mkdir -p "$work/run" "$cache/archives/partial" "$cache/lists/partial"
cp -a "$cached_root" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Ansible asks for the machine's full name: /etc/hosts gives it, where the
# name servers of the namespace below would keep it waiting a minute.
echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts"
cp "$deb" "$root/tmp/"
cp "$(dirname "$0")/facts_check.sh" "$root/tmp/"
deb_in_root=/tmp/$(basename "$deb")

# The namespace's adapters: two veth ends whose peers live in a namespace
# of their own; eth0 with two addresses and a default gateway.
ip netns add "$ns-peer"
ip -n "$ns" link add eth0 address 02:fc:00:00:00:01 type veth peer name peer0 netns "$ns-peer"
ip -n "$ns" link add eth1 address 02:fc:00:00:00:02 type veth peer name peer1 netns "$ns-peer"
ip -n "$ns" addr add 192.0.2.2/24 dev eth0
ip -n "$ns" addr add 192.0.2.3/24 dev eth0
ip -n "$ns" addr add 198.51.100.7/25 dev eth1
ip -n "$ns" link set eth0 up
ip -n "$ns" link set eth1 up
ip -n "$ns" route add default via 192.0.2.1 dev eth0
index() { ip -n "$ns" -o link show "$1" | cut -d: -f1; }
block() {  # name mac index addresses... -- mask gateway
  local name=$1 mac=$2 index=$3
  shift 3
  printf 'AdapterName=%s\nDescription=veth\nAddress=%s\nIndex=%s\nType=6\nDhcpEnabled=0\n' "$name" "$mac" "$index"
  while [ "$1" != "--" ]; do
    printf 'IpAddressList=%s\n' "$1"
    shift
  done
  printf 'IpMask=%s\nGatewayList=%s\nDhcpServer=\nAutoconfigEnabled=0\nAutoconfigActive=0\n' "$2" "$3"
  printf 'DnsServerList=192.0.2.53\nDnsServerList=198.51.100.53\n'
  printf 'HaveWins=false\nPrimaryWinsServer=\nSecondaryWinsServer=\n\n'
}
expected=$work/run/expected-report
{
  block eth0 02:FC:00:00:00:01 "$(index eth0)" 192.0.2.2 192.0.2.3 -- 255.255.255.0 192.0.2.1
  block eth1 02:FC:00:00:00:02 "$(index eth1)" 198.51.100.7 -- 255.255.255.128 0.0.0.0
} >"$expected"
printf 'nameserver 192.0.2.53\nnameserver 198.51.100.53\n' >"$work/run/resolv.conf"

# The rest runs in a mount namespace of its own: every mount into the root
# goes with it, however the script ends.
export root ns deb_in_root expected cache
export report_out=$work/run/report
export work_resolv=$work/run/resolv.conf
unshare --mount --propagation private bash -euo pipefail <<'IN_MOUNT_NAMESPACE'
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
mount --bind "$cache/lists" "$root/var/lib/apt/lists"
in_root() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
# Runs the command in the root with the adapters of the namespace: ip netns
# exec gives it a mount namespace of its own, where the root gets the
# namespace's sysfs and a resolv.conf naming two servers.
in_namespace_root() {
  ip netns exec "$ns" sh -c 'mount -t sysfs sysfs "$root/sys" && mount --bind "$work_resolv" "$root/etc/resolv.conf" &&
    exec chroot "$root" "$@"' sh "$@"
}
# Paths below the root that mention varnholt, by name or in their
# contents, but for apt's and dpkg's own records, logs and caches.
traces() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./sys -o -path ./tmp -o -path ./var/cache \
    -o -path ./var/log -o -path ./var/lib/apt -o -path ./var/lib/dpkg \) -prune -o -type f -print0 |
    xargs -0 grep -l -i varnholt -- 2>/dev/null || true
  find . -xdev -iname '*varnholt*' -not -path './tmp/*' -not -path './var/lib/dpkg/*' -not -path './var/cache/*' \
    -not -path './var/log/*') | sort -u
}

in_root apt-get update -q >/dev/null || fail "apt-get update in the root"

echo "== apt-get install $deb_in_root"
in_root apt-get install -y -q "$deb_in_root" || fail "apt-get install of the package"
in_root dpkg-query -W -f='${Status}\n' varnholt | grep -qx "install ok installed" || fail "varnholt is not installed"
# Debian 13 renamed it libgtk-3-0t64, which provides the old name.
in_root dpkg-query -W -f='${Status}\n' 'libgtk-3-0*' | grep -qx "install ok installed" ||
  fail "apt did not bring in the dependency libgtk-3-0"
missing=$(in_root sh -c 'ldd /usr/bin/varnholt /usr/bin/varnholt-report' | grep "not found" || true)
[ -z "$missing" ] || fail "libraries the programs need are missing: $missing"

echo "== varnholt-report in the namespace $ns"
in_namespace_root /usr/bin/varnholt-report >"$report_out" || fail "varnholt-report failed: exit code $?"
diff -u "$expected" "$report_out" || fail "varnholt-report printed another report (diff above: - expected, + printed)"

echo "== the JSON report's schema"
[ -s "$root/usr/share/varnholt/varnholt-report.schema.json" ] ||
  fail "the package has no /usr/share/varnholt/varnholt-report.schema.json"
echo "== the facts for Ansible and facter in the namespace $ns"
mkdir "$root/tmp/facts"
in_namespace_root env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 sh /tmp/facts_check.sh /tmp/facts ||
  { tail -n 30 "$root"/tmp/facts/* >&2; fail "the facts for Ansible and facter (their outputs above)"; }

echo "== man -w varnholt-report"
page=$(in_root man -w varnholt-report) || fail "man -w varnholt-report finds no page"
[ "$page" = /usr/share/man/man1/varnholt-report.1.gz ] || fail "man -w varnholt-report: $page"
in_root man -w varnholt >/dev/null || fail "man -w varnholt finds no page"
in_root man -P cat varnholt-report 2>/dev/null | grep -q "EXIT STATUS" || fail "man varnholt-report shows no EXIT STATUS section"

echo "== the bash completion of varnholt-report"
said=$(in_root bash --norc --noprofile -c '. /usr/share/bash-completion/bash_completion &&
  __load_completion varnholt-report && complete -p varnholt-report') ||
  fail "bash-completion finds no completion for varnholt-report"
[ "$said" = "complete -F _varnholt_report varnholt-report" ] || fail "complete -p varnholt-report: $said"

echo "== apt-get remove varnholt"
# The package runs no script of its own that could leave files behind.
scripts=$(dpkg-deb --ctrl-tarfile "$root$deb_in_root" | tar -t | grep -vxE '\./|\./(control|md5sums)' || true)
[ -z "$scripts" ] || fail "the package has maintainer scripts: $scripts"
files=$(in_root dpkg-query -L varnholt)
in_root apt-get remove -y -q varnholt || fail "apt-get remove varnholt"
status=$(in_root dpkg-query -W -f='${db:Status-Abbrev}' varnholt 2>/dev/null || true)
case "$status" in "" | "un "*) ;; *) fail "dpkg still knows varnholt after the removal: '$status'" ;; esac
while IFS= read -r path; do
  if [ -f "$root$path" ] || [ -L "$root$path" ]; then fail "left behind: $path"; fi
done <<<"$files"
# Nor did the triggers it set off (icon cache, manual page index) keep it.
left=$(traces)
[ -z "$left" ] || fail "left behind, naming varnholt: $left"
echo "installed, ran, found its manual page and removed without a trace"
IN_MOUNT_NAMESPACE
