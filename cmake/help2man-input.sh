#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs skewline-render for help2man, its usage forms given as help2man reads a synopsis: "Usage:"
# and one "  or:" line a form, a form's wrapped lines joined.
#   usage: SKEWLINE_RENDER=TOOL help2man-input.sh --help|--version
tool=${SKEWLINE_RENDER:?the tool to run}
if [ "${1:-}" != "--help" ]; then
    exec "$tool" "$@"
fi
"$tool" --help | awk '
    usage && /^  -/ { print form; usage = 0 }
    !usage { print; next }
    NR == 1 { sub(/^usage: /, ""); form = "Usage: " $0; next }
    /^       [^ ]/ { print form; sub(/^ +/, ""); form = "  or:  " $0; next }
    { sub(/^ +/, ""); form = form " " $0 }
' usage=1
