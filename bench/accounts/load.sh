#!/usr/bin/env bash
# Load run for zatra-accounts: GET and PUT /api/profile with a valid token, the
# service pinned to one core, wrk on other cores, all on loopback; on SQLite, then on a
# throw-away PostgreSQL cluster (pinned to cores of its own) side by side.
# Usage: bench/accounts/load.sh [path/to/zatra-accounts] [seconds] [sqlite|postgres|both]
# Prints requests/s and p99 latency for each. Not a test: figures for the issue note.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
exe="${1:-$here/../../build-accounts/src/accounts/zatra-accounts}"
seconds="${2:-10}"
backends="${3:-both}"
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is missing" >&2; exit 1; }
[ -x "$exe" ] || { echo "no executable at $exe" >&2; exit 1; }

work="$(mktemp -d)"
port=$((20000 + RANDOM % 20000))
internal=$((port + 1))
stop_service() {
  if [ -n "${svc:-}" ]; then kill -TERM "$svc" 2>/dev/null || true; wait "$svc" 2>/dev/null || true; fi
  svc=""
}
cleanup() {
  stop_service
  [ -f "$work/pg.state" ] && "$here/../../tests/accounts/postgres_cluster.sh" stop "$work/pg.state"
  rm -rf "$work"
}
trap cleanup EXIT

export PROFILE_FILE="$here/profile.json"
wrk_cpus="1-$(( $(nproc) > 4 ? 4 : $(nproc) - 1 ))"
[ "$(nproc)" -ge 2 ] || wrk_cpus=0

start_service() {
  taskset -c 0 "$exe" "$@" --listen "127.0.0.1:$port" --internal-port "$internal" \
    2>"$work/service.log" &
  svc=$!
  for _ in $(seq 100); do
    curl -fs "http://127.0.0.1:$port/api/version" >/dev/null 2>&1 && break
    sleep 0.05
  done

  base="http://127.0.0.1:$port"
  user="bench$RANDOM"
  reply="$(curl -fs -X POST "$base/api/register" -H 'Content-Type: application/json' \
    -d "{\"username\":\"$user\",\"password\":\"bench-password-$RANDOM\"}")"
  TOKEN="$(printf '%s' "$reply" | sed -n 's/.*"token":"\([0-9a-f]\{64\}\)".*/\1/p')"
  [ -n "$TOKEN" ] || { echo "registration failed: $reply" >&2; exit 1; }
  export TOKEN
  curl -fs -X PUT "$base/api/profile" -H "Authorization: Bearer $TOKEN" -H 'Content-Type: application/json' \
    --data-binary "@$PROFILE_FILE" >/dev/null

  # CPU seconds the service used so far (user + system), in clock ticks.
  service_ticks() { awk '{print $14 + $15}' "/proc/$svc/stat"; }
  ticks_per_second="$(getconf CLK_TCK)"

  run() {
    local name="$1"; shift
    local out before after
    before="$(service_ticks)"
    out="$(taskset -c "$wrk_cpus" wrk -t2 -c16 -d"${seconds}s" --latency "$@")"
    after="$(service_ticks)"
    local rps p99 errors count per_request
    rps="$(printf '%s\n' "$out" | awk '/Requests\/sec/ {print $2}')"
    p99="$(printf '%s\n' "$out" | awk '$1 == "99%" {print $2}')"
    count="$(printf '%s\n' "$out" | awk '/requests in/ {print $1}')"
    errors="$(printf '%s\n' "$out" | grep -E 'Non-2xx|Socket errors' || true)"
    # CPU per request is steadier than requests/s on a machine that is busy with other work.
    per_request="$(awk -v t="$((after - before))" -v hz="$ticks_per_second" -v n="$count" \
      'BEGIN { if (n > 0) printf "%.0f", t * 1e6 / hz / n; else print "?" }')"
    printf '%-18s %10s req/s   p99 %-8s  service CPU %s us/request\n' "$name" "$rps" "$p99" "$per_request"
    [ -z "$errors" ] || printf '  %s\n' "$errors"
}

}

echo "zatra-accounts on one core (taskset -c 0), wrk -t2 -c16 on cores $wrk_cpus for ${seconds}s, profile $(wc -c <"$PROFILE_FILE") bytes"
if [ "$backends" != postgres ]; then
  start_service --db "$work/bench.db"
  echo "SQLite:"
  run "GET /api/profile" -H "Authorization: Bearer $TOKEN" "$base/api/profile"
  run "PUT /api/profile" -s "$here/put_profile.lua" "$base/api/profile"
  stop_service
fi
if [ "$backends" != sqlite ]; then
  "$here/../../tests/accounts/postgres_cluster.sh" start "$work/pg.state"
  url="$(cat "$work/pg.state")"
  case "$url" in postgresql://*) ;; *) echo "PostgreSQL: $url" >&2; exit 1 ;; esac
  pg_cpus="$(( $(nproc) > 9 ? 5 : 0 ))-$(( $(nproc) > 9 ? 8 : 0 ))"
  # The server and the backends it forks from now on run on cores of their own.
  for pid in $(pgrep -f "postgres -D $(cat "$work/pg.state.dir")/data" || true); do taskset -pc "$pg_cpus" "$pid" >/dev/null; done
  start_service --db "$url" --db-password-file "$work/pg.state.password"
  echo "PostgreSQL 15 (server on cores $pg_cpus):"
  run "GET /api/profile" -H "Authorization: Bearer $TOKEN" "$base/api/profile"
  run "PUT /api/profile" -s "$here/put_profile.lua" "$base/api/profile"
  if [ "$(nproc)" -ge 10 ]; then
    # A second instance on core 1, on the same database; each gets its own wrk.
    taskset -c 1 "$exe" --db "$url" --db-password-file "$work/pg.state.password" --listen "127.0.0.1:$((port + 2))" \
      --internal-port "$((port + 3))" 2>>"$work/service.log" &
    second=$!
    sleep 1
    for what in "GET /api/profile" "PUT /api/profile"; do
      args=(-H "Authorization: Bearer $TOKEN")
      [ "$what" = "PUT /api/profile" ] && args=(-s "$here/put_profile.lua")
      taskset -c 2-3 wrk -t2 -c16 -d"${seconds}s" --latency "${args[@]}" "$base/api/profile" >"$work/w1" &
      w1=$!
      taskset -c 4,9 wrk -t2 -c16 -d"${seconds}s" --latency "${args[@]}" "http://127.0.0.1:$((port + 2))/api/profile" >"$work/w2"
      wait "$w1"
      awk -v what="$what" '/Requests\/sec/ {sum += $2} $1 == "99%" {p = p " " $2}
        END {printf "%-18s %10.2f req/s   p99%s  (two instances, cores 0 and 1; wrk on 2-3 and 4,9)\n", what, sum, p}' \
        "$work/w1" "$work/w2"
    done
    kill -TERM "$second"; wait "$second" 2>/dev/null || true
  fi
  stop_service
fi
