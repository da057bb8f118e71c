#!/usr/bin/env bash
# Plays the shipped levels with korvana-sim from the built game folder. Every campaign
# level and sample map must be won at hard difficulty by the built-in player and by its
# stored clicks (content/levels/<folder>/<name>.clicks), and every campaign level must be
# lost at normal difficulty when nobody clicks. The run with the stored clicks is recorded
# as a replay, which must play back to the same result. Every run must also exit 0.
set -u
sim="$1"; level="$2"; game="$3"; sources="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$game" || exit 1   # the simulator reads grafika/postava_smrt.dat from here
failed=0
expect() {
  local want="$1" what="$2"; shift 2
  local out rc
  out="$("$@" 2>&1)"; rc=$?
  out="$(echo "$out" | tail -1)"
  case "$rc $out" in
    "0 result $want"*) echo "ok   $what: $out" ;;
    *) echo "FAIL $what (want $want, exit $rc): $out"; failed=1 ;;
  esac
}
play() {
  local what="$1" map="$2" clicks="$3"
  expect won "$what autoplay" "$sim" "$map" --difficulty 3 --autoplay
  if [ -f "$clicks" ]; then
    expect won "$what clicks" "$sim" "$map" --difficulty 3 --clicks "$clicks" --record-replay "$work/run.kvr"
    expect won "$what replay" "$sim" --replay "$work/run.kvr"
  else
    echo "FAIL $what: no clicks file $clicks"; failed=1
  fi
}
n=0
for txt in "$sources"/campaign/*.txt; do
  n=$((n + 1))
  name="$(basename "$txt" .txt)"
  map="$work/level$n.lvx"
  "$level" extract levels/levels.lev "level$n" "$map" >/dev/null || { echo "FAIL cannot extract level$n"; failed=1; continue; }
  play "level$n ($name)" "$map" "$sources/campaign/$name.clicks"
  expect lost "level$n ($name) no clicks at normal" "$sim" "$map" --difficulty 2
done
samples=0
for txt in "$sources"/custom/*.txt; do
  name="$(basename "$txt" .txt)"
  samples=$((samples + 1))
  play "$name" "levels/$name.lvx" "$sources/custom/$name.clicks"
done
[ "$n" -ge 30 ] || { echo "FAIL only $n campaign levels"; failed=1; }
[ "$samples" -ge 8 ] || { echo "FAIL only $samples sample maps"; failed=1; }
exit $failed
