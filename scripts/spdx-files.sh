#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lists, one a line, the files of ours that carry the licence's SPDX line, with the comment that
# starts a line in each: "//" for C++ sources and headers, "#" for scripts and CMake files.
# Sourced by check-spdx.sh and add-spdx.sh; run from the top of the tree.
spdx_files() {
    local files
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        files=$(git ls-files --cached --others --exclude-standard)
    else
        files=$(find . -path './build*' -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||')
    fi
    local f
    while IFS= read -r f; do
        [ -f "$f" ] || continue
        case "$f" in
            *.cpp|*.h|*.hpp|*.cc|*.c|*.h.in) echo "// $f" ;;
            CMakeLists.txt|*/CMakeLists.txt|*.cmake|*.cmake.in|*.pc.in) echo "# $f" ;;
            *.sh|*.py|.ci/*|scripts/*|debian/rules) echo "# $f" ;;
            *) if head -c 2 "$f" | grep -q '^#!'; then echo "# $f"; fi ;;
        esac
    done <<< "$files"
}
