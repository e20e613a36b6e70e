#!/usr/bin/env bash
# The main job: installs what is missing, builds x64 and x86, registers the sample in-process
# server in the project's Wine prefix, showing the registry entries it wrote, and runs the
# simulated Excel with a short script, showing its transcript.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

./scripts/install-deps.sh
./scripts/build.sh

source scripts/wine-env.sh
wine_ensure_prefix
trap wine_stop_xvfb EXIT
wine_start_xvfb

dll=$(winepath -w build/x64/bin/vntSample.dll 2>/dev/null)
echo "== regsvr32 $dll"
wine regsvr32 /s "$dll"
# The 64-bit view of the registry: with the 32-bit Wine installed, `wine reg` is the 32-bit
# tool, which sees the classes of 32-bit servers only.
clsid=$(wine reg query 'HKCR\vntSample.SampleObject\CLSID' /ve /reg:64 2>/dev/null | tr -d '\r' | awk '/REG_SZ/ {print $3}')
for key in 'HKCR\vntSample.SampleObject' "HKCR\\CLSID\\$clsid" 'HKCR\TypeLib\{5E7C2A10-93B4-4F7D-A1C2-6D0E8B3F4A01}'; do
  wine reg query "$key" /s /reg:64 2>/dev/null | tr -d '\r'
done
echo "== the sample server is registered in $WINEPREFIX (unregister: wine regsvr32 /u \"$dll\")"

echo "== the simulated Excel, driven by a script"
printf '%s\n' 'addins' 'window' 'dump' | wine build/x64/bin/EXCEL.EXE - 2>/dev/null | tr -d '\r'
