#!/usr/bin/env bash
# Configures and builds Zorvo into ./build (Release with debug info).
#   scripts/build.sh             everything: the program, its tests and benchmarks
#   scripts/build.sh --program   only the program and what it starts: zorvo, its
#                                web-engine module, zorvo-acqsim, quernmill and
#                                the shipped files (no test packages needed)
# Further arguments go to the CMake configuration (e.g. -DZORVO_LIGHT_DEBUG_INFO=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=all
if [ "${1:-}" = "--program" ]; then
  mode=program
  shift
fi
if [ $mode = program ]; then
  # A new build folder leaves the tests and benchmarks out; one that has them
  # keeps them configured (only the program's targets are built).
  options=()
  if [ ! -f build/CMakeCache.txt ]; then
    options=(-DBUILD_TESTING=OFF -DZORVO_BENCHMARKS=OFF)
  fi
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" "$@"
  cmake --build build -j "$(nproc)" --target zorvo zorvo-acqsim quernmill zorvo_resources
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DZORVO_BENCHMARKS=ON "$@"
  cmake --build build -j "$(nproc)"
fi
