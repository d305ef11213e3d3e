#!/usr/bin/env bash
# Builds every configuration and runs every test: the Linux builds (debug
# with sanitizers, release, and the release's packages built twice), the
# Linux build and its unit and system tests in a Debian 13 root, the 64-bit
# Windows build under Wine in a virtual display, and the 32-bit Windows
# release build under the 32-bit Wine: here where this machine's kernel
# runs 32-bit programs, with one boot of the emulated guest (tests/guest) as
# the check that the guest still works, otherwise wholly in the guest. The
# 32-bit build once more with a 64-bit time_t as Visual Studio builds it,
# to check the record layout there (compiled only); then a short run of
# each fuzz target (scripts/fuzz.sh). Installs what it needs first; ends
# with the skipped tests and, when any step failed, the failed ones.
#
# GNU make runs the steps (scripts/test-steps.mk), as many jobs at a time
# as the machine has cores, each step within a time limit, its output
# printed whole when it ends (scripts/test-step.sh). The run passes only
# when every step left its mark of having passed.
#
#   scripts/test.sh [STEP...]     e.g. scripts/test.sh test-linux-debug
#
# With steps named, only those run (and the steps they need).
# VARNHOLT_X86_IN_GUEST=yes runs the 32-bit build's tests in the guest even
# where this kernel could run them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build test windows guest fuzz package release

state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
date +%s >"$state/started"
: >"$state/skipped"
elapsed() {
  local seconds=$(($(date +%s) - $(cat "$state/started")))
  echo "$((seconds / 60)) min $((seconds % 60)) s"
}

if [ "${VARNHOLT_X86_IN_GUEST:-no}" != yes ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo "=== windows-x86: this kernel runs 32-bit programs, so the tests run here, and one suite in the guest"
  x86_tests=native
else
  echo "=== windows-x86: this kernel runs no 32-bit programs, so every test runs in the guest, beside the rest"
  x86_tests=guest
  touch "$state/guest-runs"
fi

# The DHCP client tests run real clients, each in namespaces of its own
# with private /etc, /run and /var/lib; should one ever reach this
# machine's own network state, the run fails and the resolver
# configuration is put back.
network_state() {
  cat /etc/resolv.conf 2>/dev/null
  { find /run/dhclient* /run/udhcpc* /run/dhcpcd /run/NetworkManager /run/connman /run/systemd/netif \
      /var/lib/dhcp /var/lib/dhcpcd /var/lib/connman /var/lib/NetworkManager -printf '%p %s %T@\n' 2>/dev/null ||
      true; } | sort
}
cp -p /etc/resolv.conf "$state/resolv.conf" 2>/dev/null || true
network_state >"$state/network-before"

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(all)
jobs=$(nproc)
echo "=== the steps, $jobs at a time, each printed when it ends"
steps_make() {
  make --no-print-directory -f scripts/test-steps.mk -j "$jobs" -k -O STATE="$state" X86_TESTS="$x86_tests" "$@"
}
# Every step that make is to run, from its own plan.
mapfile -t planned < <(make --no-print-directory -f scripts/test-steps.mk -B PLAN=yes \
  X86_TESTS="$x86_tests" "${steps[@]}" | cut -d ' ' -f 1)
status=0
# The 32-bit build first, on its own with every core, so that its tests
# can start first (scripts/test-steps.mk says why).
x86_built=no
if printf '%s\n' "${planned[@]}" | grep -qx build-windows-x86; then
  steps_make build-windows-x86 || status=$?
  [ ! -e "$state/passed/build-windows-x86" ] || x86_built=yes
fi
steps_make X86_BUILT="$x86_built" "${steps[@]}" || status=$?

# How each step ended.
failed=()
for step in "${planned[@]}"; do
  if [ -e "$state/failed/$step" ]; then
    failed+=("$step ($(cat "$state/failed/$step"))")
  elif [ ! -e "$state/passed/$step" ]; then
    failed+=("$step (not run: a step it needs failed)")
  fi
done

network_state >"$state/network-after"
if ! cmp -s "$state/network-before" "$state/network-after"; then
  changes=$(diff "$state/network-before" "$state/network-after" | grep '^[<>]' | head -n 5 | tr '\n' ' ' || true)
  failed+=("this machine's network state changed during the run: $changes")
  [ ! -e "$state/resolv.conf" ] || cp -p "$state/resolv.conf" /etc/resolv.conf
fi

mapfile -t skipped <"$state/skipped"
echo "=== skipped tests: ${#skipped[@]}"
for line in "${skipped[@]}"; do echo "  $line"; done
if [ ${#failed[@]} -gt 0 ] || [ $status -ne 0 ] || [ ${#planned[@]} -eq 0 ]; then
  echo "=== failed steps: ${#failed[@]}"
  for line in "${failed[@]}"; do echo "  $line"; done
  [ ${#planned[@]} -gt 0 ] || echo "  (make planned no step)"
  echo "=== test.sh: FAILED in $(elapsed)"
  exit 1
fi
echo "=== test.sh: passed in $(elapsed) (${#planned[@]} steps)"
