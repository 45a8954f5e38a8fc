#!/usr/bin/env bash
# Showing the resident launcher, from the trigger to the painted window,
# against a resident bare GTK + WebKitGTK window, both on one private Xvfb
# with openbox, in one environment, openings alternating. Prints median and
# p95 of both and their ratio. Not run in CI.
#
#   bench/launcher_open.sh [OPENINGS] [--pointer away|over]   (default 50, away)
set -euo pipefail
cd "$(dirname "$0")/.."

openings=${1:-50}
shift || true
cmake --preset test >/dev/null
cmake --build --preset test -j3 --target kova-launcher-open-bench >/dev/null
exec build/test/bench/kova-launcher-open-bench --openings "$openings" "$@"
