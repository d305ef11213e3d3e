#!/usr/bin/env bash
# The Wine prefixes of the end-to-end tests.
#   wine-prefix.sh setup PREFIX DPI   makes PREFIX if needed, sets its density
#                                     and starts its server for the test run
#   wine-prefix.sh base PREFIX        makes PREFIX if needed, nothing more
#   wine-prefix.sh shutdown PREFIX... ends the servers of the prefixes
#   wine-prefix.sh cached             prints the folder of the cached prefix
# WINELOADER names the Wine loader (the 32-bit one for the 32-bit build);
# the default is the 64-bit one.
#
# A new prefix takes Wine a while (minutes under emulation), so one made
# prefix per Wine loader, Wine version and version of this script is kept
# in ${XDG_CACHE_HOME:-~/.cache}/varnholt/wine and copied from there: every
# build folder and every clone on the machine starts from it, and every
# density from the same one. VARNHOLT_WINE_CACHE=off makes every prefix anew.
set -eu
wine=/usr/lib/wine/wine64
command -v wine64 >/dev/null 2>&1 && wine=$(command -v wine64)
wine=${WINELOADER:-$wine}
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

reg() { "$wine" reg add "$@" /f </dev/null >/dev/null 2>&1 || { echo "wine reg add $1 failed" >&2; exit 1; }; }

# The cache entry for this loader, Wine version and script.
cached_prefix() {
  local version script
  version=$("$wine" --version 2>/dev/null) || { echo "wine-prefix.sh: $wine does not start" >&2; exit 1; }
  script=$(sha256sum "$0" | cut -c1-12)
  echo "${XDG_CACHE_HOME:-$HOME/.cache}/varnholt/wine/$(basename "$wine")-$version-$script"
}

# Makes a prefix with Wine (its settings that every test run shares) and
# waits until its server ends, which is when every program that wineboot
# started has finished setting it up and the registry is written out.
make_prefix() {
  export WINEPREFIX=$1
  mkdir -p "$WINEPREFIX"
  # Its output goes nowhere: a test runner waits for every holder of the
  # test's output to close it.
  "$wine" wineboot </dev/null >/dev/null 2>&1
  # There is no window manager: Wine draws the title bars and manages the
  # windows itself (a managed window waits two seconds for a manager when
  # it is hidden).
  reg 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N
  reg 'HKCU\Software\Wine\X11 Driver' /v Managed /d N
  "$server" -w 2>/dev/null || true
}

# PREFIX as a copy of the cached prefix, which is made first when missing.
base_prefix() {
  local prefix=$1 cache
  [ -f "$prefix/system.reg" ] && return 0
  if [ "${VARNHOLT_WINE_CACHE:-on}" = off ]; then
    make_prefix "$prefix"
    return 0
  fi
  cache=$(cached_prefix)
  if [ ! -f "$cache/system.reg" ]; then
    # Made beside its final place and renamed: a run that stops half-way
    # leaves no half-made prefix in the cache.
    local partial
    mkdir -p "$(dirname "$cache")"
    partial=$(mktemp -d "$cache.partial.XXXXXX")
    make_prefix "$partial"
    mv -T "$partial" "$cache" 2>/dev/null || rm -rf "$partial"
  fi
  mkdir -p "$prefix"
  cp -a --reflink=auto "$cache/." "$prefix/"
}

case "${1:-}" in
  setup)
    [ $# = 3 ] || { echo "usage: wine-prefix.sh setup PREFIX DPI" >&2; exit 2; }
    if [ -z "${DISPLAY:-}" ]; then
      echo "wine-prefix.sh: no X display; run the tests under xvfb-run -a" >&2
      exit 1
    fi
    base_prefix "$2"
    export WINEPREFIX=$2
    dpi=$3
    # Kept alive between the tests, ended by shutdown or a minute after the last one.
    "$server" -p60 </dev/null >/dev/null 2>&1 || true  # (one may run already)
    # Starts the prefix's desktop process here, not in a test whose output
    # the runner reads.
    "$wine" wineboot </dev/null >/dev/null 2>&1
    reg 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi"
    reg 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD /d "$dpi"
    ;;
  base)
    [ $# = 2 ] || { echo "usage: wine-prefix.sh base PREFIX" >&2; exit 2; }
    base_prefix "$2"
    ;;
  cached)
    cached_prefix
    ;;
  shutdown)
    shift
    for prefix in "$@"; do
      [ -d "$prefix" ] && WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
    done
    ;;
  *)
    echo "usage: wine-prefix.sh setup PREFIX DPI | base PREFIX | shutdown PREFIX... | cached" >&2
    exit 2
    ;;
esac
