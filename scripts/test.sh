#!/usr/bin/env bash
# Installs everything (running, building, testing), builds everything, and
# runs every test. Arguments go to the CMake configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh "$@"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
cd build
ctest --output-on-failure -j "$(nproc)"
