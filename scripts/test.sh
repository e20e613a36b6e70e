#!/usr/bin/env bash
# The test command: installs what is missing, builds x64 and x86, and runs the tests under Wine.
#   scripts/test.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

./scripts/install-deps.sh
./scripts/build.sh

exec ./scripts/ctest-under-wine.sh build/x64 -j8 --timeout 300 "$@"
