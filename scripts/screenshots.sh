#!/usr/bin/env bash
# Takes the README's pictures anew (docs/*.png): the window in demo mode under Xvfb, driven
# by its demo test, which saves each page and the demo at work when TIRVAL_SHOTS is set.
# Run after ./run.sh or ./test.sh has built build/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cmake --build "$here/build" --target tirval_demo_window_tests tirval-sim
mkdir -p "$here/docs"
TIRVAL_SHOTS="$here/docs" xvfb-run -a -s "-screen 0 1024x600x24" \
    "$here/build/app/tirval_demo_window_tests"
ls -l "$here"/docs/*.png
