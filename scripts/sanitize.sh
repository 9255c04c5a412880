#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the tests again with AddressSanitizer and UndefinedBehaviorSanitizer and runs them; any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build/asan -DSKEWLINE_SANITIZE=ON -DSKEWLINE_BENCH=OFF
supp="$PWD/tests/lsan.supp"
cd build/asan
QT_QPA_PLATFORM=offscreen \
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS="suppressions=$supp:print_suppressions=0" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure --parallel "$(nproc)"
