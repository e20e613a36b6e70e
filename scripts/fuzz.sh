#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) in
# build/fuzz and fuzzes each for the given time, all targets at once:
#   scripts/fuzz.sh [seconds per target, default 60] [worker processes per target, default 1] [target...]
# (targets: reader_fuzz text_form_fuzz list_split_fuzz, default all three)
# Each target starts from its checked-in seeds (fuzz/corpus/<target>) and grows its own corpus
# in build/fuzz/corpus/<target>; crashes land in build/fuzz/crashes/<target>. Prints the
# executions of every target and each crash; exits 1 when anything crashed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}
workers=${2:-1}
targets=(reader_fuzz text_form_fuzz list_split_fuzz)
if (($# > 2)); then targets=("${@:3}"); fi

# clang and its fuzzer runtime are needed here only, not by the main build.
packages=(clang libclang-rt-dev cmake ninja-build)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then missing+=("$p"); fi
done
if ((${#missing[@]})); then
  echo "fuzz: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

tree=build/fuzz
if [ ! -f "$tree/build.ninja" ]; then
  cmake -S fuzz -B "$tree" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$tree"

# Recorded lists are short registry values: longer inputs only slow the list target down.
declare -A options=([list_split_fuzz]="-max_len=1024")

root=$PWD
pids=()
status=0
for t in "${targets[@]}"; do
  if [ ! -x "$tree/bin/$t" ]; then
    echo "fuzz: $t was not built (see the configure output of $tree)" >&2
    status=1
    continue
  fi
  corpus=$root/$tree/corpus/$t
  crashes=$root/$tree/crashes/$t
  logs=$root/$tree/logs/$t
  mkdir -p "$corpus" "$crashes" "$logs"
  rm -f "$logs"/fuzz-*.log
  cp -n fuzz/corpus/"$t"/* "$corpus"/
  # One job per worker; each writes fuzz-<n>.log in the current folder.
  # shellcheck disable=SC2086
  (cd "$logs" && "$root/$tree/bin/$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 ${options[$t]:-} \
     -jobs="$workers" -workers="$workers" -artifact_prefix="$crashes/" "$corpus" >/dev/null 2>&1) &
  pids+=($!)
done
echo "fuzz: ${#pids[@]} targets for ${seconds} s each, ${workers} worker(s) per target"
for pid in "${pids[@]}"; do wait "$pid" || true; done

printf '%-16s %14s %10s %8s %8s\n' target executions exec/s corpus crashes
for t in "${targets[@]}"; do
  logs=$tree/logs/$t
  [ -d "$logs" ] || continue
  execs=$(cat "$logs"/fuzz-*.log 2>/dev/null | grep -a 'stat::number_of_executed_units' | awk '{s += $2} END {print s + 0}')
  rate=$(cat "$logs"/fuzz-*.log 2>/dev/null | grep -a 'stat::average_exec_per_sec' | awk '{s += $2} END {print s + 0}')
  units=$(find "$tree/corpus/$t" -type f | wc -l)
  crashes=$(find "$tree/crashes/$t" -type f | wc -l)
  printf '%-16s %14s %10s %8s %8s\n' "$t" "$execs" "$rate" "$units" "$crashes"
  if [ "$crashes" -gt 0 ]; then status=1; fi
done
for t in "${targets[@]}"; do
  for log in "$tree/logs/$t"/fuzz-*.log; do
    [ -f "$log" ] || continue
    if grep -aq -E 'ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer|LeakSanitizer)|runtime error:|fuzz property broken' "$log"; then
      echo "---- $t: $log"
      grep -a -E -A12 'fuzz property broken|ERROR: |runtime error:' "$log" | head -30
      grep -a 'Test unit written to' "$log" || true
      status=1
    fi
  done
done
exit $status
