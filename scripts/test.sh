#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build/relwithdebinfo
cd build/relwithdebinfo
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)"
