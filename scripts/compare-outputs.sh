#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders every layout in the tree, and a few single-label pages, with two builds' skewline-render and
# compares what they wrote: `bytes` (the default) file for file, `pixels` the PNG pages at 96 and
# 300 dpi and the PDF rasterised by pdftoppm at 300 dpi, pixel for pixel. Prints how many files or
# pages were compared and names each that differs; exits 1 on any difference, 2 on a usage error.
#
#   scripts/compare-outputs.sh OLD_BUILD_DIR NEW_BUILD_DIR [bytes|pixels]
#
# The corpus: every tracked *.ui that holds a report, the data-driven ones beside a database made
# here (an example's from the SQL file beside it, bench/data_sales.ui with 1,000 of the sales
# bench_data makes). Left out: demo/resources/About.ui and Main.ui, which are windows, not reports;
# the layouts the tests build in code, which exist only while a test runs.
# COMPARE_KEEP=1 keeps the outputs (their folder is printed); they are also kept when any differ.
set -euo pipefail

usage() {
    echo "usage: $0 OLD_BUILD_DIR NEW_BUILD_DIR [bytes|pixels]" >&2
    exit 2
}
[ $# -ge 2 ] && [ $# -le 3 ] || usage
mode=${3:-bytes}
[ "$mode" = bytes ] || [ "$mode" = pixels ] || usage

source_dir=$(cd "$(dirname "$0")/.." && pwd)
old_render=$(cd "$1" && pwd)/tools/skewline-render
new_render=$(cd "$2" && pwd)/tools/skewline-render
for r in "$old_render" "$new_render"; do
    [ -x "$r" ] || { echo "$0: $r: no skewline-render there (build the tools first)" >&2; exit 2; }
done
for tool in sqlite3 cmp; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is needed (scripts/setup.sh installs it)" >&2; exit 2; }
done
if [ "$mode" = pixels ]; then
    for tool in pdftoppm pngtopam; do
        command -v "$tool" >/dev/null || { echo "$0: $tool is needed (scripts/setup.sh installs it)" >&2; exit 2; }
    done
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/compare-outputs.XXXXXXXX")
keep=${COMPARE_KEEP:-0}
finish() {
    if [ "$keep" = 1 ]; then echo "outputs kept in $work"; else rm -rf "$work"; fi
}
trap finish EXIT

# Inputs, staged once so that both builds read the very same files.
inputs=$work/in
mkdir -p "$inputs"
cases=()      # NAME|LAYOUT (relative to $inputs) or "-"|extra options, separated by ";"
while IFS= read -r layout; do
    case "$layout" in
        demo/resources/About.ui | demo/resources/Main.ui) continue ;;
    esac
    name=$(basename "$layout" .ui)
    mkdir -p "$inputs/$name"
    cp "$source_dir/$layout" "$inputs/$name/"
    # An example's database is made from the SQL beside its layout, under the same name.
    for sql in "$source_dir/$(dirname "$layout")"/*.sql; do
        [ -e "$sql" ] && [ "${layout#examples/}" != "$layout" ] || continue
        sqlite3 "$inputs/$name/$(basename "$sql" .sql).db" ".read $sql"
    done
    case "$layout" in
        bench/data_sales.ui)
            # The rows bench_data's Database() makes, 25 to a store.
            sqlite3 "$inputs/$name/sales.db" "CREATE TABLE sales (id INTEGER PRIMARY KEY, store TEXT, units INTEGER, price REAL, sold TEXT);
                WITH RECURSIVE n(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM n WHERE id < 1000)
                INSERT INTO sales SELECT id, 'Store ' || ((id - 1) / 25 + 1), id % 97 + 1, (id % 13) * 1.25 + 0.99,
                    printf('2024-%02d-%02d', id % 12 + 1, id % 28 + 1) FROM n;" ;;
    esac
    cases+=("$name|$name/$(basename "$layout")|")
done < <(cd "$source_dir" && git ls-files '*.ui')
# Single labels on a page: the opaque and transparent fills, turned text, a wrapped memo.
cases+=("page-default|-|")
cases+=("page-90-bold|-|--angle;90;--font;Arial,14,bold;--at;120,10")
cases+=("page-200-yellow|-|--angle;200;--color;clYellow;--font-color;clNavy;--at;300,40")
cases+=("page-transparent|-|--transparent;--angle;30;--at;10,10")
cases+=("page-fixed-size|-|--autosize;off;--size;60x20;--angle;0;--caption;Overflowing caption text")
cases+=("page-memo|-|--wrap;60;--angle;90;--caption;Quarterly revenue by region;--at;50,5")

# Renders one case with one build into $work/OUT/NAME/{pdf,png96,png300,svg,qrp}/.
render() {
    local render=$1 out=$2 name=$3 layout=$4 extra=$5 dir
    dir=$work/$out/$name
    local source=(--page)
    [ "$layout" = - ] || source=(--report "$inputs/$layout")
    local options=()
    [ -z "$extra" ] || IFS=';' read -r -a options <<<"$extra"
    local format args
    for format in pdf png96 png300 svg qrp; do
        mkdir -p "$dir/$format"
        case $format in
            pdf) args=(page.pdf) ;;
            png96) args=(--dpi 96 page.png) ;;
            png300) args=(--dpi 300 page.png) ;;
            svg) args=(page.svg) ;;
            qrp) args=(page.qrp) ;;
        esac
        # Run in the output folder so that any message names the same files for both builds.
        if ! (cd "$dir/$format" && SOURCE_DATE_EPOCH=1700000000 TZ=UTC QT_QPA_PLATFORM=offscreen \
                "$render" "${source[@]}" "${options[@]}" "${args[@]}" >../"$format".stdout 2>../"$format".stderr); then
            echo "failed" >"$dir/$format.failed"
        fi
    done
}

for c in "${cases[@]}"; do
    IFS='|' read -r name layout extra <<<"$c"
    render "$old_render" old "$name" "$layout" "$extra" &
    render "$new_render" new "$name" "$layout" "$extra" &
    wait
done

compared=0
differ=0
differences=()
note() {
    differences+=("$1")
    differ=$((differ + 1))
}

# The tool's own exit and messages must match in either mode.
for c in "${cases[@]}"; do
    name=${c%%|*}
    for format in pdf png96 png300 svg qrp; do
        for what in failed stderr; do
            a=$work/old/$name/$format.$what b=$work/new/$name/$format.$what
            if [ -e "$a" ] || [ -e "$b" ]; then
                if ! cmp -s "$a" "$b" 2>/dev/null; then
                    note "$name $format: the tool's ${what/failed/exit status} differs"
                fi
            fi
        done
    done
done

# Writes the PAM of the PNG $1 to $2 (pixels, alpha included, whatever the PNG's encoding).
to_pam() {
    pngtopam -alphapam "$1" >"$2" 2>/dev/null
}

compare_files() {    # $1 description, $2 old, $3 new
    compared=$((compared + 1))
    if [ ! -e "$2" ]; then note "$1: only the new build wrote it"; return; fi
    if [ ! -e "$3" ]; then note "$1: only the old build wrote it"; return; fi
    cmp -s "$2" "$3" || note "$1: differs"
}

if [ "$mode" = bytes ]; then
    while IFS= read -r file; do
        compare_files "$file" "$work/old/$file" "$work/new/$file"
    done < <( (cd "$work/old" && find . -path '*/*/*' -type f -printf '%P\n'; \
               cd "$work/new" && find . -path '*/*/*' -type f -printf '%P\n') | grep -v '\.std\(out\|err\)$' | sort -u)
    unit=files
else
    raster=$work/raster
    for c in "${cases[@]}"; do
        name=${c%%|*}
        for format in png96 png300; do
            while IFS= read -r file; do
                mkdir -p "$raster/old/$name/$format" "$raster/new/$name/$format"
                a=$raster/old/$name/$format/$file.pam b=$raster/new/$name/$format/$file.pam
                [ ! -e "$work/old/$name/$format/$file" ] || to_pam "$work/old/$name/$format/$file" "$a"
                [ ! -e "$work/new/$name/$format/$file" ] || to_pam "$work/new/$name/$format/$file" "$b"
                compare_files "$name $format $file" "$a" "$b"
            done < <( (ls "$work/old/$name/$format"; ls "$work/new/$name/$format") 2>/dev/null | sort -u)
        done
        for side in old new; do
            mkdir -p "$raster/$side/$name/pdf"
            [ ! -e "$work/$side/$name/pdf/page.pdf" ] \
                || pdftoppm -r 300 "$work/$side/$name/pdf/page.pdf" "$raster/$side/$name/pdf/page" &
        done
        wait
        while IFS= read -r file; do
            compare_files "$name pdf at 300 dpi, ${file%.ppm}" "$raster/old/$name/pdf/$file" "$raster/new/$name/pdf/$file"
        done < <( (ls "$raster/old/$name/pdf"; ls "$raster/new/$name/pdf") 2>/dev/null | sort -u)
    done
    unit=pages
fi

echo "compared $compared $unit over ${#cases[@]} cases ($mode): $differ differ"
for d in "${differences[@]+"${differences[@]}"}"; do
    echo "  $d"
done
if [ "$differ" -gt 0 ]; then
    keep=1
    exit 1
fi
