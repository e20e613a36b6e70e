#!/usr/bin/env bash
# Runs ctest in a build tree with one X display, one persistent wineserver and one keeper
# program for the whole run, so each test starts quickly.
#   scripts/ctest-under-wine.sh <build dir> [ctest arguments...]
set -euo pipefail
build_dir="$(cd "$1" && pwd)"
shift
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
wine_ensure_prefix

trap wine_end_session EXIT
wine_begin_session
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
