#!/usr/bin/env bash
# Runs a 32-bit Windows program under the 32-bit Wine, quietly, with its exit
# code. Needs a kernel that runs 32-bit programs: on one without, run it in
# the guest of tests/guest (ctest --preset windows-x86 does).
#   wine32-run.sh PROGRAM [ARG...]
#   wine32-run.sh --end-server   ends the prefix's server and its services
set -u
wine=${WINELOADER:-/usr/lib/wine/wine}
export WINEARCH=win32
# A 32-bit prefix of its own: ~/.wine is the 64-bit build's.
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine32}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# The prefix's server and services are kept for a minute after its last
# program, so that a run of tests does not start them anew for each
# program (seconds each, ten times that under emulation). A new server's
# services are started here, by wineboot, with no output: a test runner
# waits for every holder of a test's output, and a service started by the
# test's program would hold it.
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
if [ "${1-}" = --end-server ]; then
  "$server" -k 2>/dev/null
  "$server" -w 2>/dev/null
  exit 0
fi
if "$server" -p60 </dev/null >/dev/null 2>&1; then
  "$wine" wineboot </dev/null >/dev/null 2>&1 || true
fi
"$wine" "$@"
code=$?
if [ $code = 126 ]; then
  echo "wine32-run.sh: $wine cannot start: this kernel runs no 32-bit programs; run them through tests/guest/guest-run.sh" >&2
fi
exit $code
