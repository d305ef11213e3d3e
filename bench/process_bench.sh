#!/usr/bin/env bash
# What the machine's processes cost the report: varnholt-report against the
# kernel's three raw dumps (bench/netlink_dump_floor), in turn, round after
# round (bench/side_by_side), on two machines made of namespaces:
#
#   desktop  10 links: c0, which a real NetworkManager (with a system bus of
#            the machine's own) leases from dnsmasq, and four veth pairs and
#            a bridge with static addresses (and lo, which the report leaves
#            out). NetworkManager is unpacked into the
#            cache by tests/system/fetch-clients.sh, never installed.
#   links    1000 links (500 veth pairs, static addresses, as the other
#            namespace benchmarks build them), no manager.
#
# Each machine is measured with only its own processes and with PROCS extra
# idle ones (bench/idle_processes: named like the DHCP clients and common
# programs, with long command lines, a third of them a normal user's, a
# third nobody's), and each of those with and without /var/lib/connman,
# which makes the report look at every process (as udhcpc's script does;
# the machine hides this system's copy of it). A machine is a network
# namespace with private mount and process namespaces (/run empty, /var/lib
# a folder of the benchmark's, /etc an overlay, /sys read-only): nothing of
# this system changes, and everything started there ends with it, however
# the benchmark ends. Before it is timed, each case's report is checked:
# well-formed, one block per link, and on the desktop c0's lease.
#
# Prints one table: case, report ms median, dumps ms median, ratio.
# Needs root.
#
# Usage: bench/process_bench.sh [BUILD_DIR [ROUNDS]]
#   BUILD_DIR  the build folder with tools/varnholt-report and bench's
#              netlink_dump_floor, side_by_side and idle_processes
#              (default: build/linux-release)
#   ROUNDS     runs of each command per case (default 31, after 5 warm-up rounds)
#   CASES="desktop links"  the machines to measure (default both)
#   PROCS=N    extra idle processes (default 10000)
#   PAIRS=N    veth pairs of the links machine (default 500)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)
. "$here/veth_namespace.sh"
build=$(cd "${1:-$source_dir/build/linux-release}" && pwd)
program=$(bench_program process_bench "$build/tools/varnholt-report")
floor=$build/bench/netlink_dump_floor
runner=$build/bench/side_by_side
idle=$build/bench/idle_processes
for tool in "$floor" "$runner" "$idle"; do
  if [ ! -x "$tool" ]; then echo "process_bench: no program at $tool" >&2; exit 1; fi
done
rounds=${2:-31}
cases=${CASES:-desktop links}
procs=${PROCS:-10000}
pairs=${PAIRS:-500}
for program_needed in unshare nsenter; do
  command -v "$program_needed" >/dev/null || { echo "process_bench: needs $program_needed" >&2; exit 1; }
done
# The system's Python, not a wrapper that starts processes of its own.
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3) || { echo "process_bench: needs python3" >&2; exit 1; }

