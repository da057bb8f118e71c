#!/usr/bin/env bash
# The web host under load: a fresh korvana-server on a free loopback port, then several
# clients for a bounded time with a mix of top-ten lists and score submissions; requests
# per second and the 99th percentile of the latency. First with a new connection per
# request, as the game makes them, then with kept-alive connections. The host must hold
# 1,000 requests per second without an error in the game's way of asking, and a reply on
# a kept-alive connection goes out at once: its median latency at most twice the new
# connection's (a reply held back for the client's delayed acknowledgement takes 40 ms).
# KORVANA_BENCH_SECONDS and KORVANA_BENCH_CLIENTS change the defaults (10 s, 8 clients).
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BIN="$ROOT/build/bin"
SECONDS_RUN="${KORVANA_BENCH_SECONDS:-10}"
CLIENTS="${KORVANA_BENCH_CLIENTS:-8}"
MIN_RATE=1000
for p in korvana-server webhost_load; do
  [ -x "$BIN/$p" ] || { echo "webhost: $BIN/$p is missing"; exit 1; }
done

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$BIN/korvana-server" --port 0 --db "$work/scores.db" --files "$work/files" >"$work/server.out" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.out")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "webhost: the server did not start: $(cat "$work/server.out")"; exit 1; }

status=0
out="$("$BIN/webhost_load" --port "$port" --clients "$CLIENTS" --seconds "$SECONDS_RUN" --put-percent 20)" || status=1
echo "$out"
rate="$(echo "$out" | sed -n 's/.*), \([0-9]*\) requests\/s.*/\1/p')"
if [ -z "$rate" ] || [ "$rate" -lt "$MIN_RATE" ]; then
  echo "webhost: below $MIN_RATE requests/s"
  status=1
fi
kept="$("$BIN/webhost_load" --port "$port" --clients "$CLIENTS" --seconds "$SECONDS_RUN" --put-percent 20 --keep-alive)" \
  || status=1
echo "$kept"
median() { sed -n 's/.*latency median \([0-9.]*\) ms.*/\1/p'; }
fresh_ms="$(echo "$out" | median)"
kept_ms="$(echo "$kept" | median)"
if [ -n "$fresh_ms" ] && [ -n "$kept_ms" ]; then
  awk -v k="$kept_ms" -v f="$fresh_ms" 'BEGIN {
    r = f > 0 ? k / f : 0
    printf "webhost: kept-alive median latency %.2f ms, %.2f x a new connection'"'"'s %.2f ms   goal: at most 2 x  %s\n",
           k, r, f, r <= 2 ? "met" : "NOT MET"
    exit r <= 2 ? 0 : 1 }' || status=1
else
  echo "webhost: kept-alive median latency: not measured   goal: at most 2 x  NOT MET"
  status=1
fi
exit $status
