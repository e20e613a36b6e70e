#!/bin/sh
# Runs a fuzz target once over every seed of its corpus folder (no fuzzing): fails on a
# crash or sanitizer report, skips (77) when the target was not built.
binary=$1
corpus=$2
if [ ! -x "$binary" ]; then
  echo "skipped: $binary was not built"
  exit 77
fi
set -- "$corpus"/*
[ -e "$1" ] || { echo "no seeds in $corpus" >&2; exit 1; }
exec "$binary" -runs=1 "$@"
