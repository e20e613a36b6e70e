#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: when everything
# is present it only checks and returns.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix
  g++-mingw-w64-i686-posix
  mingw-w64-tools
  libwine-dev
  wine
  wine64
  xvfb
  xauth
  cmake
  ninja-build
  googletest
  # The fuzz targets' seed runs in the native build.
  clang
  libclang-rt-dev
  wine32:i386
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  # The 32-bit Wine, which runs the x86 build's tests, comes from the i386 architecture.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The toolchain files name the -posix compilers directly (std::thread and friends need them).
for t in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix x86_64-w64-mingw32-widl; do
  command -v "$t" >/dev/null || { echo "install-deps: $t missing after install" >&2; exit 1; }
done
