#!/usr/bin/env bash
# design.py, run afresh, writes exactly the text maps that are checked in.
set -u
python="$1"; sources="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$python" "$sources/design.py" --out "$out" || exit 1
failed=0
written=0
for f in "$out"/campaign/*.txt "$out"/custom/*.txt; do
  rel="${f#"$out"/}"
  written=$((written + 1))
  cmp -s "$f" "$sources/$rel" || { echo "FAIL $rel differs from what design.py writes"; failed=1; }
done
[ "$written" -gt 0 ] || { echo "FAIL design.py wrote nothing"; failed=1; }
exit $failed
