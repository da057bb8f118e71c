#!/usr/bin/env bash
# A map compiled by the editor's writer, read by the game's map reader and played
# headless: four convicts, two cars, one left-right arrow at the fork.
set -u
level="$1"; sim="$2"; text="$3"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
"$level" compile "$text" lane.lvx || { echo "FAIL: compile"; exit 1; }
fail=0
won="$("$sim" lane.lvx --difficulty 3 --seed 7 --autoplay | tail -1)"
case "$won" in
  "result won "*" released 4 escaped 4 dead 0 target 4 "*) ;;
  *) echo "FAIL: autoplay: $won"; fail=1 ;;
esac
lost="$("$sim" lane.lvx --difficulty 3 --seed 7 | tail -1)"
case "$lost" in
  "result lost "*) ;;
  *) echo "FAIL: untouched arrow: $lost"; fail=1 ;;
esac
exit $fail
