#!/usr/bin/env bash
# Load test of xiuxian-server on loopback: 2,000 players, one request each 100 ms (1% chat),
# against a server the load tool starts itself (--fast --exempt-loopback, a throw-away
# database, port 0).
# Run by scripts/bench after its Release build; arguments go to load_server, e.g.
#   bench/load_server.sh --players 500 --duration 5
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build-release}
if [ ! -x "$dir/bin/load_server" ] || [ ! -x "$dir/bin/xiuxian-server" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target load_server xiuxian-server
fi
exec "$dir/bin/load_server" --server "$dir/bin/xiuxian-server" \
  --players 2000 --interval-ms 100 --chat-permille 10 --warmup 3 --duration 20 "$@"
