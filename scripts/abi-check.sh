#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compares the shared libraries' ABI of this tree with a previous release's, with abidiff from
# Debian's abigail-tools: a removed symbol, or a changed one or type (a public class's size or
# layout among them) fails; what was only added is reported.
# A change fails unless the library's SONAME moved with it (SKEWLINE_SOVERSION, CMakeLists.txt):
# programs built against the old release then keep the old library instead of crashing.
#   usage: scripts/abi-check.sh OLD_REF     (for example 50e5280, the last 1.0 main)
# Both are built with their libraries only, with debug information, and installed under build/abi/.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: scripts/abi-check.sh OLD_REF" >&2; exit 2; }
old_ref=$1
git rev-parse --verify -q "$old_ref^{commit}" >/dev/null || { echo "abi-check: no commit $old_ref" >&2; exit 2; }

if ! command -v abidiff >/dev/null; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends abigail-tools
fi

work=$PWD/build/abi
rm -rf "$work/old-src" "$work/old-inst" "$work/new-inst"
mkdir -p "$work/old-src"
git archive "$old_ref" | tar -x -C "$work/old-src"

jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
build() {   # SOURCE BUILD INSTALL
    cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$3" \
        -DSKEWLINE_BUILD_TESTS=OFF -DSKEWLINE_BENCH=OFF -DSKEWLINE_BUILD_DEMO=OFF \
        -DSKEWLINE_BUILD_TOOLS=OFF -DSKEWLINE_BUILD_DESIGNER=OFF >/dev/null
    cmake --build "$2" --parallel "$jobs" >/dev/null
    cmake --install "$2" >/dev/null
}
echo "abi-check: building $old_ref and this tree..."
build "$work/old-src" "$work/old-build" "$work/old-inst"
build "$PWD" "$work/new-build" "$work/new-inst"

status=0
for old in "$work"/old-inst/lib*/libskewline*.so.*.*; do
    [ -f "$old" ] && [ ! -L "$old" ] || continue
    name=$(basename "$old")
    soname=$(objdump -p "$old" | awk '$1 == "SONAME" { print $2 }')
    # The same library in this tree, under whatever SONAME it has now.
    new=$(ls "$work"/new-inst/lib*/"${soname%%.so.*}.so" 2>/dev/null | head -1 || true)
    if [ -z "$new" ]; then
        echo "abi-check: $soname: missing from this tree (a break)"
        status=1
        continue
    fi
    new_soname=$(objdump -p "$(readlink -f "$new")" | awk '$1 == "SONAME" { print $2 }')
    rc=0
    abidiff --no-added-syms --headers-dir1 "$work/old-inst/include" --headers-dir2 "$work/new-inst/include" \
        "$old" "$(readlink -f "$new")" > "$work/$soname.abidiff" 2>&1 || rc=$?
    # What was added, which keeps the ABI: abidiff's summary lines, or nothing at all.
    summary=$(abidiff --headers-dir1 "$work/old-inst/include" --headers-dir2 "$work/new-inst/include" \
        "$old" "$(readlink -f "$new")" 2>/dev/null | sed -n 's/^\(Functions\|Variables\) changes summary: /\1: /p' \
        | paste -sd ';' - || true)
    summary=${summary:-no change}
    # With added symbols left out, anything abidiff still reports changes what a program built
    # against the old release relies on: a symbol gone (status bit 8), or a type whose size,
    # layout or virtual table moved (bit 4), as when a public class gains a data member.
    if (( rc & 1 || rc & 2 )); then
        echo "abi-check: $soname: abidiff failed (status $rc), see $work/$soname.abidiff"
        status=1
    elif (( rc & 12 )); then
        if [ "$new_soname" != "$soname" ]; then
            echo "abi-check: $soname ($name): CHANGED, and its SONAME moved to $new_soname, see $work/$soname.abidiff"
        else
            echo "abi-check: $soname ($name): CHANGED under the same SONAME (a break), see $work/$soname.abidiff"
            status=1
        fi
        report=$work/$soname.abidiff
        grep -B1 "type size changed from" "$report" | grep -o "type '[^']*'" | sort -u | sed "s/^type /    size changed: /" || true
        grep -o "'[^']*', virtual at voffset [0-9/]*\|'[^']*' at [^ ]*, virtual at voffset [0-9/]*" "$report" | sort -u \
            | sed 's/^/    virtual added: /' || true
        grep "^  \[D\]" "$report" | sed 's/^ */    removed: /' || true
    else
        echo "abi-check: $soname: compatible ($summary)"
    fi
done
[ $status -eq 0 ] && echo "abi-check: programs built against $old_ref keep working (its ABI holds, or moved to a new SONAME)" \
    || echo "abi-check: programs built against $old_ref would break"
exit $status
