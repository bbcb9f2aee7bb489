#!/usr/bin/env bash
# Sets up, builds and runs every test suite (unit, process, window, browser, studio).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
ctest --preset default "$@"
