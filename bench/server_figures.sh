#!/usr/bin/env bash
# The server's load figures, each beside its reference measured in the same run and as a ratio:
#   1. group commit: 2,000 players at 20,000 requests/s (1 % chat), p99 against 10 ms
#   2. every core: the highest rate with p99 under 10 ms at 2,000 connections, the server on
#      SERVER_THREADS threads against the single-thread asio echo (bench/echo_server.cpp)
#   3. 10,000 connections, 1 % chat, 100,000 requests/s: p99 against 20 ms, echo beside it
#   4. stored players: start-up, memory and per-request cost with 2,000 online, STORED_SMALL
#      against STORED stored players
# Everything runs on loopback. The server is pinned to SERVER_CPUS, the load generator to
# LOAD_CPUS (defaults 8-11 and 12-14). Takes about four minutes; SHORT=1 halves the runs.
#   bench/server_figures.sh            STORED=1000000 bench/server_figures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build-release}
server_cpus=${SERVER_CPUS:-8-11}
load_cpus=${LOAD_CPUS:-12-14}
threads=${SERVER_THREADS:-4}
stored=${STORED:-100000}
stored_small=${STORED_SMALL:-2000}
duration=${DURATION:-5}
[ "${SHORT:-0}" = 1 ] && duration=2
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j "${JOBS:-6}" --target load_server xiuxian-server echo_server make_players >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# run NAME LOAD_ARGS...: one load run; prints its RESULT line's fields as NAME_field=value.
run() {
  local name=$1
  shift
  local line
  line=$(taskset -c "$load_cpus" "$dir/bin/load_server" --threads 3 --warmup 1 \
    --duration "$duration" --server-cpus "$server_cpus" "$@" 2>/dev/null | grep '^RESULT' || true)
  [ -n "$line" ] || { echo "$name: no result" >&2; return 1; }
  echo "$line" >&2
  for kv in ${line#RESULT }; do echo "${name}_${kv%%=*}=${kv#*=}"; done
}
server=(--server "$dir/bin/xiuxian-server" --server-arg "--threads=$threads")
echo=(--server "$dir/bin/echo_server" --echo)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "== 1. group commit: 2,000 players, 20,000 requests/s, 1 % chat" >&2
eval "$(run gc "${server[@]}" --players 2000 --interval-ms 100 --chat-permille 10)"
eval "$(run gce "${echo[@]}" --players 2000 --interval-ms 100 --chat-permille 10)"

echo "== 2. the highest rate with p99 < 10 ms, 2,000 connections (no chat)" >&2
knee() {  # knee PREFIX ARGS...: sets PREFIX_best to the best replies/s under 10 ms
  local prefix=$1 best=0 iv
  shift
  for iv in 100 40 20 14 10 8 6 5 4; do
    eval "$(run k "$@" --players 2000 --interval-ms "$iv" --chat-permille 0)"
    if awk -v p="$k_p99_ms" 'BEGIN { exit !(p < 10) }'; then
      best=$(awk -v a="$best" -v b="$k_replies_per_s" 'BEGIN { print (b > a ? b : a) }')
    else
      break
    fi
  done
  eval "${prefix}_best=$best"
}
knee ks "${server[@]}"
knee ke "${echo[@]}"

echo "== 3. 10,000 connections, 1 % chat, 100,000 requests/s" >&2
eval "$(run tk "${server[@]}" --players 10000 --interval-ms 100 --chat-permille 10)"
eval "$(run tke "${echo[@]}" --players 10000 --interval-ms 100 --chat-permille 10)"

echo "== 4. $stored_small against $stored stored players, 2,000 online, 20,000 requests/s" >&2
"$dir/bin/make_players" "$tmp/small.db" "$stored_small" >/dev/null 2>&1
"$dir/bin/make_players" "$tmp/big.db" "$stored" >/dev/null 2>&1
eval "$(run ss "${server[@]}" --db "$tmp/small.db" --players 2000 --interval-ms 100 --chat-permille 10)"
eval "$(run sb "${server[@]}" --db "$tmp/big.db" --players 2000 --interval-ms 100 --chat-permille 10)"

cat <<REPORT
Server figures (server on CPUs $server_cpus with --threads $threads, load on CPUs $load_cpus, loopback)
figure                                   server            reference (echo, same run)  ratio   goal
1. 2k players 20k req/s p99 (ms)         $gc_p99_ms         $gce_p99_ms                 $(ratio "$gc_p99_ms" "$gce_p99_ms")    < 10 ms
2. 2k conns: replies/s at p99 < 10 ms    $ks_best          $ke_best                    $(ratio "$ks_best" "$ke_best")    >= 2.5x echo
3. 10k conns 1% chat: replies/s          $tk_replies_per_s          $tke_replies_per_s                   $(ratio "$tk_replies_per_s" "$tke_replies_per_s")    100k/s
   10k conns 1% chat: p99 (ms)           $tk_p99_ms          $tke_p99_ms                  $(ratio "$tk_p99_ms" "$tke_p99_ms")    < 20 ms
4. start-up (s), $stored vs $stored_small stored    $sb_start_s            $ss_start_s                        $(ratio "$sb_start_s" "$ss_start_s")    < 1 s
   peak RSS (MB), 2k online             $sb_peak_mb            $ss_peak_mb                        $(ratio "$sb_peak_mb" "$ss_peak_mb")    < 200 MB
   p99 per request (ms)                  $sb_p99_ms            $ss_p99_ms                        $(ratio "$sb_p99_ms" "$ss_p99_ms")    1.0x
   CPU (cores) at 20k req/s              $sb_cpu_cores            $ss_cpu_cores                        $(ratio "$sb_cpu_cores" "$ss_cpu_cores")    1.0x
REPORT
