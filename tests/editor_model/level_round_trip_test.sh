#!/usr/bin/env bash
# korvana-level decompile then compile gives back every campaign level and sample map
# byte for byte, their title and hint included; info prints the metadata; a hint with
# line breaks and backslashes survives the text form.
set -u
tool="$1"; levels="$2"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
fail=0; count=0
round_trip() {  # $1: a map file
  local name; name="$(basename "$1" .lvx)"
  if ! "$tool" decompile "$1" > "$work/$name.txt"; then echo "FAIL: decompile $name"; fail=1; return; fi
  if ! "$tool" compile "$work/$name.txt" "$work/$name.again.lvx"; then echo "FAIL: compile $name"; fail=1; return; fi
  if ! cmp -s "$1" "$work/$name.again.lvx"; then echo "FAIL: $name differs after decompile and compile"; fail=1; fi
  if ! grep -q '^; name: .' "$work/$name.txt"; then echo "FAIL: $name: no title in its text form"; fail=1; fi
  if ! "$tool" info "$1" | grep -q '^title .'; then echo "FAIL: info $name prints no title"; fail=1; fi
  count=$((count + 1))
}
[ -f "$levels/levels.lev" ] || { echo "FAIL: no campaign in $levels (build korvana_content)"; exit 1; }
while read -r entry _; do
  "$tool" extract "$levels/levels.lev" "$entry" "$work/$entry.lvx" || { echo "FAIL: extract $entry"; fail=1; continue; }
  round_trip "$work/$entry.lvx"
done < <("$tool" list "$levels/levels.lev")
for sample in "$levels"/sample_*.lvx; do round_trip "$sample"; done
[ "$count" -ge 20 ] || { echo "FAIL: only $count maps were tried"; fail=1; }

# A hint over two lines with a backslash, and an author.
"$tool" extract "$levels/levels.lev" level1 "$work/one.lvx"
"$tool" decompile "$work/one.lvx" | sed -e 's/^; hint: .*/; hint: first line\\nsecond \\\\ line/' \
  -e '1i ; author: A. Designer' > "$work/edited.txt"
"$tool" compile "$work/edited.txt" "$work/edited.lvx" || { echo "FAIL: compile the edited map"; fail=1; }
info="$("$tool" info "$work/edited.lvx")"
grep -qx 'author A. Designer' <<<"$info" || { echo "FAIL: info shows no author: $info"; fail=1; }
grep -qx 'second \\ line' <<<"$info" || { echo "FAIL: the hint's second line is not kept: $info"; fail=1; }
"$tool" decompile "$work/edited.lvx" > "$work/edited.again.txt"
"$tool" compile "$work/edited.again.txt" "$work/edited.again.lvx"
cmp -s "$work/edited.lvx" "$work/edited.again.lvx" || { echo "FAIL: the edited map does not come back the same"; fail=1; }
echo "$count maps decompiled and compiled"
exit $fail
