#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Zorvo needs.
# Safe to run again: packages already present are left alone.
#   scripts/install-deps.sh          everything for building, running and testing
#   scripts/install-deps.sh --fuzz   only what scripts/fuzz.sh adds (clang, libFuzzer)
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev qt6-webengine-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libqscintilla2-qt6-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-dev python3-numpy python3-scipy python3-stfio
  zlib1g-dev libjpeg-dev
  7zip gputils mimetex hunspell hunspell-en-us hunspell-nl libhunspell-dev xdg-utils openssh-client sshpass
  octave libmuparser-dev
  libtifiles-dev pandoc unrtf geany-common libxml2-utils libxslt1-dev
  libvulkan-dev shared-mime-info octave-common icoutils binutils-mingw-w64-x86-64
  xvfb xauth imagemagick libgif-dev poppler-utils bc
  lftp linkchecker python3-pyftpdlib
  adwaita-icon-theme
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  espeak-ng lame ffmpeg pulseaudio
  liblnk-utils desktop-file-utils
  golang-1.19-src pngcheck netpbm libjpeg-turbo-progs
  libemf2svg-dev libwmf-dev libuemf-dev emf2svg libwmf-bin fonts-urw-base35 fp-compiler-3.2.2
)

# Only for scripts/fuzz.sh, which asks for them with --fuzz: clang and its
# libFuzzer runtime. The normal build and CI use the packages above.
FUZZ_PACKAGES=(clang libclang-rt-dev)
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES=("${FUZZ_PACKAGES[@]}")
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
else
  SUDO=(sudo)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
