"""Play from the editor: gridwright opens a map named on its command line, F6 starts the
game in a window on that map from the game folder, and the game plays it.
Skipped (77) while the game takes no --map and --window."""
import os
import sys
import time

from editor_e2e import Editor, compile_map
from korvana_e2e import (GAME_DIR, SOURCE_DIR, GameFolder, check, difference, find_window, is_flat,
                         run_tests, screenshot, wait_change, wait_screen, wait_until, x, scaled)

GOOD_MAP = os.path.join(SOURCE_DIR, "tests", "editor", "data", "good.txt")


def game_takes_a_map():
    with open(os.path.join(GAME_DIR, "korvana"), "rb") as f:
        program = f.read()
    return b"--map" in program and b"--window" in program


def test_f6_plays_the_map_in_the_game():
    with GameFolder() as folder:
        path = compile_map(GOOD_MAP, os.path.join(folder.root, "good.lvx"))
        with Editor(folder, path) as editor:
            editor.wait_window("gridwright - good.lvx")
            editor_shot = wait_screen(os.path.join(folder.root, "editor.png"), lambda p: not is_flat(p),
                                      message="the editor's window")
            editor.key("F6")
            game_window = None
            deadline = time.monotonic() + scaled(30)
            while not game_window and time.monotonic() < deadline:
                game_window = find_window("Korvana")
                time.sleep(0.1)
            check(game_window, "no game window within 30 s of F6")
            pid = int(x("xdotool", "getwindowpid", game_window, check_rc=True).stdout.strip())
            try:
                # Started from the game folder, in a window, on a file holding the map.
                check(os.path.realpath(f"/proc/{pid}/cwd") == os.path.realpath(folder.path),
                      f"the game runs in {os.path.realpath(f'/proc/{pid}/cwd')}")
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    args = f.read().split(b"\0")[1:-1]
                check(args[:2] == [b"--window", b"--map"] and len(args) == 3, f"the game was started with {args}")
                with open(args[2], "rb") as f, open(path, "rb") as g:
                    check(f.read() == g.read(), "the file the game plays is not the editor's map")
                # It plays: the game's picture replaces the editor's, then the banner goes and
                # convicts walk, so the picture changes.
                first = wait_change(editor_shot, os.path.join(folder.root, "play_a.png"), 0.3,
                                    message="the game's picture in place of the editor's")
                check(not is_flat(first), "the game shows one flat colour")
                # The level's card goes with a key.
                x("xdotool", "windowfocus", game_window, timeout=5)
                x("xdotool", "key", "Return", check_rc=True)
                shots = [first]

                def moved():
                    shots.append(screenshot(os.path.join(folder.root, f"play_{len(shots)}.png")))
                    return difference(shots[-2], shots[-1]) > 0.001

                wait_until(moved, 30, step=0.5, message="a moving playing frame")
                log = open(folder.file("log.txt"), "rb").read()
                check(b"ERROR" not in log, f"the game's log has errors: {log[-400:]!r}")
                # The pause menu's End run (ESC, then its fourth item) ends a run started on a map.
                x("xdotool", "windowfocus", game_window, timeout=5)
                x("xdotool", "key", "Escape", "Down", "Down", "Down", "Return", check_rc=True)
                wait_until(lambda: not os.path.exists(f"/proc/{pid}"), 15, message="the game's end after End run")
            finally:
                if os.path.exists(f"/proc/{pid}"):
                    os.kill(pid, 9)


if __name__ == "__main__":
    if not game_takes_a_map():
        print("SKIP: the game takes no --map and --window yet")
        sys.exit(77)
    run_tests([test_f6_plays_the_map_in_the_game])
