#!/usr/bin/env bash
# Builds the reliability sweep (x64, in build/sweep unless another build tree is given) and
# runs it in full in a throw-away Wine prefix: every life cycle of both frameworks, every host
# call failed in turn with E_FAIL and then RPC_E_DISCONNECTED. Prints the table; the exit code is the sweep's (0 when
# every run was clean and every recovery succeeded).
#   scripts/reliability.sh [--build <dir>] [sweep arguments: --every <k>, --only <text>, --verbose]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=build/sweep
if [ "${1:-}" = "--build" ]; then
  build="$2"
  shift 2
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset x64 -B "$build" >/dev/null
fi
cmake --build "$build" --target reliability_sweep >/dev/null
# A throw-away prefix: registration and unregistration write the real HKEY_CLASSES_ROOT.
exec scripts/fresh-prefix-run.sh "$build/bin/reliability_sweep.exe" --fresh-prefix "$@"
