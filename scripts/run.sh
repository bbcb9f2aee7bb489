#!/usr/bin/env bash
# Sets up and starts Lumora. Without a display it runs the service alone (serve-only).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec build/lumora "$@"
fi
echo "No display found: starting the service alone; open the address printed below in a browser."
exec build/lumora --serve-only "$@"
