#!/usr/bin/env bash
# The Wine prefixes of the end-to-end tests, kept in the build folder.
#   wine-prefix.sh setup PREFIX DPI   creates PREFIX if needed (the first start
#                                     takes a while), sets its density and
#                                     starts its server for the test run
#   wine-prefix.sh shutdown PREFIX... ends the servers of the prefixes
# WINELOADER names the Wine loader (the 32-bit one for the 32-bit build);
# the default is the 64-bit one.
set -eu
wine=/usr/lib/wine/wine64
command -v wine64 >/dev/null 2>&1 && wine=$(command -v wine64)
wine=${WINELOADER:-$wine}
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

case "$1" in
  setup)
    export WINEPREFIX=$2
    dpi=$3
    if [ -z "${DISPLAY:-}" ]; then
      echo "wine-prefix.sh: no X display; run the tests under xvfb-run -a" >&2
      exit 1
    fi
    mkdir -p "$WINEPREFIX"
    # Kept alive between the tests, ended by shutdown or a minute after the last one.
    # Its output goes nowhere: a test runner waits for every holder of the
    # test's output to close it.
    "$server" -p60 </dev/null >/dev/null 2>&1
    # Creates the prefix when new and starts its desktop process here, not
    # in a test whose output the runner reads.
    "$wine" wineboot </dev/null >/dev/null 2>&1
    reg() { "$wine" reg add "$@" /f </dev/null >/dev/null 2>&1 || { echo "wine reg add $1 failed" >&2; exit 1; }; }
    reg 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi"
    reg 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD /d "$dpi"
    # There is no window manager: Wine draws the title bars and manages the
    # windows itself (a managed window waits two seconds for a manager when
    # it is hidden).
    reg 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N
    reg 'HKCU\Software\Wine\X11 Driver' /v Managed /d N
    ;;
  shutdown)
    shift
    for prefix in "$@"; do
      [ -d "$prefix" ] && WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
    done
    ;;
  *)
    echo "usage: wine-prefix.sh setup PREFIX DPI | shutdown PREFIX..." >&2
    exit 2
    ;;
esac
