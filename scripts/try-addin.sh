#!/usr/bin/env bash
# The add-in author's loop: installs the simulated hosts in the project's Wine prefix,
# registers an add-in there with regsvr32, and runs a host script (or opens the host's
# window) in every host the add-in registered itself for, all on one X display and one
# wineserver, ended quietly.
#   scripts/try-addin.sh <Name | path/to/Name.dll> [--host <Host>] [--arch x64|x86]
#                        [<script file> | - | --window]
# Without a script it runs "addins" and "dump" (what loaded, and the bars it made). A
# LoadBehavior of 2 left by a failed start is reset by the registration, and said so; a
# registration that fails prints its reason from the add-in's start-up log.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
usage() {
  echo "usage: scripts/try-addin.sh <Name | Name.dll> [--host <Host>] [--arch x64|x86] [<script> | - | --window]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
target=$1
shift
only_host=""
arch=x64
script=""
window=0
while [ $# -gt 0 ]; do
  case "$1" in
    --host) [ $# -ge 2 ] || usage; only_host=$2; shift 2 ;;
    --arch) [ $# -ge 2 ] || usage; arch=$2; shift 2 ;;
    --window) window=1; shift ;;
    -) script=-; shift ;;
    -*) usage ;;
    *) script=$1; shift ;;
  esac
done
bin="$ROOT/build/$arch/bin"
case "$target" in
  *.dll) dll="$(cd "$(dirname "$target")" && pwd)/$(basename "$target")" ;;
  *) dll="$bin/$target.dll" ;;
esac
if [ ! -f "$dll" ]; then
  echo "try-addin: $dll does not exist; build first (scripts/build.sh or cmake --build --preset $arch)" >&2
  exit 1
fi
library=$(basename "$dll" .dll)
default_script=$'addins\ndump'
script_text=""
if [ "$script" = - ]; then
  script_text=$(cat)
elif [ -n "$script" ]; then
  script_text=$(cat "$script")
elif [ "$window" = 0 ]; then
  script_text=$default_script
fi

source "$ROOT/scripts/wine-env.sh"
wine_ensure_prefix
trap wine_end_session EXIT
wine_begin_session

quiet() { "$@" 2>/dev/null | tr -d '\r'; }
hosts="Excel:EXCEL.EXE Word:WINWORD.EXE Outlook:OUTLOOK.EXE PowerPoint:POWERPNT.EXE Access:MSACCESS.EXE
Project:WINPROJ.EXE FrontPage:FRONTPG.EXE MapPoint:MAPPOINT.EXE Visio:VISIO.EXE"
addins_key() {  # the hive path of a host's add-in keys
  case "$1" in
    MapPoint|Visio) echo "HKCU\\Software\\Microsoft\\$1\\AddIns" ;;
    *) echo "HKCU\\Software\\Microsoft\\Office\\$1\\AddIns" ;;
  esac
}
# The add-in's keys under a host: subkeys named <library>.<coclass>.
addin_keys() {
  quiet wine reg query "$(addins_key "$1")" | grep -i "\\\\AddIns\\\\$library\\." || true
}
load_behavior() {
  local hex
  hex=$(quiet wine reg query "$1" /v LoadBehavior | awk '/LoadBehavior/ {print $3}')
  [ -n "$hex" ] && echo $((hex))
  return 0
}

echo "== the simulated hosts, installed in $WINEPREFIX as Office is"
for entry in $hosts; do
  quiet wine "$bin/${entry#*:}" --install >/dev/null || echo "   ${entry%%:*}: could not install"
done

declare -A before
for entry in $hosts; do
  host=${entry%%:*}
  while read -r key; do
    [ -n "$key" ] || continue
    before[$key]=$(load_behavior "$key")
  done < <(addin_keys "$host")
done

echo "== regsvr32 $library.dll"
rc=0
quiet wine regsvr32 /s "$(winepath -w "$dll" 2>/dev/null)" >/dev/null || rc=$?
if [ "$rc" != 0 ]; then
  # The registration wrote its reason to the add-in's start-up log (logs/<ProgID>.log).
  logs="$(winepath -u "$(quiet wine cmd /c echo %LOCALAPPDATA%)" 2>/dev/null)/vnt/logs"
  log=$(ls -t "$logs/$library".*.log "$logs/$library.log" 2>/dev/null | head -n 1 || true)
  if [ -n "$log" ]; then
    echo "   failed (exit $rc). The reason, from $log:"
    tail -n 2 "$log" | tr -d '\r' | sed 's/^/   /'
  else
    echo "   failed (exit $rc); no log of the add-in under $logs"
  fi
  exit 1
fi

registered=()
for entry in $hosts; do
  host=${entry%%:*}
  while read -r key; do
    [ -n "$key" ] || continue
    registered+=("$entry")
    now=$(load_behavior "$key")
    echo "   $host: ${key##*\\} LoadBehavior $now"
    if [ "${before[$key]:-}" = 2 ]; then
      echo "   (it was 2: a failed start had disabled it; registering again set it back)"
    fi
  done < <(addin_keys "$host")
done
if [ ${#registered[@]} = 0 ]; then
  echo "   the add-in registered itself for no host: does its SupportedApps (component) or HostSet (code-driven) name one?"
  exit 1
fi

status=0
for entry in "${registered[@]}"; do
  host=${entry%%:*}
  exe=${entry#*:}
  if [ -n "$only_host" ] && [ "${only_host,,}" != "${host,,}" ]; then continue; fi
  if [ "$window" = 1 ]; then
    echo "== $host: its window stays until you close it"
    quiet wine "$bin/$exe" || status=1
  else
    echo "== $host runs the script"
    printf '%s\n' "$script_text" | quiet wine "$bin/$exe" - || status=1
  fi
done
exit $status
