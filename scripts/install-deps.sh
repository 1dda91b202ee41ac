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

# A package is there when dpkg has it configured: "installed", or configured
# with triggers still to run ("triggers-pending", "triggers-awaited"), whatever
# is selected for it next (install, hold, deinstall, purge). One that is only
# unpacked, half-configured, half-installed, left as its config-files, or
# marked for a reinstall ("reinstreq") is not. dpkg-query gives one line for
# each architecture the package is known in.
present() {
  local flag state
  while read -r _ flag state; do
    [ "$flag" = ok ] || continue
    case "$state" in
      installed | triggers-pending | triggers-awaited) return 0 ;;
    esac
  done < <(dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null)
  return 1
}

missing=()
for p in "${packages[@]}"; do
  present "$p" || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
