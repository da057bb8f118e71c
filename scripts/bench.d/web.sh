#!/usr/bin/env bash
# The browser build: module size and the time to play the hardest level's replay in
# headless Chromium against korvana-sim (tests/web/bench_web.mjs).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
B="$ROOT/build"
KORVANA_SIM="$B/bin/korvana-sim" KORVANA_LEVEL="$B/bin/korvana-level" KORVANA_DOCTOR="$B/bin/doctor_replay" \
KORVANA_SERVER="$B/bin/korvana-server" KORVANA_WEB_DIR="$B/web" KORVANA_LEVELS="$ROOT/content/levels" \
KORVANA_CAMPAIGN="$B/game/levels/levels.lev" node "$ROOT/tests/web/bench_web.mjs"
