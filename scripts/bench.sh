#!/usr/bin/env bash
# Builds the benchmark (x64, in build/bench) and runs it in a throw-away Wine prefix: both
# frameworks' benchmark add-ins with 10, 100 and 1000 controls and the two plug-ins in the
# simulated Excel, then unregistration against EXCEL.EXE as a local server; the plug-ins beside a
# bare hand-written add-in (bench/bare/), also as whole EXCEL.EXE processes. Prints the tables
# and writes the figures to build/bench/results.json.
#   scripts/bench.sh [--smoke] [vnt_bench.exe options]
#     --smoke: 10 controls only, two repeats; the other options (--sizes 10,100,1000, --repeats R,
#     --unregister-repeats U, --no-unregistration) go to the program as they are.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
args=("$@")
for arg in "${args[@]}"; do
  case "$arg" in
    --json) echo "bench.sh: the JSON always goes to build/bench/results.json" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh
if [ ! -f build/bench/build.ninja ]; then
  cmake --preset x64 -B build/bench >/dev/null
fi
cmake --build build/bench --target vnt_bench
# The JSON goes next to the build tree; Wine sees the Unix root as drive Z:.
json="$(pwd)/build/bench/results.json"
rm -f "$json"
cd build/bench
../../scripts/fresh-prefix-run.sh bin/vnt_bench.exe "${args[@]}" --json "Z:${json//\//\\}"
