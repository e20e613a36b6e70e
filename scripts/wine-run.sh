#!/usr/bin/env bash
# Runs a Windows program in the project's Wine prefix: wine-run.sh PROGRAM.exe [ARGS...]
# Makes the prefix on first use; starts Xvfb for the program when $DISPLAY is not set.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
wine_ensure_prefix
wine_run_with_display "$@"
