#!/usr/bin/env bash
# The verifying web host under the bounded mixed attack of tests/online/host_under_load_test.cpp
# (ranges past the end, chunked bodies that stop, uploads of the largest size): the slowest
# answer to the game's own requests, a top ten list and a score, while the attack goes on,
# beside the same requests on the quiet host measured in the same run. The test decides
# only that every request is answered and the memory returns; the figure is judged here.
# Goal: each answered within a second.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BIN="$ROOT/build/bin/test_online_load"
[ -x "$BIN" ] || { echo "host under load: $BIN is missing (cmake --build build --target test_online_load)"; exit 1; }

out="$("$BIN" --gtest_filter='HostUnderLoad.*' 2>&1)"
status=$?
line="$(echo "$out" | grep -E 'rounds under load: ' | tail -1)"
if [ "$status" -ne 0 ] || [ -z "$line" ]; then
  echo "$out" | tail -30
  echo "host under load: slowest answer under attack: not measured   goal: at most 1 s  NOT MET"
  exit 1
fi
echo "$line"
echo "$line" | awk '{
  match($0, /slowest list [0-9.]+ s, slowest put [0-9.]+ s; quiet: slowest list [0-9.]+ s, slowest put [0-9.]+ s/)
  split(substr($0, RSTART, RLENGTH), w, " ")
  list = w[3]; put = w[7]; qlist = w[12]; qput = w[16]
  worst = list > put ? list : put; quiet = qlist > qput ? qlist : qput
  ratio = quiet > 0 ? worst / quiet : 0
  printf "host under load: slowest answer under attack %.3f s (list %.3f s, put %.3f s), %.0f x the quiet host'"'"'s %.3f s   goal: at most 1 s  %s\n",
         worst, list, put, ratio, quiet, worst <= 1.0 ? "met" : "NOT MET"
  exit worst <= 1.0 ? 0 : 1
}'
