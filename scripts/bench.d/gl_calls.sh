#!/usr/bin/env bash
# GL calls per frame of the scene benchmark's three kinds of frame (empty, still playing,
# orbiting), counted in a trace of every GL call the program makes (apitrace). Needs a
# display (scripts/bench provides one).
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BENCH="$ROOT/build/bin/bench_scene"
FRAMES="${KORVANA_TRACE_FRAMES:-5}"
if ! command -v apitrace >/dev/null 2>&1; then
  echo "gl calls: apitrace is not installed (scripts/setup-deps installs it)"
  exit 1
fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
if ! apitrace trace --api gl --output "$tmp/frames.trace" "$BENCH" --trace-frames "$FRAMES" >"$tmp/trace.log" 2>&1; then
  echo "gl calls: tracing the benchmark failed"
  cat "$tmp/trace.log"
  exit 1
fi
apitrace dump --verbose --multiline=no --arg-names=no "$tmp/frames.trace" 2>/dev/null | python3 -c '
import re, statistics, sys
# The benchmark calls glIsList(0xBE0000 + k) before the frames of kind k.
kinds = {0xBE0001: "empty frame", 0xBE0002: "still playing frame", 0xBE0003: "orbiting playing frame"}
counts = {name: [] for name in kinds.values()}
kind, calls = None, 0
for line in sys.stdin:
    m = re.match(r"\d+ (gl\w+)\((\d*)", line)
    if not m:
        continue
    name, first = m.group(1), m.group(2)
    if name == "glIsList" and first and int(first) in kinds:
        kind, calls = kinds[int(first)], 0
    elif name.startswith("glX"):
        if name == "glXSwapBuffers" and kind:
            counts[kind].append(calls)
        calls = 0
    else:
        calls += 1
for name, c in counts.items():
    if not c:
        print(f"gl calls: no {name} in the trace")
        sys.exit(1)
    print(f"gl calls: {name:24s} median {statistics.median(c):7.0f}  (first {c[0]}, most {max(c)}; {len(c)} frames)")
'
