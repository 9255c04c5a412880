#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds the demo (and only what it needs) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --target skewline-demo build/relwithdebinfo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "skewline-demo: no display found; run it under a virtual one: xvfb-run -a build/relwithdebinfo/demo/skewline-demo" >&2
    exit 1
fi
exec build/relwithdebinfo/demo/skewline-demo
