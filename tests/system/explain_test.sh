#!/usr/bin/env bash
# varnholt-report --explain against the report's own lines, as root and as a
# normal user: link eth0 of a network namespace holds 192.0.2.5, with a
# dhclient lease of it that ended in 2024 and a live dhcpcd lease (readable
# by root only) in private /run and /var/lib.
#
#   explain_test.sh PROGRAM
set -euo pipefail
program=$1
ns=varnholt-explain-$$
work=$(mktemp -d)
cleanup() {
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "explain_test: $*" >&2
  exit 1
}

ip netns add "$ns"
in_ns() { ip netns exec "$ns" "$@"; }
in_ns ip link add eth0 type veth peer name eth1
in_ns ip link set eth0 up
in_ns ip addr add 192.0.2.5/24 dev eth0

root=$work/root
mkdir -p "$root/run" "$root/var/lib/dhcp" "$root/var/lib/dhcpcd"
cat >"$root/var/lib/dhcp/dhclient.eth0.leases" <<'LEASE'
lease {
  interface "eth0";
  fixed-address 192.0.2.5;
  option dhcp-server-identifier 192.0.2.1;
  option domain-name-servers 192.0.2.53;
  expire 1 2024/01/15 11:00:00;
}
LEASE
# dhcpcd keeps the server's reply: a BOOTP reply for 192.0.2.5 with the
# magic cookie, DHCPACK, server 192.0.2.9, name server 192.0.2.99 and an
# hour's lease (from the file's time).
printf '\002\001\006' >"$root/var/lib/dhcpcd/eth0.lease"
head -c 13 /dev/zero >>"$root/var/lib/dhcpcd/eth0.lease"
printf '\300\000\002\005' >>"$root/var/lib/dhcpcd/eth0.lease"
head -c 216 /dev/zero >>"$root/var/lib/dhcpcd/eth0.lease"
printf '\143\202\123\143\065\001\005\066\004\300\000\002\011\006\004\300\000\002\143\063\004\000\000\016\020\377' \
  >>"$root/var/lib/dhcpcd/eth0.lease"
chmod 755 "$work" "$root" "$root/var/lib/dhcpcd"
chmod 600 "$root/var/lib/dhcpcd/eth0.lease"

# The program with the private state folders mounted, as root or as nobody.
run() {
  local user=$1
  shift
  local as=()
  [ "$user" = root ] || as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  in_ns unshare -m sh -c 'mount -t tmpfs none /run && mount --bind "$1/var/lib" /var/lib && shift && exec "$@"' \
    sh "$root" "${as[@]}" "$program" "$@"
}
block() { sed -n '/^AdapterName=eth0$/,/^$/p'; }

for user in root nobody; do
  report=$(run "$user" | block)
  evidence=$(run "$user" --explain | block)
  echo "== $user"
  echo "$report" | grep -E '^(DhcpEnabled|DhcpServer|DnsServerList)='
  echo "$evidence"
  grep -qx '  dhclient lease in /var/lib/dhcp/dhclient.eth0.leases: not counted: it ended at 2024-01-15 11:00:00 UTC' \
    <<<"$evidence" || fail "$user: the stale dhclient lease is not explained as ended"
  server=$(sed -n 's/^DhcpServer=//p' <<<"$report")
  counted=$(grep -c ': counts: ' <<<"$evidence" || true)
  if [ "$user" = root ]; then
    [ "$server" = 192.0.2.9 ] || fail "root: DhcpServer is '$server', expected dhcpcd's 192.0.2.9"
    grep -q '^  dhcpcd lease in /var/lib/dhcpcd/eth0.lease: counts: address 192.0.2.5, ends at .*, server 192.0.2.9, name servers 192.0.2.99$' \
      <<<"$evidence" || fail "root: the dhcpcd lease is not explained as the one that counts"
    grep -qx 'DnsServerList=192.0.2.99' <<<"$report" || fail "root: DnsServerList is not the lease's"
  else
    [ -z "$server" ] && [ "$counted" = 0 ] || fail "nobody: a lease counts ('$server', $counted lines)"
    grep -qx 'DhcpEnabled=0' <<<"$report" || fail "nobody: DhcpEnabled is not 0"
    grep -qx '  dhcpcd lease in /var/lib/dhcpcd/eth0.lease: cannot be read as this user (Permission denied)' \
      <<<"$evidence" || fail "nobody: the unreadable dhcpcd lease is not explained"
  fi
  [ "$counted" -le 1 ] || fail "$user: more than one lease counts"
done
echo "explain_test: the evidence agrees with the report, as root and as nobody"