work=$(mktemp -d /tmp/varnholt-process-bench.XXXXXX)
chmod 755 "$work"
namespaces=() spawned=() inits=()
cleanup() {
  local pid ns
  # PID 1 of a machine: its end ends every process there.
  for pid in "${inits[@]+"${inits[@]}"}"; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in "${spawned[@]+"${spawned[@]}"}"; do wait "$pid" 2>/dev/null || true; done
  if [ -s "$work/dnsmasq.pid" ]; then kill "$(cat "$work/dnsmasq.pid")" 2>/dev/null || true; fi
  for ns in "${namespaces[@]+"${namespaces[@]}"}"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds; fails
# with WHAT after SECONDS.
wait_for() {
  local seconds=$1 what=$2 end
  shift 2
  end=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if [ $SECONDS -ge "$end" ]; then echo "process_bench: $what, not after $seconds s" >&2; return 1; fi
    sleep 0.05
  done
}

# The machine's first process: it reaps what ends there, as an init does,
# and ends the machine after two hours should the benchmark not.
init_program='import os, time
end = time.monotonic() + 7200
while time.monotonic() < end:
    try:
        os.waitpid(-1, os.WNOHANG)
    except ChildProcessError:
        pass
    time.sleep(0.05)
'

# start_machine NS NAME: a machine in network namespace NS; sets $machine
# to its first process.
start_machine() {
  local ns=$1 dir=$work/$2
  mkdir -p "$dir/var-lib" "$dir/etc-writes"
  chmod 755 "$dir/var-lib"
  local script="mount --make-rprivate / && mount -t tmpfs -o mode=755 tmpfs /run
    && mount --bind '$dir/var-lib' /var/lib && mount -t tmpfs tmpfs '$dir/etc-writes'
    && mkdir '$dir/etc-writes/upper' '$dir/etc-writes/work'
    && mount -t overlay overlay -o 'lowerdir=/etc,upperdir=$dir/etc-writes/upper,workdir=$dir/etc-writes/work' /etc
    && rm -f /etc/udhcpc/default.script
    && { [ ! -d /usr/share/udhcpc ] || mount -t tmpfs tmpfs /usr/share/udhcpc; }
    && mount -o remount,bind,ro /sys && touch '$dir/ready' && exec $python -c \"\$INIT\""
  INIT=$init_program ip netns exec "$ns" unshare --mount --uts --pid --fork --mount-proc \
    sh -c "$(echo "$script" | tr '\n' ' ')" >"$dir/machine.log" 2>&1 &
  local pid=$!
  spawned+=("$pid")
  wait_for 30 "the machine in $ns did not start" test -e "$dir/ready" || { cat "$dir/machine.log" >&2; exit 1; }
  wait_for 10 "the machine in $ns has no first process" \
    grep -q . "/proc/$pid/task/$pid/children"
  machine=$(cut -d ' ' -f 1 "/proc/$pid/task/$pid/children")
  inits+=("$machine")
}

# in_machine SCRIPT: runs SCRIPT with sh on the machine, as root.
in_machine() {
  nsenter -t "$machine" --mount --net --uts --pid --root -- sh -c "$1"
}

# check_report BLOCKS [LINK SERVER]: the report on the machine is
# well-formed with BLOCKS blocks, and LINK's block names DHCP server SERVER.
check_report() {
  local report=$work/report.txt
  in_machine "'$program'" >"$report" || { echo "process_bench: the report failed on the machine" >&2; return 1; }
  local shape
  shape=$(awk -f "$here/check_report.awk" "$report") || { echo "process_bench: a malformed report: $shape" >&2; return 1; }
  if [ "$shape" != "blocks=$1" ]; then
    echo "process_bench: the report has $shape, not the machine's $1 links" >&2
    return 1
  fi
  if [ $# -eq 3 ]; then
    local block
    block=$(awk -v link="$2" '$0 == "AdapterName=" link { inside = 1 } inside { print } $0 == "" { inside = 0 }' "$report")
    if ! grep -qx "DhcpEnabled=1" <<<"$block" || ! grep -qx "DhcpServer=$3" <<<"$block"; then
      echo "process_bench: $2's block does not show its lease from $3:" >&2
      echo "$block" >&2
      return 1
    fi
  fi
}

rows=()
# measure LABEL BLOCKS [LINK SERVER]: checks the report, then times it and
# the dumps on the machine; adds a row.
measure() {
  local label=$1 out report_ms dumps_ms
  shift
  check_report "$@"
  out=$(in_machine "'$runner' $rounds 5 'dumps=$floor' -- 'report=$program'")
  dumps_ms=$(awk '$1 == "dumps" { print $2; exit }' <<<"$out")
  report_ms=$(awk '$1 == "report" { print $2; exit }' <<<"$out")
  if [ -z "$dumps_ms" ] || [ -z "$report_ms" ]; then
    echo "process_bench: side_by_side gave no times:" >&2
    echo "$out" >&2
    return 1
  fi
  rows+=("$(printf '%-64s %10s %10s %7.2f' "$label" "$report_ms" "$dumps_ms" \
    "$(awk -v r="$report_ms" -v d="$dumps_ms" 'BEGIN { print r / d }')")")
  echo "  measured: $label" >&2
}

# measure_machine NAME BLOCKS [LINK SERVER]: the four cases of the machine:
# its own processes and PROCS more, each without and with the process look.
measure_machine() {
  local name=$1 count
  shift
  for extra in 0 "$procs"; do
    if [ "$extra" -gt 0 ]; then
      in_machine "'$idle' $extra '$(printf '%2100s' '')'" >/dev/null
    fi
    # Without the counting shell and ps.
    count=$(($(in_machine "ps -e -o pid= | wc -l") - 2))
    measure "$name, $count processes" "$@"
    in_machine "mkdir /var/lib/connman"
    measure "$name, $count processes, process look" "$@"
    in_machine "rmdir /var/lib/connman"
  done
}

desktop() {
  local server=varnholt-pbench-s-$$ client=varnholt-pbench-c-$$ nm
  nm=$(bash "$source_dir/tests/system/fetch-clients.sh" network-manager | tail -n 1)
  for program_needed in dnsmasq dbus-daemon ethtool; do
    command -v "$program_needed" >/dev/null || { echo "process_bench: the desktop needs $program_needed" >&2; exit 1; }
  done
  ip netns add "$server" && namespaces+=("$server")
  ip netns add "$client" && namespaces+=("$client")
  {
    echo "link add s0 type veth peer name c0 netns $client"
    echo "addr add 192.0.2.1/24 dev s0"
    echo "link set s0 up"
  } | ip -n "$server" -batch -
  {
    echo "link set lo up"
    echo "link set c0 up"
    for i in 1 2 3 4; do
      echo "link add d${i}a type veth peer name d${i}b"
      echo "addr add 10.88.$i.1/24 dev d${i}a"
      echo "addr add 10.89.$i.1/24 dev d${i}b"
      echo "link set d${i}a up"
      echo "link set d${i}b up"
    done
    echo "link add br0 type bridge"
    echo "addr add 10.90.0.1/24 dev br0"
    echo "link set br0 up"
  } | ip -n "$client" -batch -
  # Some clients drop offers whose checksum the veth left to offload.
  ip netns exec "$server" ethtool -K s0 tx off >/dev/null
  ip netns exec "$server" dnsmasq --conf-file=/dev/null --port=0 --interface=s0 --bind-interfaces --no-ping \
    --dhcp-range=192.0.2.100,192.0.2.200,255.255.255.0,1h --dhcp-option=6,192.0.2.53 \
    --dhcp-leasefile="$work/dnsmasq.leases" --pid-file="$work/dnsmasq.pid"

  start_machine "$client" desktop
  sed "s|@POLICIES@|$nm/usr/share/dbus-1/system.d|" "$source_dir/tests/system/support/system_bus.conf" \
    >"$work/bus.conf"
  in_machine "mkdir -p /run/dbus && (dbus-daemon --config-file='$work/bus.conf' --nofork --nopidfile --nosyslog \
    >'$work/dbus.log' 2>&1 &)"
  wait_for 30 "the machine's system bus did not start" in_machine "test -S /run/dbus/system_bus_socket" ||
    { cat "$work/dbus.log" >&2; exit 1; }
  in_machine "mkdir -p /run/NetworkManager/system-connections /var/lib/NetworkManager &&
    printf '[main]\\nplugins=keyfile\\nno-auto-default=*\\n' > /run/NetworkManager/bench.conf &&
    printf '[connection]\\nid=c0\\ntype=ethernet\\ninterface-name=c0\\n[ipv4]\\nmethod=auto\\n[ipv6]\\nmethod=ignore\\n' \\
      > /run/NetworkManager/system-connections/c0.nmconnection &&
    chmod 600 /run/NetworkManager/system-connections/c0.nmconnection &&
    (LD_LIBRARY_PATH='$nm/usr/lib/x86_64-linux-gnu' '$nm/usr/sbin/NetworkManager' --no-daemon \\
      --config=/run/NetworkManager/bench.conf >'$work/nm.log' 2>&1 &)"
  wait_for 60 "NetworkManager took no lease on c0" in_machine \
    "grep -qs dhcp4.ip_address /run/NetworkManager/devices/\$(cat /sys/class/net/c0/ifindex) &&
     ip -4 -o addr show dev c0 | grep -q 'inet 192.0.2.'" || { tail -n 20 "$work/nm.log" >&2; exit 1; }
  measure_machine "desktop (10 links, NetworkManager)" 10 c0 192.0.2.1
}

links() {
  local ns=varnholt-pbench-l-$$
  namespaces+=("$ns")
  veth_namespace "$ns" "$pairs"
  start_machine "$ns" links
  measure_machine "$((2 * pairs)) links" $((2 * pairs))
}

for case_name in $cases; do
  case $case_name in
    desktop | links) "$case_name" ;;
    *) echo "process_bench: no case '$case_name' (desktop, links)" >&2; exit 2 ;;
  esac
done

echo
echo "median of $rounds rounds; ratio: report / dumps"
printf '%-64s %10s %10s %7s\n' "case" "report ms" "dumps ms" "ratio"
printf '%s\n' "${rows[@]}"
