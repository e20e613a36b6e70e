#!/usr/bin/env bash
# The main job: installs what is missing, builds x64 and x86, installs the simulated Excel in the
# project's Wine prefix, registers both plug-ins there, and runs Excel with a script that types a
# text into each plug-in's edit boxes and commits it, printing the message boxes the plug-ins
# showed; a picture of Excel's window is saved as build/main/excel.bmp. With --unregister it
# removes both plug-ins again (after building) and shows what is left.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

./scripts/install-deps.sh
./scripts/build.sh

source scripts/wine-env.sh
wine_ensure_prefix
trap wine_stop_xvfb EXIT
wine_start_xvfb

bin=build/x64/bin
mkdir -p build/main

excel_addins='HKCU\Software\Microsoft\Office\Excel\AddIns'

# Unregistration takes each plug-in's bars out of Excel first (starting it when it is closed).
unregister_plugins() {
  for plugin in vntXLEditTest2 vntXLEditTest1; do
    dll=$(winepath -w "$bin/$plugin.dll" 2>/dev/null)
    echo "== regsvr32 /u $dll"
    wine regsvr32 /s /u "$dll" && echo "   done" || echo "   failed (exit $?)"
  done
}

if [ "${1:-}" = "--unregister" ]; then
  unregister_plugins
  echo "== what is left under Excel's add-ins"
  wine reg query 'HKCU\Software\Microsoft\Office\Excel\AddIns' /s 2>/dev/null | tr -d '\r'
  echo "== Excel's bars now"
  echo dump | wine "$bin/EXCEL.EXE" - 2>/dev/null | tr -d '\r' | grep '^  Bar '
  exit 0
fi
echo "== the simulated Excel, installed as Office is"
wine "$bin/EXCEL.EXE" --install 2>/dev/null | tr -d '\r'

# A run before this one left the plug-ins registered and Excel keeping their bars, with the
# texts typed then: removed first, so this run installs into a clean Excel and each commit of
# "abc" is a change again.
if wine reg query "$excel_addins\\vntXLEditTest2.VNT_XLEditTest2" >/dev/null 2>&1 ||
   wine reg query "$excel_addins\\vntXLEditTest1.VNT_XLEditTest1" >/dev/null 2>&1; then
  echo "== an earlier run's plug-ins are removed first"
  unregister_plugins
fi

for plugin in vntXLEditTest2 vntXLEditTest1; do
  dll=$(winepath -w "$bin/$plugin.dll" 2>/dev/null)
  echo "== regsvr32 $dll"
  wine regsvr32 /s "$dll"
  wine reg query "$excel_addins\\$plugin.VNT_${plugin#vnt}" 2>/dev/null | tr -d '\r'
done

echo "== Excel starts, the user types abc into each edit box and commits it"
wine "$bin/EXCEL.EXE" - 2>/dev/null <<'SCRIPT' | tr -d '\r'
addins
dump
type tag:{3780BA1D-2CE4-4739-ABF5-F1B3091EAA50} "abc"
type tag:{97310D05-C3A1-4086-B95E-E9DE81B4F9D1} "abc"
type tag:TAG_EDIT_1 "abc"
type tag:TAG_EDIT_2 "abc"
screenshot build\main\excel.bmp
dialogs
SCRIPT

echo "== the add-in keys after the first start"
wine reg query "$excel_addins" /s 2>/dev/null | tr -d '\r'
echo "== the plug-ins stay registered in $WINEPREFIX; scripts/main.sh --unregister removes them"
