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
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The -posix compilers give std::thread and friends; make them the default alternative
# only for our own calls: the toolchain files name the -posix binaries directly.
for t in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix x86_64-w64-mingw32-widl; do
  command -v "$t" >/dev/null || { echo "install-deps: $t missing after install" >&2; exit 1; }
done
