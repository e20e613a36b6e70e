#!/usr/bin/env bash
# Runs a Windows program in the project's Wine prefix: wine-run.sh PROGRAM.exe [ARGS...]
# Makes the prefix on first use; starts Xvfb for the program when $DISPLAY is not set, unless
# VNT_NO_DISPLAY=1 says the program is a console program that opens no window (the build's
# form check).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
wine_ensure_prefix
if [ "${VNT_NO_DISPLAY:-}" = 1 ]; then
  exec env -u DISPLAY wine "$@"
fi
wine_run_with_display "$@"
