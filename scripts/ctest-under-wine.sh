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
# The keeper starts Wine's desktop and services with its own (null) output, and says when it
# is up: a test that started them would leave them holding its output pipe.
keeper="$build_dir/bin/wine_keeper.exe"
if [ -f "$keeper" ]; then
  ready="$(mktemp -u "${TMPDIR:-/tmp}/vnt-keeper.XXXXXX")"
  wine "$keeper" "$(winepath -w "$ready" 2>/dev/null)" </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 300); do
    [ -e "$ready" ] && break
    sleep 0.1
  done
  [ -e "$ready" ] || echo "ctest-under-wine: the keeper did not start in 30 s; going on" >&2
  rm -f "$ready"
fi

cd "$build_dir"
ctest --output-on-failure "$@"
