#!/usr/bin/env bash
# The verifying web host under the heaviest load one address makes with the game's own
# requests: a fresh korvana-server --verify (SQLite, --trust-forwarded-for) on a free
# loopback port, a 16 MiB game listed, then 30 uploads of such games from one address and
# 16 clients on its /watch and /runs pages while a player lists and puts
# (tests/online/webhost_attack_load.cpp). Goals: the player's slowest list and put within
# 10 x their unloaded medians of the same run, the host's peak memory under 200 MB, the
# store's file within 10% of its size before once the queue has drained.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BIN="$ROOT/build/bin"
ARCHIVE="$ROOT/build/game/levels/levels.lev"
for p in korvana-server webhost_attack_load; do
  [ -x "$BIN/$p" ] || { echo "webhost_attack: $BIN/$p is missing"; exit 1; }
done
[ -f "$ARCHIVE" ] || { echo "webhost_attack: no campaign archive at $ARCHIVE (build the content)"; exit 1; }

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$BIN/korvana-server" --port 0 --db "$work/scores.db" --files "$work/files" --web "$work/web" --verify \
  --campaign "$ARCHIVE" --trust-forwarded-for >"$work/server.out" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 1 300); do
  port="$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.out")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "webhost_attack: the server did not start: $(cat "$work/server.out")"; exit 1; }

"$BIN/webhost_attack_load" --port "$port" --pid "$server_pid" --db "$work/scores.db" --archive "$ARCHIVE" \
  --sources "$ROOT/content/levels/campaign"
