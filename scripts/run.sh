#!/usr/bin/env bash
# Builds Varnholt for Linux and starts its window. Without a display it says
# so and prints the adapter report instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release -j "$(nproc)" --target varnholt varnholt-report
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/linux-release/app/gtk/varnholt
fi
echo "run.sh: no display (DISPLAY is not set): printing the report with varnholt-report instead" >&2
exec build/linux-release/tools/varnholt-report
