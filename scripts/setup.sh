#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test the installer and its tools.
# Non-interactive and idempotent: packages already present are left alone, and the package
# lists are refreshed only when something is missing.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # the program
  libsdl2-dev libimgui-dev libstb-dev libgtk-3-dev libfreetype-dev libfontconfig-dev
  libgl-dev libglu1-mesa-dev libx11-dev libxext-dev
  fonts-dejavu-core fonts-liberation
  # a face with the CJK characters a typed path or an NFO may hold (the controls fall back to it)
  fonts-wqy-microhei
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox xdotool x11-xserver-utils x11-utils imagemagick mesa-utils libgl1-mesa-dri
  python3 python3-pil sox xclip
  # peer programs used as oracles
  unar libunarr-dev openmpt123 xmp nodejs zlib1g-dev
  # a display server that really offers and switches to 640x480 (see scripts/x-session.sh)
  xserver-xorg-core xserver-xorg-video-dummy
  # the Windows build (scripts/build-windows.sh): mingw-w64 with the posix thread model, and Wine
  # to run its tests and build-time tools
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 fonts-wine
  # the release kit writes zips and tarballs through zlib, on both systems
  zlib1g-dev libz-mingw-w64-dev
  # the Windows music capture: Wine's ALSA driver into a private PulseAudio null sink
  pulseaudio libasound2-plugins
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# node-unrar-js, one more independent RAR reader for the archive writer's tests (npm registry).
if command -v npm >/dev/null 2>&1 && ! npm ls -g node-unrar-js >/dev/null 2>&1; then
  npm install -g --no-fund --no-audit node-unrar-js@2.0.2 >/dev/null 2>&1 || \
    echo "setup: node-unrar-js could not be installed; its checks will be skipped" >&2
fi
