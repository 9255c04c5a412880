#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails, naming them, on the sources, headers, scripts and CMake files of ours that do not carry
# "SPDX-License-Identifier: MIT" within their first five lines. scripts/add-spdx.sh adds it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/spdx-files.sh
missing=0
checked=0
while read -r comment file; do
    checked=$((checked + 1))
    if ! head -n 5 "$file" | grep -q -x -F "$comment SPDX-License-Identifier: MIT"; then
        echo "no \"$comment SPDX-License-Identifier: MIT\" line at the top of $file"
        missing=$((missing + 1))
    fi
done < <(spdx_files)
if [ "$checked" -eq 0 ]; then
    echo "check-spdx: found no files to check"
    exit 1
fi
echo "check-spdx: $checked files, $missing without the licence's line"
[ "$missing" -eq 0 ]
