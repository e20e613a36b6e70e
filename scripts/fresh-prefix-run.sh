#!/usr/bin/env bash
# Runs a Windows program in a throw-away Wine prefix of its own, for tests that must change
# the real HKEY_CLASSES_ROOT (COM activation reads nothing else):
#   fresh-prefix-run.sh PROGRAM.exe [ARGS...]
# The new prefix has its own registry (a copy of the project prefix's as it was made, so nothing
# a main job or another run registered there since) and its own user profile (what programs keep
# under %APPDATA% is theirs alone, also while other runs go on side by side, and starts without
# what the simulated hosts and add-ins kept there before); the rest of drive C:
# is the project prefix's. It is removed afterwards, with its wineserver.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
wine_ensure_prefix

base="$WINEPREFIX"
fresh="$(dirname "$base")/fresh/$(basename "$1" .exe)-$$"
rm -rf "$fresh"
mkdir -p "$fresh/dosdevices"
cp "$base"/.pristine/*.reg "$fresh"/
[ -f "$base/.update-timestamp" ] && cp "$base/.update-timestamp" "$fresh"/
mkdir -p "$fresh/drive_c"
for entry in "$base"/drive_c/*; do
  name="$(basename "$entry")"
  if [ "$name" = users ]; then
    cp -a "$entry" "$fresh/drive_c/users"
    # What the simulated hosts and the add-ins keep there (bars kept between sessions, start-up
    # logs) is what earlier runs left: the new prefix starts without it.
    find "$fresh/drive_c/users" -path '*/AppData/*' \( -name 'vnt-officesim' -o -name 'vnt' \) -prune \
      -exec rm -rf {} + 2>/dev/null || true
  else
    ln -s "$entry" "$fresh/drive_c/$name"
  fi
done
ln -s ../drive_c "$fresh/dosdevices/c:"
ln -s / "$fresh/dosdevices/z:"

export WINEPREFIX="$fresh" VNT_WINEPREFIX="$fresh"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$fresh"
}
trap cleanup EXIT

wine_run_with_display "$@"
