#!/usr/bin/env bash
# Login and profile figures with 100 accounts and with 100,000 (seeded straight into the
# database, not through the API), on SQLite and on a throw-away PostgreSQL cluster; the
# service pinned to one core. Login is meant to be slow: Argon2id dominates it by design.
# Usage: bench/accounts/many_accounts.sh [path/to/zatra-accounts] [seconds]
# Not a test: figures for the issue note.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
exe="${1:-$here/../../build-accounts/src/accounts/zatra-accounts}"
seconds="${2:-5}"
for tool in wrk curl sqlite3 psql; do command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }; done
[ -x "$exe" ] || { echo "no executable at $exe" >&2; exit 1; }
cluster="$here/../../tests/accounts/postgres_cluster.sh"

work="$(mktemp -d)"
port=$((20000 + RANDOM % 20000))
base="http://127.0.0.1:$port"
svc=""
stop_service() {
  if [ -n "$svc" ]; then kill -TERM "$svc" 2>/dev/null || true; wait "$svc" 2>/dev/null || true; fi
  svc=""
}
cleanup() {
  stop_service
  [ -f "$work/pg.state" ] && "$cluster" stop "$work/pg.state"
  rm -rf "$work"
}
trap cleanup EXIT

start_service() {
  taskset -c 0 "$exe" "$@" --listen "127.0.0.1:$port" --internal-port "$((port + 1))" 2>>"$work/service.log" &
  svc=$!
  for _ in $(seq 100); do
    curl -fs "$base/api/version" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "the service did not start" >&2
  exit 1
}

measure() {
  local label="$1" token="$2" out
  out="$(taskset -c 1-4 wrk -t2 -c4 -d"${seconds}s" --latency -s "$here/login.lua" "$base/api/login")"
  printf '  %-16s login %7s req/s p50 %-8s p99 %-8s' "$label" \
    "$(awk '/Requests\/sec/ {print $2}' <<<"$out")" "$(awk '$1 == "50%" {print $2}' <<<"$out")" \
    "$(awk '$1 == "99%" {print $2}' <<<"$out")"
  out="$(taskset -c 1-4 wrk -t2 -c16 -d"${seconds}s" --latency -H "Authorization: Bearer $token" "$base/api/profile")"
  printf '   GET profile %8s req/s p50 %-8s p99 %s\n' "$(awk '/Requests\/sec/ {print $2}' <<<"$out")" \
    "$(awk '$1 == "50%" {print $2}' <<<"$out")" "$(awk '$1 == "99%" {print $2}' <<<"$out")"
}

# $1: a command running SQL on the database; the seeded rows reuse the probe's real hash.
run_backend() {
  local name="$1" sql="$2"; shift 2
  start_service "$@"
  local reply token hash
  reply="$(curl -fs -X POST "$base/api/register" -H 'Content-Type: application/json' \
    -d '{"username":"probe","password":"probe-password"}')"
  token="$(sed -n 's/.*"token":"\([0-9a-f]\{64\}\)".*/\1/p' <<<"$reply")"
  curl -fs -X PUT "$base/api/profile" -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
    --data-binary "@$here/profile.json" >/dev/null
  hash="$($sql "SELECT password_hash FROM accounts WHERE name_key='probe'")"
  echo "$name:"
  $sql "INSERT INTO accounts(name, name_key, password_hash, created_at) SELECT 'seed' || i, 'seed' || i, '$hash', 0 FROM ($(series 1 99)) AS s" >/dev/null
  measure "100 accounts" "$token"
  $sql "INSERT INTO accounts(name, name_key, password_hash, created_at) SELECT 'seed' || i, 'seed' || i, '$hash', 0 FROM ($(series 100 99999)) AS s" >/dev/null
  echo "  accounts now: $($sql "SELECT count(*) FROM accounts")"
  measure "100,000" "$token"
  stop_service
}

sqlite_sql() { sqlite3 -batch -noheader "$work/bench.db" "$1"; }
pg_sql() { PGPASSWORD="$(cat "$work/pg.state.password")" psql -qAtX "$(cat "$work/pg.state")" -c "$1"; }

series() {
  if [ "$backend" = sqlite ]; then
    echo "WITH RECURSIVE n(i) AS (SELECT $1 UNION ALL SELECT i + 1 FROM n WHERE i < $2) SELECT i FROM n"
  else
    echo "SELECT generate_series($1, $2) AS i"
  fi
}

echo "zatra-accounts on core 0, wrk on cores 1-4 for ${seconds}s each (login: 4 connections, profile: 16)"
backend=sqlite run_backend SQLite sqlite_sql --db "$work/bench.db"
"$cluster" start "$work/pg.state"
url="$(cat "$work/pg.state")"
case "$url" in postgresql://*) ;; *) echo "PostgreSQL: $url" >&2; exit 1 ;; esac
for pid in $(pgrep -f "postgres -D $(cat "$work/pg.state.dir")/data" || true); do taskset -pc 5-8 "$pid" >/dev/null; done
backend=postgres run_backend "PostgreSQL 15 (server on cores 5-8)" pg_sql --db "$url" --db-password-file "$work/pg.state.password"
