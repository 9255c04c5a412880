#!/usr/bin/env bash
# Sets up, builds and starts the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "skewline-demo: no display found; run it under a virtual one: xvfb-run -a build/demo/skewline-demo" >&2
    exit 1
fi
exec build/demo/skewline-demo
