#!/usr/bin/env bash
# Runs a Windows program in a throw-away Wine prefix of its own, for tests that must change
# the real HKEY_CLASSES_ROOT (COM activation reads nothing else):
#   fresh-prefix-run.sh PROGRAM.exe [ARGS...]
# The new prefix has its own registry (a copy of the project prefix's as it was made, so nothing
# a main job or another run registered there since) and shares the project prefix's drive C:.
# It is removed afterwards, with its wineserver.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
wine_ensure_prefix

base="$WINEPREFIX"
fresh="$(dirname "$base")/fresh/$(basename "$1" .exe)-$$"
rm -rf "$fresh"
mkdir -p "$fresh/dosdevices"
cp "$base"/.pristine/*.reg "$fresh"/
[ -f "$base/.update-timestamp" ] && cp "$base/.update-timestamp" "$fresh"/
ln -s "$base/drive_c" "$fresh/drive_c"
ln -s ../drive_c "$fresh/dosdevices/c:"
ln -s / "$fresh/dosdevices/z:"

export WINEPREFIX="$fresh" VNT_WINEPREFIX="$fresh"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$fresh"
}
trap cleanup EXIT

wine_run_with_display "$@"
