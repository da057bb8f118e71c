#!/usr/bin/env bash
# korvana-level compile/decompile: a round trip gives the same bytes, and bad text
# maps are refused with the line and column while nothing is written.
set -u
tool="$1"; data="$2"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

"$tool" compile "$data/lane.txt" "$work/a.lvx"; check "compile" '[ $? -eq 0 ] && [ -s "$work/a.lvx" ]'
"$tool" decompile "$work/a.lvx" > "$work/a.txt"; check "decompile" '[ $? -eq 0 ]'
"$tool" compile "$work/a.txt" "$work/b.lvx"; check "recompile" '[ $? -eq 0 ]'
check "same bytes" 'cmp -s "$work/a.lvx" "$work/b.lvx"'
check "settings kept" 'head -2 "$work/a.txt" | tr "\n" " " | grep -qx "convicts 2 speed 1500 "'
check "rows kept" 'diff <(grep -v "^;" "$data/lane.txt" | tail -25) <(tail -25 "$work/a.txt") >/dev/null'

# Bad maps: message names line and column, the old output stays as it was.
cp "$work/a.lvx" "$work/keep.lvx"
while IFS='|' read -r name sedexpr where; do
  sed -e "$sedexpr" "$data/lane.txt" > "$work/bad.txt"
  err="$("$tool" compile "$work/bad.txt" "$work/keep.lvx" 2>&1 >/dev/null)"; rc=$?
  check "$name refused" '[ $rc -ne 0 ]'
  check "$name message ($err)" 'grep -q "$where" <<<"$err"'
  check "$name wrote nothing" 'cmp -s "$work/a.lvx" "$work/keep.lvx"'
done <<'CASES'
unknown character|6s/^#/x/|line 6, column 1
short row|7s/#$//|line 7, column 25
jail broken|28s/JJJJ\./JJJJ#/|line 28, column 13
convicts out of range|3s/2/12/|line 3, column 10
speed off the list|4s/1500/1600/|line 4, column 7
CASES

check "missing input" '! "$tool" compile "$work/none.txt" "$work/x.lvx" 2>/dev/null && [ ! -e "$work/x.lvx" ]'
printf 'not a map' > "$work/junk.lvx"
check "decompile junk" '! "$tool" decompile "$work/junk.lvx" >/dev/null 2>&1'
check "no temporaries" '[ "$(ls -A "$work" | grep -c "^\.")" -eq 0 ]'
exit $fail
