#!/usr/bin/env bash
# Plays every campaign level and sample map with korvana-sim at hard difficulty:
# once with the built-in player, and each campaign level once more with its stored
# clicks (content/levels/campaign/<name>.clicks), recording that run as a replay which
# must then play back to the same result. Every run must end "result won" and exit 0.
set -u
sim="$1"; level="$2"; game="$3"; sources="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$game" || exit 1   # the simulator reads grafika/postava_smrt.dat from here
failed=0
check() {
  local what="$1"; shift
  local out rc
  out="$("$@" 2>&1)"; rc=$?
  out="$(echo "$out" | tail -1)"
  case "$rc $out" in
    "0 result won"*) echo "ok   $what: $out" ;;
    *) echo "FAIL $what (exit $rc): $out"; failed=1 ;;
  esac
}
n=0
for txt in "$sources"/campaign/*.txt; do
  n=$((n + 1))
  name="$(basename "$txt" .txt)"
  map="$work/level$n.lvx"
  "$level" extract levels/levels.lev "level$n" "$map" >/dev/null || { echo "FAIL cannot extract level$n"; failed=1; continue; }
  check "level$n ($name) autoplay" "$sim" "$map" --difficulty 3 --autoplay
  clicks="$sources/campaign/$name.clicks"
  if [ -f "$clicks" ]; then
    check "level$n ($name) clicks" "$sim" "$map" --difficulty 3 --clicks "$clicks" --record-replay "$work/level$n.kvr"
    check "level$n ($name) replay" "$sim" --replay "$work/level$n.kvr"
  else
    echo "FAIL level$n ($name): no clicks file"; failed=1
  fi
done
for map in levels/*.lvx; do
  check "$(basename "$map") autoplay" "$sim" "$map" --difficulty 3 --autoplay
done
exit $failed
