#!/usr/bin/env bash
# Start-up and menu speed of the game: time from start to the first logo frame (with the
# game's own profile of the steps before and after it) and the time of a frame of every
# menu screen, as medians of several runs on a copy of the game folder (a first start:
# no options file), beside the same figures of an empty window with the game's GL context
# run in turn with them (build/bin/empty_gl_window): goals 200 ms to the first logo frame,
# a menu frame at most 3 x the empty frame. Needs a display (scripts/bench provides one).
# KORVANA_GAME_DIR picks another game folder.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
GAME_DIR="${KORVANA_GAME_DIR:-$ROOT/build/game}"
RUNS="${KORVANA_BENCH_RUNS:-5}"
exec python3 - "$GAME_DIR" "$RUNS" "$ROOT/build/bin/empty_gl_window" <<'PY'
import contextlib, os, shutil, signal, statistics, subprocess, sys, tempfile, time

game_dir, runs, empty_window = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if not os.path.isfile(empty_window):
    print(f"startup: {empty_window} is missing")
    sys.exit(1)
if not os.path.isfile(os.path.join(game_dir, "korvana")):
    print(f"startup: no game in {game_dir}")
    sys.exit(1)


# The player's files a game run in the build's folder leaves there: a first start has none.
PLAYER_FILES = ("log.txt", "kv.cfg", "level", "records.txt", "replays", "unsent", "map_pictures", "published_maps.txt")


@contextlib.contextmanager
def first_start(args, timing):
    """The game started as a first start (a copy of the game folder without the player's
    files), with KORVANA_TIMING set; yields the process and the time it was started, then
    ends it and removes the copy."""
    root = tempfile.mkdtemp(prefix="korvana_bench_")
    try:
        folder = os.path.join(root, "game")
        shutil.copytree(game_dir, folder, ignore=lambda d, n: [x for x in n if d == game_dir and x in PLAYER_FILES])
        started = time.monotonic()
        proc = subprocess.Popen([os.path.join(folder, "korvana"), *args], cwd=folder,
                                env=dict(os.environ, KORVANA_TIMING=timing), stderr=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, text=True, start_new_session=True)
        try:
            yield proc, started
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=20)
        finally:
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
    finally:
        shutil.rmtree(root, ignore_errors=True)

in_process, from_exec = [], []
empty_start, empty_frame = [], []
menus = {}        # screen -> medians, one a run
steps = {}        # start-up step -> times, one a run
step_order = []
logo_step = None  # the last step before the first logo frame
for run in range(runs):
    started = time.monotonic()
    proc = subprocess.Popen([empty_window, "1024", "768"], stderr=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    for line in proc.stderr:
        if line.startswith("first frame"):
            empty_start.append((time.monotonic() - started) * 1000)
            break
    out, _ = proc.communicate(timeout=60)
    empty_frame += [float(l.split()[2]) for l in out.splitlines() if l.startswith("frame median")]
    with first_start([], "menus") as (proc, started):
        for line in proc.stderr:
            if line.startswith("timing: start-up step"):
                parts = line.split(None, 5)
                name = parts[5].strip()
                if name not in steps:
                    steps[name] = []
                    step_order.append(name)
                steps[name].append(float(parts[3]))
            elif line.startswith("timing: first logo frame"):
                from_exec.append((time.monotonic() - started) * 1000)
                in_process.append(float(line.split()[4]))
                if logo_step is None and step_order:
                    logo_step = step_order[-1]
                # Leave the logo at once so the menu frames are measured.
                subprocess.run(["xdotool", "key", "Escape"], capture_output=True)
            elif line.startswith("timing: menu frame median"):
                parts = line.split(None, 6)
                menus.setdefault(parts[6].strip(), []).append(float(parts[4]))
            elif line.startswith("timing: every menu screen measured"):
                break

# The same first start in a window, as the empty window opens: a full screen waits in SDL
# for a window manager, which a bare X server (Xvfb) never answers.
windowed = []
for run in range(runs):
    with first_start(["--window"], "1") as (proc, started):
        for line in proc.stderr:
            if line.startswith("timing: first logo frame"):
                windowed.append((time.monotonic() - started) * 1000)
                break

if not in_process or not menus or not empty_start or not empty_frame:
    print("startup: the game reported no timing")
    sys.exit(1)
start, empty = statistics.median(from_exec), statistics.median(empty_start)
print(f"startup: empty GL window: first frame {empty:.1f} ms from exec, "
      f"frame {statistics.median(empty_frame):.3f} ms (medians of {len(empty_start)} runs)")
if windowed:
    w = statistics.median(windowed)
    print(f"startup: first logo frame in a window (--window), median of {len(windowed)} runs: {w:.1f} ms from exec "
          f"({w - empty:+.1f} ms beside the empty window's first frame)")
print(f"startup: first logo frame {start:.1f} ms from exec, full screen as a first start "
      f"({statistics.median(in_process):.1f} ms in the process; empty GL window's first frame {empty:.1f} ms, "
      f"{start - empty:+.1f} ms; medians of {len(in_process)} runs)"
      f"   goal: at most 200 ms  {'met' if start <= 200 else 'NOT MET'}")
before = step_order[:step_order.index(logo_step) + 1] if logo_step in step_order else step_order
print("startup: profile up to the first logo frame (medians, ms): " +
      ", ".join(f"{n} {statistics.median(steps[n]):.1f}" for n in before))
after = [n for n in step_order if n not in before]
if after:
    print("startup: loaded behind the logo (medians, ms): " +
          ", ".join(f"{n} {statistics.median(steps[n]):.1f}" for n in after))
frame = statistics.median(empty_frame)
for screen, values in menus.items():
    ratio = statistics.median(values) / frame
    print(f"startup: menu frame, {screen}: {statistics.median(values):.3f} ms, {ratio:.1f} x the empty frame"
          f"   goal: at most 3 x  {'met' if ratio <= 3 else 'NOT MET'}")
PY
