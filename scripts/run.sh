#!/usr/bin/env bash
# Installs what building and running need, builds the program and what it
# starts, and starts Zorvo (arguments are passed on). Tests are not built.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --run --build
bash scripts/build.sh --program
exec ./build/zorvo "$@"
