#!/usr/bin/env bash
# Configures (once) and builds both architectures: build/x64/bin and build/x86/bin.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
for arch in x64 x86; do
  if [ ! -f "build/$arch/build.ninja" ]; then
    cmake --preset "$arch" >/dev/null
  fi
  cmake --build --preset "$arch"
done
