#!/usr/bin/env bash
# Start-up and menu speed of the game: time from start to the first logo frame and
# the time of one menu frame, as medians of several runs on a copy of the game folder,
# beside the same figures of an empty window with the game's GL context run in turn with
# them (build/bin/empty_gl_window): goals 200 ms to the first logo frame, a menu frame at
# most 3 x the empty frame. Needs a display (scripts/bench provides one).
# KORVANA_GAME_DIR picks another game folder.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
GAME_DIR="${KORVANA_GAME_DIR:-$ROOT/build/game}"
RUNS="${KORVANA_BENCH_RUNS:-5}"
exec python3 - "$GAME_DIR" "$RUNS" "$ROOT/build/bin/empty_gl_window" <<'PY'
import os, shutil, signal, statistics, subprocess, sys, tempfile, time

game_dir, runs, empty_window = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if not os.path.isfile(empty_window):
    print(f"startup: {empty_window} is missing")
    sys.exit(1)
if not os.path.isfile(os.path.join(game_dir, "korvana")):
    print(f"startup: no game in {game_dir}")
    sys.exit(1)

in_process, from_exec, menu = [], [], []
empty_start, empty_frame = [], []
for run in range(runs):
    started = time.monotonic()
    proc = subprocess.Popen([empty_window, "1024", "768"], stderr=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    for line in proc.stderr:
        if line.startswith("first frame"):
            empty_start.append((time.monotonic() - started) * 1000)
            break
    out, _ = proc.communicate(timeout=60)
    empty_frame += [float(l.split()[2]) for l in out.splitlines() if l.startswith("frame median")]
    root = tempfile.mkdtemp(prefix="korvana_bench_")
    try:
        folder = os.path.join(root, "game")
        shutil.copytree(game_dir, folder,
                        ignore=lambda d, n: [x for x in n if d == game_dir and x in ("log.txt", "kv.cfg", "level")])
        env = dict(os.environ, KORVANA_TIMING="1")
        started = time.monotonic()
        proc = subprocess.Popen([os.path.join(folder, "korvana")], cwd=folder, env=env,
                                stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True,
                                start_new_session=True)
        try:
            for line in proc.stderr:
                if line.startswith("timing: first logo frame"):
                    from_exec.append((time.monotonic() - started) * 1000)
                    in_process.append(float(line.split()[4]))
                    # Leave the logo at once so the menu frames are measured.
                    subprocess.run(["xdotool", "key", "Escape"], capture_output=True)
                elif line.startswith("timing: menu frame median"):
                    menu.append(float(line.split()[4]))
                    subprocess.run(["xdotool", "key", "Escape"], capture_output=True)
                    break
            proc.wait(timeout=20)
        finally:
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
    finally:
        shutil.rmtree(root, ignore_errors=True)

if not in_process or not menu:
    print("startup: the game reported no timing")
    sys.exit(1)
print(f"startup: first logo frame, median of {len(in_process)} runs: {statistics.median(in_process):.1f} ms "
      f"in the process, {statistics.median(from_exec):.1f} ms from exec")
print(f"startup: menu frame, median of {len(menu)} runs (each the median of 200 frames): "
      f"{statistics.median(menu):.3f} ms")
if empty_start and empty_frame:
    start, frame = statistics.median(from_exec), statistics.median(menu)
    print(f"startup: empty GL window: first frame {statistics.median(empty_start):.1f} ms from exec, "
          f"frame {statistics.median(empty_frame):.3f} ms")
    print(f"startup: first logo frame {start:.1f} ms from exec   goal: at most 200 ms  "
          f"{'met' if start <= 200 else 'NOT MET'}")
    ratio = frame / statistics.median(empty_frame)
    print(f"startup: menu frame {ratio:.1f} x the empty frame   goal: at most 3 x  {'met' if ratio <= 3 else 'NOT MET'}")
PY
