#!/usr/bin/env bash
# Takes the AppStream screenshot: the Varnholt window with the report of a
# network namespace holding one Ethernet adapter with documentation
# addresses, so that the picture shows nothing of the machine it was taken
# on. Needs root (for the namespace), an X display (xvfb-run -a), xdotool
# and ImageMagick's import.
#   screenshot.sh PROGRAM OUTPUT.png
set -euo pipefail
program=$1
output=$2

fail() { echo "screenshot.sh: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root to make its network namespace"
[ -n "${DISPLAY:-}" ] || fail "no X display: run it under xvfb-run -a"
for tool in ip xdotool import; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (bash scripts/install-deps.sh)"
done

ns=varnholt-screenshot-$$
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  ip netns del "$ns" 2>/dev/null || true
  ip netns del "$ns-peer" 2>/dev/null || true
  rm -rf "/etc/netns/$ns"
  rmdir /etc/netns 2>/dev/null || true
}
trap cleanup EXIT

ip netns add "$ns"
ip netns add "$ns-peer"
ip -n "$ns" link set lo up
# A veth pair whose other end lives in a namespace of its own.
ip -n "$ns" link add eth0 address 02:fc:00:00:00:01 type veth peer name eth1 netns "$ns-peer"
ip -n "$ns" addr add 192.0.2.2/24 dev eth0
ip -n "$ns" link set eth0 up
ip -n "$ns" route add default via 192.0.2.1 dev eth0
# ip netns exec puts this file in place of /etc/resolv.conf.
mkdir -p "/etc/netns/$ns"
echo "nameserver 192.0.2.53" >"/etc/netns/$ns/resolv.conf"

NO_AT_BRIDGE=1 ip netns exec "$ns" "$program" &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Varnholt$' | head -n 1) ||
  fail "the Varnholt window did not appear"
# The Start button's centre, in the window's 441 x 441 client area.
xdotool mousemove --window "$window" 380 416 click 1
sleep 1
mkdir -p "$(dirname "$output")"
import -window "$window" "$output"
echo "screenshot.sh: wrote $output"
