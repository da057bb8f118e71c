#!/usr/bin/env bash
# Start-up and menu speed of the game: time from start to the first logo frame and
# the time of one menu frame, as medians of several runs on a copy of the game folder.
# Needs a display (scripts/bench provides one). KORVANA_GAME_DIR picks another game folder.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
GAME_DIR="${KORVANA_GAME_DIR:-$ROOT/build/game}"
RUNS="${KORVANA_BENCH_RUNS:-5}"
exec python3 - "$GAME_DIR" "$RUNS" <<'PY'
import os, shutil, signal, statistics, subprocess, sys, tempfile, time

game_dir, runs = sys.argv[1], int(sys.argv[2])
if not os.path.isfile(os.path.join(game_dir, "korvana")):
    print(f"startup: no game in {game_dir}")
    sys.exit(1)

in_process, from_exec, menu = [], [], []
for run in range(runs):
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
PY
