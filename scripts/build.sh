#!/usr/bin/env bash
# Configures (once) and builds both architectures, build/x64/bin and build/x86/bin, and the
# native build of the standard C++ layer with its tests under the sanitizers (build/native).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
for arch in x64 x86; do
  if [ ! -f "build/$arch/build.ninja" ]; then
    cmake --preset "$arch" >/dev/null
  fi
  cmake --build --preset "$arch"
done
if [ ! -f build/native/build.ninja ]; then
  cmake --preset native -DVNT_SANITIZE=ON >/dev/null
fi
cmake --build --preset native
