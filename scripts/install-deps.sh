#!/usr/bin/env bash
# Installs the Debian 12 packages Zorvo needs, by purpose. Safe to run again:
# packages already present are left alone.
#   scripts/install-deps.sh                  everything (running, building, testing)
#   scripts/install-deps.sh --run --build    what building and running the program need
#   scripts/install-deps.sh --test           what only the tests and benchmarks add
#   scripts/install-deps.sh --fuzz           what scripts/fuzz.sh adds (clang, libFuzzer)
#   scripts/install-deps.sh --browser        what scripts/page-look.py adds (Chromium, PIL)
# Purposes may be combined; a package belongs to the first list that needs it.
set -euo pipefail

# What the running program uses: the embedded Python's modules, the outside
# programs it starts (7-Zip, mimetex, Octave for the MatLab mode, upload
# tools, xdg-open), dictionaries, media plug-ins, icons, and the fonts libwmf
# draws metafiles with.
RUN_PACKAGES=(
  python3 python3-numpy python3-scipy
  7zip mimetex hunspell hunspell-en-us hunspell-nl xdg-utils openssh-client sshpass lftp
  octave octave-common
  shared-mime-info adwaita-icon-theme fonts-urw-base35
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
)

# What compiling and linking the program, its module and helpers need, and
# what makes the help pages from the README and the reference.
BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev qt6-webengine-dev
  libqscintilla2-qt6-dev libgl-dev
  python3-dev zlib1g-dev libjpeg-dev libgif-dev libhunspell-dev
  libemf2svg-dev libwmf-dev libuemf-dev libuchardet-dev
  python3-markdown
)

# What only the tests and benchmarks use: GoogleTest and Google Benchmark,
# the peers that tests and benchmarks compare with, the real files they read
# (Debian's include files, pages, sources, Vim's tutors in other code pages),
# and the tools that make fixtures.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  python3-stfio libmuparser-dev libpython3.11-minimal
  gputils libtifiles-dev pandoc unrtf geany-common libxml2-utils libxslt1-dev libxml-libxml-perl
  libvulkan-dev icoutils binutils-mingw-w64-x86-64
  xvfb xauth imagemagick poppler-utils bc
  linkchecker python3-pyftpdlib
  espeak-ng lame ffmpeg pulseaudio
  liblnk-utils desktop-file-utils
  golang-1.19-src pngcheck netpbm libjpeg-turbo-progs
  emf2svg libwmf-bin fp-compiler-3.2.2
  vim-runtime sqlite3-doc postgresql-doc-15
)

# Only for scripts/fuzz.sh: clang and its libFuzzer runtime.
FUZZ_PACKAGES=(clang libclang-rt-dev)

# Only for scripts/page-look.py, never by default: the browser that draws
# pages and their saves, and the imaging library that compares them.
BROWSER_PACKAGES=(chromium python3-pil)

# --list prints the chosen packages instead of installing them.
list=0
purposes=()
for arg in "$@"; do
  if [ "$arg" = "--list" ]; then
    list=1
  else
    purposes+=("$arg")
  fi
done
if [ ${#purposes[@]} -eq 0 ]; then
  purposes=(--run --build --test)
fi

PACKAGES=()
for purpose in "${purposes[@]}"; do
  case $purpose in
  --run) PACKAGES+=("${RUN_PACKAGES[@]}") ;;
  --build) PACKAGES+=("${BUILD_PACKAGES[@]}") ;;
  --test) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
  --fuzz) PACKAGES+=("${FUZZ_PACKAGES[@]}") ;;
  --browser) PACKAGES+=("${BROWSER_PACKAGES[@]}") ;;
  *)
    echo "install-deps: unknown purpose $purpose (--run, --build, --test, --fuzz, --browser)" >&2
    exit 2 ;;
  esac
done

if [ $list -eq 1 ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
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
