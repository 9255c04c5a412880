#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Adds "SPDX-License-Identifier: MIT" as the first line (after a #! line) of each source, header,
# script and CMake file of ours that lacks it, as a comment of its language. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/spdx-files.sh
added=0
while read -r comment file; do
    line="$comment SPDX-License-Identifier: MIT"
    head -n 5 "$file" | grep -q -x -F "$line" && continue
    tmp=$(mktemp "$file.XXXXXX")
    if head -c 2 "$file" | grep -q '^#!'; then
        { head -n 1 "$file"; echo "$line"; tail -n +2 "$file"; } > "$tmp"
    else
        { echo "$line"; cat "$file"; } > "$tmp"
    fi
    chmod --reference="$file" "$tmp"
    mv "$tmp" "$file"
    added=$((added + 1))
done < <(spdx_files)
echo "add-spdx: added the line to $added files"
