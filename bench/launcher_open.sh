#!/usr/bin/env bash
# Showing the resident launcher, from the trigger to the painted window,
# against a resident bare GTK + WebKitGTK window, on a private Xvfb with
# openbox. Prints median and p95 of both. Not run in CI.
#
#   bench/launcher_open.sh [OPENINGS]   (default 50)
set -euo pipefail
cd "$(dirname "$0")/.."

openings=${1:-50}
cmake --preset test >/dev/null
cmake --build --preset test -j3 --target kova-launcher-open-bench >/dev/null
exec build/test/bench/kova-launcher-open-bench --openings "$openings"
