#!/usr/bin/env bash
# The test command: installs what is missing, builds x64 and x86, and runs the tests under
# Wine with one X display, one persistent wineserver and one keeper program for the run.
#   scripts/test.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

./scripts/install-deps.sh
./scripts/build.sh

source scripts/wine-env.sh
wine_ensure_prefix

cleanup() {
  wineserver -k 2>/dev/null || true
  wine_stop_xvfb
}
trap cleanup EXIT
wine_start_xvfb
wineserver -p
wine build/x64/bin/wine_keeper.exe >/dev/null 2>&1 &

ctest --preset x64 "$@"
