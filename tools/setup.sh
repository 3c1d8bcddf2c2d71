#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tonverra need.
# Idempotent: returns at once when everything is present.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache
  juce-modules-source
  libfftw3-dev libkissfft-dev liblua5.2-dev libexpat1-dev
  libasound2-dev libjack-jackd2-dev jackd2
  libcurl4-openssl-dev libfreetype-dev libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev
  zlib1g-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxtst-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb locales
  xsettingsd dconf-cli libglib2.0-bin openbox fluxbox icewm x11-utils
  clang lld
  dpf-plugins-vst zynaddsubfx-vst lsp-plugins-vst
  fluid-soundfont-gm fluidsynth
  fonts-bebas-neue fonts-open-sans fonts-freefont-ttf
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
