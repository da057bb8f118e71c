#!/usr/bin/env bash
# The web host across processes. Requests per second of 1, 2 and 4 hosts on one
# PostgreSQL database (8 clients, 20% puts, a new connection per request) beside one host
# on SQLite; games verified per second by 1, 2 and 4 verify-worker processes on
# PostgreSQL beside 1, 2 and 4 worker threads of one SQLite host. PostgreSQL is a
# throwaway cluster (scripts/pg-scratch). Every figure comes from this run; the ratios
# are against the first PostgreSQL row. On a machine of few cores all processes share
# them, so the gain of a process is bounded by the cores that are free.
# KORVANA_BENCH_SECONDS (default 5) and KORVANA_BENCH_JOBS (default 12) change the sizes.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BIN="$ROOT/build/bin"
SECONDS_RUN="${KORVANA_BENCH_SECONDS:-5}"
JOBS="${KORVANA_BENCH_JOBS:-12}"
ARCHIVE="$ROOT/build/game/levels/levels.lev"
SOURCES="$ROOT/content/levels/campaign"
for p in korvana-server webhost_load webhost_verify_load; do
  [ -x "$BIN/$p" ] || { echo "webhost_scaling: $BIN/$p is missing"; exit 1; }
done

work="$(mktemp -d)"
pids=()
stop_all() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  pids=()
}
cleanup() {
  stop_all
  bash "$ROOT/scripts/pg-scratch" stop "$work/pg"
  rm -rf "$work"
}
trap cleanup EXIT

KORVANA_TEST_POSTGRES="" bash "$ROOT/scripts/pg-scratch" start "$work/pg" || exit 1
base_uri="$(cat "$work/pg")"
# A new database of the cluster, named $1; its URI on standard output.
new_database() {
  psql -q "$base_uri" -c "CREATE DATABASE $1" >/dev/null || return 1
  echo "${base_uri/\/postgres\?//$1?}"
}

# Starts a host; its port goes to $port.
start_host() {
  local out="$work/host.$RANDOM.out"
  "$BIN/korvana-server" --port 0 --files "$work/files" "$@" >"$out" 2>&1 &
  pids+=($!)
  port=""
  for _ in $(seq 1 200); do
    port="$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out")"
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  echo "webhost_scaling: a host did not start: $(cat "$out")"
  return 1
}

rate_of() { sed -n 's/.*), \([0-9]*\) requests\/s.*/\1/p'; }
games_of() { sed -n 's/^verify: \([0-9.]*\) games\/s.*/\1/p'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "x%.2f", a / b; else print "-" }'; }

status=0
echo "webhost_scaling: requests/s, 8 clients, 20% puts, ${SECONDS_RUN} s each"
start_host --db "$work/scores.db" || exit 1
sqlite_rate="$("$BIN/webhost_load" --port "$port" --seconds "$SECONDS_RUN" | rate_of)" || status=1
stop_all
printf '  %-26s %8s requests/s\n' "1 host, SQLite" "${sqlite_rate:-?}"
first=""
for hosts in 1 2 4; do
  uri="$(new_database "load$hosts")" || exit 1
  ports=()
  for _ in $(seq 1 "$hosts"); do start_host --db "$uri" || exit 1; ports+=(--port "$port"); done
  out="$("$BIN/webhost_load" "${ports[@]}" --seconds "$SECONDS_RUN")" || status=1
  rate="$(echo "$out" | rate_of)"
  stop_all
  [ -z "$first" ] && first="$rate"
  printf '  %-26s %8s requests/s  %s\n' "$hosts host(s), PostgreSQL" "${rate:-?}" "$(ratio "${rate:-0}" "$first")"
done

echo "webhost_scaling: games verified per second, $JOBS games from as many addresses"
for workers in 1 2 4; do
  start_host --db "$work/verify$workers.db" --verify --campaign "$ARCHIVE" --trust-forwarded-for \
    --verify-workers "$workers" || exit 1
  out="$("$BIN/webhost_verify_load" --port "$port" --archive "$ARCHIVE" --sources "$SOURCES" --jobs "$JOBS")" || status=1
  [ "$workers" = 1 ] && echo "$out" | head -1 | sed 's/^/  /'
  stop_all
  printf '  %-40s %6s games/s\n' "SQLite, one host, $workers worker thread(s)" "$(echo "$out" | games_of)"
done
first=""
for workers in 1 2 4; do
  uri="$(new_database "verify$workers")" || exit 1
  start_host --db "$uri" --verify --campaign "$ARCHIVE" --trust-forwarded-for --verify-workers 0 || exit 1
  for _ in $(seq 1 "$workers"); do
    "$BIN/korvana-server" verify-worker --db "$uri" --campaign "$ARCHIVE" >>"$work/workers.out" 2>&1 &
    pids+=($!)
  done
  out="$("$BIN/webhost_verify_load" --port "$port" --archive "$ARCHIVE" --sources "$SOURCES" --jobs "$JOBS")" || status=1
  games="$(echo "$out" | games_of)"
  stop_all
  [ -z "$first" ] && first="$games"
  printf '  %-40s %6s games/s  %s\n' "PostgreSQL, $workers verify-worker process(es)" "${games:-?}" \
    "$(ratio "${games:-0}" "$first")"
done
echo "webhost_scaling: $(nproc) cores"
exit $status
