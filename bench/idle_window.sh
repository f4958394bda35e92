#!/usr/bin/env bash
# What an idle game left open costs: the real client window on its main screen (logged in to a
# local server, cultivating), under a virtual X server (Xvfb), for a fixed time per run, beside
# a bare SDL window showing a static frame (bench/bare_window.cpp) on the same path and the same
# display at the same time, the floor. Prints, for each render path (XIUXIAN_RENDER), both
# processes' CPU (% of one core) and peak RSS as min/median/max over the runs, and the ratio of
# the client's median to the floor's.
#   bench/idle_window.sh [--seconds S] [--runs N] [--warmup S] [--paths "framebuffer software"]
# Needs Xvfb (package xvfb; scripts/setup --bench installs it). Run by scripts/bench. Pin it to
# cores of its own for figures that mean something (taskset -c 12-14 bench/idle_window.sh).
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

stats() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {printf "%s/%s/%s", v[1], v[int((NR + 1) / 2)], v[NR]}'; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.1fx", a / b; else print "-"}'; }

# measure PATH: runs the client and the bare window side by side $runs times on PATH.
measure() {
  local path=$1
  local ccpu=() crss=() bcpu=() brss=()
  for _ in $(seq "$runs"); do
    XIUXIAN_RENDER="$path" "$dir/bin/xiuxian" --server "127.0.0.1:$port" --data-dir "$tmp/data" \
      --config "$tmp/config.yaml" >/dev/null 2>>"$tmp/client.log" &
    local client=$!
    XIUXIAN_RENDER="$path" "$dir/bin/bare_window" >/dev/null 2>>"$tmp/bare.log" &
    local bare=$!
    sleep "$warmup"
    local c0 b0 c1 b1
    c0=$(ticks "$client")
    b0=$(ticks "$bare")
    sleep "$seconds"
    c1=$(ticks "$client")
    b1=$(ticks "$bare")
    crss+=("$(awk -v k="$(hwm_kb "$client")" 'BEGIN {printf "%.1f", k / 1024}')")
    brss+=("$(awk -v k="$(hwm_kb "$bare")" 'BEGIN {printf "%.1f", k / 1024}')")
    kill -TERM "$client" "$bare"
    wait "$client" || true
    wait "$bare" || true
    ccpu+=("$(awk -v a="$c0" -v b="$c1" -v t="$tck" -v s="$seconds" 'BEGIN {printf "%.2f", (b - a) / t / s * 100}')")
    bcpu+=("$(awk -v a="$b0" -v b="$b1" -v t="$tck" -v s="$seconds" 'BEGIN {printf "%.2f", (b - a) / t / s * 100}')")
  done
  printf '%-12s client cpu %% %-17s bare cpu %% %-17s ratio %-6s | client RSS MB %-16s bare RSS MB %-16s ratio %s\n' \
    "$path" "$(stats "${ccpu[@]}")" "$(stats "${bcpu[@]}")" \
    "$(ratio "$(median "${ccpu[@]}")" "$(median "${bcpu[@]}")")" \
    "$(stats "${crss[@]}")" "$(stats "${brss[@]}")" \
    "$(ratio "$(median "${crss[@]}")" "$(median "${brss[@]}")")"
}

echo "idle window: ${seconds} s per run after ${warmup} s, ${runs} runs, min/median/max; ratio of medians"
for path in $paths; do measure "$path"; done
