#!/usr/bin/env bash
# Idle CPU of Kova Desktop with clipboard capture on: the program (test
# build, the service address pointed at a closed loopback port) runs on a
# private Xvfb with openbox, the launcher enabled and capture on; after it
# settled and a copy proved capture working, its CPU time is read from
# /proc over the measuring span. Prints the main process's share of one CPU
# and that of its whole process group (with WebKit's processes). Not run in CI.
#
#   bench/clipboard_idle/idle_cpu.sh [SECONDS]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/../.."

span=${1:-60}
cmake --preset test >/dev/null
cmake --build --preset test -j3 --target kova-desktop kova-invoke >/dev/null
build=build/test
identifier=$(grep -o 'kIdentifier = "[^"]*"' $build/generated/core/build_settings.hpp 2>/dev/null | cut -d'"' -f2 ||
  true)
identifier=${identifier:-com.kova.native}

home=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

mkfifo "$home/displayfd"
setsid Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$home/displayfd" 2>/dev/null &
pids+=($!)
read -r -t 10 number <"$home/displayfd"
export DISPLAY=":$number"
setsid openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1

export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home/runtime KOVA_TEST_SERVICE_ORIGIN=https://127.0.0.1:9
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
data="$XDG_DATA_HOME/$identifier"
$build/kova-invoke --data-dir "$data" utility_update_settings \
  '{"input":{"launcherEnabled":true,"capturePaused":false}}' >/dev/null

setsid $build/kova-desktop >/dev/null 2>&1 &
program=$!
pids+=($program)
sleep 10

# Capture is on: a copy from another client reaches the history.
printf 'idle benchmark probe' | xclip -selection clipboard -i
sleep 0.3
printf 'idle benchmark probe 2' | xclip -selection clipboard -i
for _ in $(seq 50); do
  rows=$(sqlite3 "$data/utilities/utilities.sqlite" "SELECT count(*) FROM clipboard WHERE text LIKE 'idle benchmark probe%'" 2>/dev/null || echo 0)
  [ "$rows" -gt 0 ] && break
  sleep 0.1
done
[ "$rows" -gt 0 ] || { echo "capture is not on: the probe copy was not stored" >&2; exit 1; }
sleep 5

ticks() {  # utime + stime of the given processes, in clock ticks
  local total=0 pid
  for pid in "$@"; do
    [ -r "/proc/$pid/stat" ] || continue
    # Fields after the command name: utime and stime are the 12th and 13th.
    total=$((total + $(sed 's/^.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}')))
  done
  echo $total
}
group() { pgrep -g "$program" | tr '\n' ' '; }
# The main thread alone: the clipboard ticks run there, while the process
# also holds WebKit's own threads (its memory-pressure monitor reads
# /proc/meminfo every second whatever the program does).
thread_ticks() { sed 's/^.*) //' "/proc/$program/task/$program/stat" | awk '{print $12 + $13}'; }

hz=$(getconf CLK_TCK)
main_before=$(ticks $program); group_pids=$(group); group_before=$(ticks $group_pids); thread_before=$(thread_ticks)
start=$(date +%s.%N)
sleep "$span"
main_after=$(ticks $program); group_after=$(ticks $group_pids); thread_after=$(thread_ticks)
end=$(date +%s.%N)

awk -v s="$start" -v e="$end" -v hz="$hz" -v rows="$rows" -v m0="$main_before" -v m1="$main_after" \
    -v g0="$group_before" -v g1="$group_after" -v t0="$thread_before" -v t1="$thread_after" 'BEGIN {
  span = e - s
  printf "span %.1f s, capture on (%d probe copies captured first)\n", span, rows
  printf "main thread: %.3f %% of one CPU\n", (t1 - t0) * 100 / (hz * span)
  printf "main process: %.3f %% of one CPU\n", (m1 - m0) * 100 / (hz * span)
  printf "process group (with WebKit): %.3f %% of one CPU\n", (g1 - g0) * 100 / (hz * span)
}'
