#!/usr/bin/env bash
# Runs ctest in a build tree with one X display, one persistent wineserver and one keeper
# program for the whole run, so each test starts quickly.
#   scripts/ctest-under-wine.sh <build dir> [ctest arguments...]
set -euo pipefail
build_dir="$(cd "$1" && pwd)"
shift
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
wine_ensure_prefix

started_server=0
cleanup() {
  if [ "$started_server" = 1 ]; then wineserver -k 2>/dev/null || true; fi
  wine_stop_xvfb
}
trap cleanup EXIT
wine_start_xvfb
# Another run in the same prefix may already hold the server; then share it and leave it.
if wineserver -p 2>/dev/null; then started_server=1; fi
keeper="$build_dir/bin/wine_keeper.exe"
[ -f "$keeper" ] && { wine "$keeper" >/dev/null 2>&1 & }

cd "$build_dir"
ctest --output-on-failure "$@"
