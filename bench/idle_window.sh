#!/usr/bin/env bash
# What an idle game left open costs: the real client window on its main screen (logged in to a
# local server, cultivating), under a virtual X server (Xvfb), for a fixed time per run. Prints
# the client's CPU (% of one core) and peak RSS as min/median/max over the runs, for each render
# path (XIUXIAN_RENDER), beside a bare SDL window showing a static frame (bench/bare_window.cpp)
# on the same path, the floor.
#   bench/idle_window.sh [--seconds S] [--runs N] [--warmup S] [--paths "framebuffer software"]
# Needs Xvfb (package xvfb; scripts/setup --bench installs it). Run by scripts/bench.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build-release}
seconds=30
runs=3
warmup=5
paths="framebuffer software accelerated"
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --paths) paths=$2; shift 2 ;;
    *) echo "idle_window: unknown argument $1" >&2; exit 2 ;;
  esac
done
if ! command -v Xvfb >/dev/null; then
  echo "idle_window: Xvfb is missing; scripts/setup --bench installs it (package xvfb)" >&2
  exit 1
fi
if [ ! -x "$dir/bin/xiuxian" ] || [ ! -x "$dir/bin/xiuxian-server" ] || [ ! -x "$dir/bin/bare_window" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$dir" -j 6 --target xiuxian xiuxian-server bare_window
fi

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "idle_window: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
export SDL_AUDIODRIVER=dummy

"$dir/bin/xiuxian-server" --listen 127.0.0.1:0 --db "$tmp/server.db" --log-level warn \
  2>"$tmp/server.log" &
pids+=($!)
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$tmp/server.log" | head -n1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "idle_window: the server did not start" >&2; exit 1; }

: >"$tmp/config.yaml"
tck=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hwm_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }

# measure LABEL CMD...: runs CMD $runs times, prints one line of figures.
measure() {
  local label=$1
  shift
  local cpus=() rss=()
  for _ in $(seq "$runs"); do
    "$@" >/dev/null 2>>"$tmp/client.log" &
    local pid=$!
    sleep "$warmup"
    local t0
    t0=$(ticks "$pid")
    sleep "$seconds"
    local t1 hwm
    t1=$(ticks "$pid")
    hwm=$(hwm_kb "$pid")
    kill -TERM "$pid"
    wait "$pid" || true
    cpus+=("$(awk -v a="$t0" -v b="$t1" -v t="$tck" -v s="$seconds" 'BEGIN {printf "%.2f", (b - a) / t / s * 100}')")
    rss+=("$(awk -v k="$hwm" 'BEGIN {printf "%.1f", k / 1024}')")
  done
  stats() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {printf "%s/%s/%s", v[1], v[int((NR + 1) / 2)], v[NR]}'; }
  printf '%-34s cpu %% %-20s peak RSS MB %s\n' "$label" "$(stats "${cpus[@]}")" "$(stats "${rss[@]}")"
}

echo "idle window: ${seconds} s per run after ${warmup} s, ${runs} runs, min/median/max"
for path in $paths; do
  measure "client, $path" env XIUXIAN_RENDER="$path" "$dir/bin/xiuxian" \
    --server "127.0.0.1:$port" --data-dir "$tmp/data" --config "$tmp/config.yaml"
  measure "bare SDL window, $path" env XIUXIAN_RENDER="$path" "$dir/bin/bare_window"
done
