#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds and runs every test, then builds the API reference, failing on any Doxygen warning.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build/relwithdebinfo
cd build/relwithdebinfo
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)"
cmake --build . --target docs
