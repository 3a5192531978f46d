#!/usr/bin/env bash
# Installs what is needed, builds, and starts Zorvo (arguments are passed on).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec ./build/zorvo "$@"
