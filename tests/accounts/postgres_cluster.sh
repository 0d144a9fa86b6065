#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the account service's second test pass.
#   postgres_cluster.sh start STATE   initdb in a new temporary folder as an unprivileged
#                                     user, a free loopback port, a random password; writes
#                                     the address to STATE (and the password to STATE.password),
#                                     or "unavailable: WHY" when no cluster can start
#   postgres_cluster.sh stop STATE    stops that cluster and removes its folder
set -u
cmd="${1:-}"
state="${2:-}"
[ -n "$cmd" ] && [ -n "$state" ] || { echo "usage: $0 start|stop STATE" >&2; exit 2; }
bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"

as_owner=()
if [ "$(id -u)" -eq 0 ]; then as_owner=(runuser -u nobody --); fi

stop() {
  [ -f "$state.dir" ] || return 0
  local dir
  dir="$(cat "$state.dir")"
  case "$dir" in /tmp/zatra-pg-*) ;; *) echo "postgres cluster: refusing to remove '$dir'" >&2; return 1 ;; esac
  if [ -d "$dir/data" ]; then "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1; fi
  rm -rf "$dir"
  rm -f "$state" "$state.password" "$state.dir"
}

unavailable() {
  echo "unavailable: $*" >"$state"
  echo "postgres cluster: $* (the PostgreSQL tests will skip)" >&2
  stop_keep_state
  exit 0
}
stop_keep_state() {
  if [ -n "${dir:-}" ]; then
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
    rm -rf "$dir"
  fi
}

case "$cmd" in
  stop) stop; exit 0 ;;
  start) ;;
  *) echo "usage: $0 start|stop STATE" >&2; exit 2 ;;
esac

stop
[ -n "$bin" ] && [ -x "$bin/initdb" ] || unavailable "no PostgreSQL server is installed (Debian: postgresql-15)"
dir="$(mktemp -d /tmp/zatra-pg-XXXXXX)"
echo "$dir" >"$state.dir"
chmod 700 "$dir"
if [ "$(id -u)" -eq 0 ]; then chown nobody:nogroup "$dir" || unavailable "cannot hand $dir to nobody"; fi
password="$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')"
( umask 077; printf '%s\n' "$password" >"$dir/pwfile" )
[ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$dir/pwfile"
if ! "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U zatra --pwfile="$dir/pwfile" -A scram-sha-256 \
    -E UTF8 --locale=C.UTF-8 --no-sync >"$dir/initdb.log" 2>&1; then
  unavailable "initdb failed: $(tail -n 1 "$dir/initdb.log")"
fi
rm -f "$dir/pwfile"
started=""
for _ in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  if "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300 -c shared_buffers=64MB" \
      start >/dev/null 2>&1; then
    started=1
    break
  fi
done
[ -n "$started" ] || unavailable "the server did not start: $(tail -n 1 "$dir/server.log" 2>/dev/null)"
( umask 077; printf '%s' "$password" >"$state.password" )
echo "postgresql://zatra@127.0.0.1:$port/postgres" >"$state"
echo "postgres cluster: running on 127.0.0.1:$port in $dir" >&2
