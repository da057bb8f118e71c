#!/usr/bin/env bash
# Peak memory in play: the game's peak resident size while it plays the largest campaign
# map (started with --map in a window of 1024 x 768; a key takes the level card away, so
# the convicts walk, are shot and escape): read after 300 playing frames and then for
# PLAY_SECONDS more of play, against the peak
# of an empty SDL window with the game's GL context on the same display in the same run
# (build/bin/empty_gl_window). Goal: at most 40 MB above the empty window. A second line
# says where the difference lies: what both processes hold resident at that moment, the
# game's less the empty window's, split into the heap and other anonymous memory
# (textures, off-screen images, audio, shader variants), the driver's shader compiler
# (libLLVM code), the driver itself and the other libraries. Needs a display
# (scripts/bench provides one). KORVANA_GAME_DIR picks another game folder.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
GAME_DIR="${KORVANA_GAME_DIR:-$ROOT/build/game}"
exec python3 - "$GAME_DIR" "$ROOT/build/bin" <<'PY'
import os, shutil, signal, subprocess, sys, tempfile, threading, time

game_dir, bin_dir = sys.argv[1], sys.argv[2]
GOAL_MB = 40
PLAY_SECONDS = 8


def resident_by_part(smaps_text):
    """Resident kB of /proc/PID/smaps text, by part of the process."""
    parts, part = {}, None
    for line in smaps_text.splitlines():
        fields = line.split()
        if not fields:
            continue
        if "-" in fields[0] and ":" not in fields[0] and len(fields) >= 5:
            name = fields[5] if len(fields) > 5 else ""
            if name in ("", "[heap]", "[stack]") or name.startswith("[anon"):
                part = "heap and anonymous"
            elif "libLLVM" in name:
                part = "libLLVM"
            elif "_dri.so" in name:
                part = "GL driver"
            elif name.startswith("/SYSV") or name.startswith("SYSV"):
                part = "shared images"
            else:
                part = "other files"
        elif fields[0] == "Rss:" and part is not None:
            parts[part] = parts.get(part, 0) + int(fields[1])
    return parts

if shutil.which("xdotool") is None:
    print("memory: xdotool is missing (apt-get install xdotool, or run scripts/setup-deps)")
    sys.exit(1)
for path in (os.path.join(game_dir, "korvana"), os.path.join(bin_dir, "empty_gl_window"), os.path.join(bin_dir, "korvana-level")):
    if not os.path.isfile(path):
        print(f"memory: {path} is missing")
        sys.exit(1)

root = tempfile.mkdtemp(prefix="korvana_memory_")
empty_smaps = os.path.join(root, "empty.smaps")
empty = subprocess.run([os.path.join(bin_dir, "empty_gl_window"), "1024", "768", empty_smaps], capture_output=True,
                       text=True, timeout=120)
peaks = [line.split()[2] for line in empty.stdout.splitlines() if line.startswith("peak resident")]
if empty.returncode != 0 or not peaks:
    print(f"memory: the empty window failed: {empty.stdout}{empty.stderr}")
    shutil.rmtree(root, ignore_errors=True)
    sys.exit(1)
empty_kb = int(peaks[0])
try:
    with open(empty_smaps) as f:
        empty_parts = resident_by_part(f.read())
except OSError:
    empty_parts = None
play_parts = None

try:
    folder = os.path.join(root, "game")
    shutil.copytree(game_dir, folder,
                    ignore=lambda d, n: [x for x in n if d == game_dir and x in ("log.txt", "kv.cfg", "level", "records.txt", "replays", "unsent", "map_pictures", "published_maps.txt")])
    archive = os.path.join(folder, "levels", "levels.lev")
    listing = subprocess.run([os.path.join(bin_dir, "korvana-level"), "list", archive], capture_output=True, text=True)
    entries = [line.split() for line in listing.stdout.splitlines() if len(line.split()) == 2]
    if not entries:
        print("memory: no campaign maps in", archive)
        sys.exit(1)
    name = max(entries, key=lambda e: int(e[1]))[0]
    map_path = os.path.join(root, name + ".lvx")
    subprocess.run([os.path.join(bin_dir, "korvana-level"), "extract", archive, name, map_path], check=True,
                   capture_output=True)
    proc = subprocess.Popen([os.path.join(folder, "korvana"), "--window", "--map", map_path], cwd=folder,
                            env=dict(os.environ, KORVANA_TIMING="1"), stderr=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, text=True, start_new_session=True)
    timer = threading.Timer(120, lambda: os.killpg(proc.pid, signal.SIGKILL))
    timer.start()

    def start_level():
        # Any key takes the level card away once the window shows.
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(proc.pid)],
                               capture_output=True, text=True, timeout=60)
        for window in found.stdout.split()[:1]:
            subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True, timeout=10)
            subprocess.run(["xdotool", "key", "--window", window, "Return"], capture_output=True, timeout=10)

    keys = threading.Thread(target=start_level, daemon=True)
    keys.start()

    def peak_kb():
        with open(f"/proc/{proc.pid}/status") as status:
            for s in status:
                if s.startswith("VmHWM:"):
                    return int(s.split()[1])
        return None

    play_kb = None
    try:
        for line in proc.stderr:
            if line.startswith("timing: 300 playing frames"):
                end = time.monotonic() + PLAY_SECONDS
                while time.monotonic() < end and proc.poll() is None:
                    time.sleep(0.2)
                if proc.poll() is None:
                    play_kb = peak_kb()
                    with open(f"/proc/{proc.pid}/smaps") as f:
                        play_parts = resident_by_part(f.read())
                break
    finally:
        timer.cancel()
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
finally:
    shutil.rmtree(root, ignore_errors=True)

if play_kb is None:
    print("memory: the game reported no playing frames")
    sys.exit(1)
diff_mb = (play_kb - empty_kb) / 1024
print(f"memory: peak resident in play ({name}) {play_kb / 1024:.1f} MB, empty GL window {empty_kb / 1024:.1f} MB, "
      f"difference {diff_mb:.1f} MB   goal: at most {GOAL_MB} MB  {'met' if diff_mb <= GOAL_MB else 'NOT MET'}")
if play_parts and empty_parts:
    order = ["heap and anonymous", "libLLVM", "GL driver", "shared images", "other files"]
    shares = [f"{part} {(play_parts.get(part, 0) - empty_parts.get(part, 0)) / 1024:+.1f} MB" for part in order]
    print("memory: where the difference lies (resident at that moment, game less empty window): " + ", ".join(shares))
PY
