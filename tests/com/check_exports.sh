#!/usr/bin/env bash
# check_exports.sh OBJDUMP DLL NAME=ORDINAL...: the DLL exports exactly these names, each
# with its ordinal.
set -euo pipefail
objdump=$1 dll=$2
shift 2
table=$("$objdump" -p "$dll")
base=$(awk '/^Ordinal Base/ {print $3}' <<<"$table")
# "[   3] DllGetClassObject" in the name table: an index into the address table.
actual=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" |
  sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\2=\1/p' |
  awk -F= -v base="$base" '{print $1 "=" $2 + base}' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$actual" != "$expected" ]; then
  echo "exports of $dll:"; echo "$actual"; echo "expected:"; echo "$expected"
  exit 1
fi
echo "exports of $(basename "$dll") as expected: $*"
