#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need.
# Only missing packages are installed; the package lists are refreshed first.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libssl-dev libcurl4-openssl-dev zlib1g-dev libminizip-dev
  xvfb xauth
  # The journeys drive the programs on a virtual display and take screenshots
  # (read from the X server through libX11).
  xdotool libx11-6
  # The fonts the programs are drawn with; the journeys run with DejaVu only
  # and again with Liberation as the desktop's sans (fontconfig files of their own).
  fontconfig fonts-dejavu-core fonts-liberation2
  # objcopy: the updater journeys build the next release by setting its version block.
  binutils
  # A notification area for the updater's tray icon in the silent run's journey.
  trayer
  python3
  # The fuzz harnesses: clang with libFuzzer and the sanitizer runtimes.
  clang-14 libclang-rt-14-dev
  # The transfer tests' loopback servers, and curl for the download benchmark.
  lighttpd lighttpd-mod-openssl openssl python3-pyftpdlib tinyproxy curl
  # The unzip and backup benchmarks compare with unzip and cp.
  unzip coreutils
  poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
