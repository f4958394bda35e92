#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: `start DIR` makes one in DIR (a new initdb,
# listening only on a Unix socket in DIR, no TCP port), `stop DIR` stops it and removes DIR.
# Run as root, the server runs as the postgres user, which PostgreSQL insists on.
set -euo pipefail
cmd=${1:?start or stop} dir=${2:?folder}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ]; then
  echo "pg_cluster: no PostgreSQL server installed (scripts/setup installs it)" >&2
  exit 1
fi
as_pg=()
[ "$(id -u)" -eq 0 ] && as_pg=(runuser -u postgres --)

stop() {
  if [ -f "$dir/data/postmaster.pid" ]; then
    "${as_pg[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case $cmd in
  start)
    stop  # whatever a run that was cut short left behind
    mkdir -m 0700 -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    # trust is safe here: the only way in is the socket in a folder only its owner can open.
    "${as_pg[@]}" "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C \
      --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    "${as_pg[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-k $dir -c listen_addresses= -c fsync=off -c max_connections=200" start >/dev/null ||
      { cat "$dir/server.log" >&2; exit 1; }
    ;;
  stop) stop ;;
  *) echo "pg_cluster: start or stop" >&2; exit 2 ;;
esac
