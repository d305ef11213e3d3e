#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine, quietly, with its exit code.
#   wine-run.sh PROGRAM [ARG...]
#   wine-run.sh --end-server   ends the prefix's server and its services
set -u
wine=/usr/lib/wine/wine64
command -v wine64 >/dev/null 2>&1 && wine=$(command -v wine64)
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
exec "$wine" "$@"
