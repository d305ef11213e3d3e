#!/usr/bin/env bash
# Builds Varnholt for Linux (the two programs only, no tests) and starts its
# window. Without a display it says so and prints the adapter report instead.
# Installs only what building and running need.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake --preset linux-app >/dev/null
cmake --build --preset linux-app -j "$(nproc)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/linux-app/app/gtk/varnholt
fi
echo "run.sh: no display (DISPLAY is not set): printing the report with varnholt-report instead" >&2
exec build/linux-app/tools/varnholt-report
