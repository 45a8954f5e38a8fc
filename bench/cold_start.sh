#!/usr/bin/env bash
# Cold start to a painted main window: Kova Desktop (test build, the service
# address pointed at a closed loopback port) against a bare GTK + WebKitGTK
# window, alternating in one run on a private Xvfb with openbox. Prints each
# round and the medians. Not run in CI.
#
#   bench/cold_start.sh [ROUNDS]   (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-5}
cmake --preset test >/dev/null
cmake --build --preset test -j3 --target kova-cold-start-bench >/dev/null
exec build/test/bench/kova-cold-start-bench --rounds "$rounds"
