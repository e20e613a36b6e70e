#!/usr/bin/env bash
# Runs a Windows program in the project's Wine prefix: wine-run.sh PROGRAM.exe [ARGS...]
# Makes the prefix on first use; starts Xvfb for the program when $DISPLAY is not set.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
wine_ensure_prefix
started_x=0
if [ -z "${DISPLAY:-}" ]; then
  wine_start_xvfb
  started_x=1
fi
rc=0
wine "$@" || rc=$?
if [ "$started_x" = 1 ]; then
  wine_stop_xvfb
fi
exit $rc
