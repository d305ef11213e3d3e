#!/usr/bin/env bash
# Starts the desktop holder (desktop_holder.cpp) in a Wine prefix whose
# server runs, and returns once it holds a window on the prefix's desktop,
# so that the desktop stays open until the prefix's server is ended.
#   hold-desktop.sh PREFIX HOLDER_EXE
# WINELOADER names the Wine loader, as for wine-prefix.sh. A holder that
# ends without a window (its desktop was just closing) is started again,
# up to three times; each may take VARNHOLT_TEST_TIME_SCALE times a minute.
set -u
[ $# = 2 ] || { echo "usage: hold-desktop.sh PREFIX HOLDER_EXE" >&2; exit 2; }
wine=/usr/lib/wine/wine64
command -v wine64 >/dev/null 2>&1 && wine=$(command -v wine64)
wine=${WINELOADER:-$wine}
export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
holder=$2
log=$WINEPREFIX/desktop-holder.log
limit=$((60 * ${VARNHOLT_TEST_TIME_SCALE:-1}))
for attempt in 1 2 3; do
  # Its output goes to a file: a test runner waits for every holder of a
  # test's output, and this one stays.
  : >"$log"
  "$wine" "$holder" </dev/null >"$log" 2>&1 &
  pid=$!
  end=$((SECONDS + limit))
  while kill -0 "$pid" 2>/dev/null && ! grep -q '^ready' "$log" && [ $SECONDS -lt "$end" ]; do
    sleep 0.1
  done
  if grep -q '^ready' "$log"; then
    echo "the desktop of $WINEPREFIX is held (attempt $attempt)"
    exit 0
  fi
  kill "$pid" 2>/dev/null
  echo "hold-desktop.sh: attempt $attempt: the holder has no window after $((SECONDS - end + limit)) s: $(cat "$log")" >&2
done
echo "hold-desktop.sh: no window can be made on the desktop of $WINEPREFIX: is there a display?" >&2
exit 1
