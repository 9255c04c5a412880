#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the project needs on Debian 12 (only what is missing) and builds it.
# Usage: scripts/setup.sh [--target TARGET] BUILD_DIR [extra cmake arguments]
# Without --target it builds everything the configuration holds. SKEWLINE_WARNINGS_AS_ERRORS=ON in
# the environment fails the build on any compiler warning in our code (CI sets it); the docs target
# always fails on any Doxygen warning.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkgconf qt6-base-dev qt6-tools-dev designer-qt6 qt6-svg-dev qt6-qpa-plugins libgl-dev libqt6opengl6-dev
          fonts-liberation2 fonts-dejavu-core libbenchmark-dev poppler-utils libxml2-utils qt6-translations-l10n xvfb xauth
          doxygen parallel netpbm qpdf libqpdf-dev libqt6sql6-sqlite libqt6sql6-psql libsqlite3-dev sqlite3 postgresql libpq-dev
          chromium libxlsxwriter-dev python3-openpyxl)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

target=()
if [ "${1:-}" = "--target" ]; then
    target=(--target "$2")
    shift 2
fi
build_dir=$1
shift
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSKEWLINE_WARNINGS_AS_ERRORS="${SKEWLINE_WARNINGS_AS_ERRORS:-OFF}" -DSKEWLINE_DOCS_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" "${target[@]}"
