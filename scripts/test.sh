#!/usr/bin/env bash
# The test command: installs what is missing, builds x64 and x86, and runs the tests of both
# under Wine (the x86 ones with Debian's 32-bit Wine), and the native tests of the standard C++
# layer under the address and undefined-behaviour sanitizers.
#   scripts/test.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

./scripts/install-deps.sh
./scripts/build.sh

./scripts/ctest-under-wine.sh build/x64 -j8 --timeout 300 "$@"
./scripts/ctest-under-wine.sh build/x86 -j8 --timeout 300 "$@"
ctest --test-dir build/native --output-on-failure -j8 --timeout 300 "$@"
