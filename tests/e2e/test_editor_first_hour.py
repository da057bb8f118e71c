"""A designer's first hour in gridwright, with real input (xdotool) under the X display:
still clicks place every kind of brush picked by its key or in the palette, a fast drag
leaves no gap, Ctrl+Z takes back a click, Ctrl+Shift+S with a plain name writes a
".lvx" file, and Watch solution opens the game's replay viewer on the built-in player's
winning run. What was painted is read back from the saved file."""
import os
import subprocess
import time
import zlib

from editor_e2e import Editor, compile_map, window_origin
from korvana_e2e import (SOURCE_DIR, Failure, GameFolder, check, find_window, is_flat, run_tests, screenshot,
                         wait_screen, wait_until, x, scaled)

GOOD_MAP = os.path.join(SOURCE_DIR, "tests", "editor", "data", "good.txt")
WALL, FLOOR = 11, 0


def grid_top(png, left, top):
    """The screen row of the grid's origin: the first brownish (wall) pixel of the first
    cell column, 5 pixels below the origin. A new map is all wall."""
    r = x("convert", png, "-crop", f"1x160+{left + 5 + 14}+{top}", "txt:-", check_rc=True)
    for line in r.stdout.splitlines()[1:]:
        pos, colour = line.split(":", 1)
        red, green, blue = (int(v) for v in colour.split("(")[1].split(")")[0].split(",")[:3])
        if red - blue >= 15:
            return top + int(pos.split(",")[1]) - 5
    raise Failure(f"no wall cell in the first column of {png}")


def read_cells(path):
    """The brush code of every cell of a saved map (x * 25 + y), decoded as the editor
    reads a map back; the bytes after the map's zlib stream are left alone."""
    with open(path, "rb") as f:
        content = zlib.decompressobj().decompress(f.read())
    codes = []
    for i in range(625):
        floor, wall, arrow, car, colour, kind = content[8 + 12 * i:8 + 12 * i + 6]
        if floor:
            codes.append(kind + 1 if arrow else 0)
        elif wall:
            codes.append(WALL)
        else:
            check(car, f"cell {i} is neither floor, wall nor car")
            codes.append(12 + colour)
    return codes


class Screen:
    """Cell centres and palette buttons of the editor window on the screen."""

    def __init__(self, editor, folder):
        self.editor = editor
        left, top = window_origin(editor.window)
        shot = wait_screen(os.path.join(folder.root, "start.png"), lambda p: not is_flat(p),
                           message="the editor's window")
        self.left = left
        self.top = grid_top(shot, left, top)  # the grid area's own top, where its y is 0

    def cell(self, cx, cy):
        return self.left + 5 + 28 * cx + 14, self.top + 5 + 28 * cy + 14

    def click(self, px, py, button=1):
        x("xdotool", "mousemove", str(px), str(py), "click", str(button), check_rc=True)

    def click_cell(self, cx, cy, button=1):
        self.click(*self.cell(cx, cy), button)


def save_as(editor, folder, typed):
    """Ctrl+Shift+S, then the name typed into the save dialog and Return."""
    editor.key("ctrl+shift+s")
    deadline = time.monotonic() + scaled(30)
    dialog = None
    while not dialog and time.monotonic() < deadline:
        dialog = find_window("Save As")
        time.sleep(0.1)
    check(dialog, "no save dialog within 30 s of Ctrl+Shift+S")
    x("xdotool", "windowfocus", dialog, timeout=5)
    x("xdotool", "type", "--delay", "20", typed, check_rc=True, timeout=30)
    x("xdotool", "key", "Return", check_rc=True)


def test_clicks_drag_undo_and_save_as():
    with GameFolder() as folder:
        with Editor(folder) as editor:
            editor.wait_window("gridwright - new map")
            screen = Screen(editor, folder)
            # A still click with each brush kind, picked by its key; the wall goes on a
            # cell opened first, since a new map is all wall.
            placed = [("space", (2, 2), FLOOR), ("space", (4, 2), FLOOR), ("w", (4, 2), WALL),
                      ("1", (6, 2), 12), ("2", (8, 2), 13), ("3", (10, 2), 14), ("4", (12, 2), 15),
                      ("5", (14, 2), 16), ("a", (16, 2), 1), ("a", (18, 2), 2), ("f", (20, 2), 17)]
            for key, (cx, cy), _ in placed:
                editor.key(key)
                screen.click_cell(cx, cy)
            # The last fixed arrow, picked with the mouse in the palette: the fourth
            # button of the fixed arrows' row, under the floor/wall, cars and two rows
            # of turning arrows (15-pixel titles, 30-pixel buttons).
            palette_left, palette_top = screen.left + 714, screen.top + 4
            screen.click(palette_left + 3 * 30 + 15, palette_top + 4 * 15 + 4 * 30 + 15)
            screen.click_cell(22, 2)
            placed.append(("palette", (22, 2), 20))
            # A right click erases to floor at once.
            screen.click_cell(2, 4, button=3)
            placed.append(("right button", (2, 4), FLOOR))
            # Ctrl+Z takes back the click just made, and only it.
            editor.key("2")
            screen.click_cell(6, 10)
            editor.key("ctrl+z")
            # A fast drag: pressed on one cell, one jump of the pointer 16 cells along
            # the row, released.
            editor.key("space")
            x0, y0 = screen.cell(3, 7)
            x1, y1 = screen.cell(19, 7)
            x("xdotool", "mousemove", str(x0), str(y0), "mousedown", "1", "mousemove", str(x1), str(y1),
              "mouseup", "1", check_rc=True)

            levels = os.path.join(folder.path, "levels")
            save_as(editor, folder, os.path.join(levels, "first_try"))
            saved = os.path.join(levels, "first_try.lvx")
            wait_until(lambda: os.path.exists(saved), 30, message="first_try.lvx written")
            editor.wait_window("gridwright - first_try.lvx")
            check(not os.path.exists(os.path.join(levels, "first_try")), "a file without the extension was written")

            codes = read_cells(saved)
            last = {cell: (how, code) for how, cell, code in placed}  # the wall went over a floor
            for (cx, cy), (how, code) in last.items():
                check(codes[cx * 25 + cy] == code, f"{how} at ({cx}, {cy}) left {codes[cx * 25 + cy]}, not {code}")
            check(codes[6 * 25 + 10] == WALL, f"Ctrl+Z left {codes[6 * 25 + 10]} at (6, 10)")
            gaps = [cx for cx in range(3, 20) if codes[cx * 25 + 7] != FLOOR]
            check(not gaps, f"the fast drag left cells {gaps} of row 7 unpainted")
            check(codes[2 * 25 + 7] == WALL and codes[20 * 25 + 7] == WALL, "the drag painted past its ends")


def viewer_process(folder):
    """The process id of a replay viewer started in this game folder, or None."""
    program = os.path.realpath(folder.file("korvana"))
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                args = f.read().split(b"\0")
            exe = os.path.realpath(f"/proc/{entry}/exe")
        except OSError:
            continue
        if exe == program and b"--replay" in args:
            return int(entry)
    return None


def test_watch_solution_opens_the_viewer():
    with GameFolder() as folder:
        path = compile_map(GOOD_MAP, os.path.join(folder.root, "good.lvx"))
        with Editor(folder, path) as editor:
            editor.wait_window("gridwright - good.lvx")
            editor.key("F5")
            # F7 does nothing until a run was won; the trial runs take a few seconds (far
            # more on a loaded machine). F7 again only while no viewer has been started:
            # its process shows at once, its window only once it has started up.
            viewer = None
            deadline = time.monotonic() + scaled(180)
            while viewer is None and time.monotonic() < deadline:
                editor.key("F7")
                wait_for = time.monotonic() + 1.0
                while viewer is None and time.monotonic() < wait_for:
                    viewer = viewer_process(folder)
                    time.sleep(0.1)
            check(viewer is not None, "no replay viewer started within 180 s of F5 and F7")
            try:
                game_window = None
                window_deadline = time.monotonic() + scaled(60)
                while not game_window and time.monotonic() < window_deadline:
                    game_window = find_window("Korvana")
                    time.sleep(0.1)
                check(game_window, "the viewer's game shows no window")
            except BaseException:
                os.kill(viewer, 9)
                raise
            pid = int(x("xdotool", "getwindowpid", game_window, check_rc=True).stdout.strip())
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    args = f.read().split(b"\0")[1:-1]
                check(args[:2] == [b"--window", b"--replay"] and len(args) == 3, f"the game was started with {args}")
                replay = args[2].decode()
                check(replay.endswith("good_solution_hard.kvr"), f"the viewer shows {replay}")
                sim = subprocess.run([os.path.join(os.environ["KORVANA_BIN_DIR"], "korvana-sim"), "--replay", replay],
                                     capture_output=True, text=True, timeout=scaled(120))
                check(sim.returncode == 0 and "result won " in sim.stdout,
                      f"the solution does not replay to a win: {sim.stdout[-200:]} {sim.stderr[-200:]}")
                wait_screen(os.path.join(folder.root, "viewer.png"), lambda p: not is_flat(p),
                            message="the replay viewer's picture")
            finally:
                for p in {pid, viewer}:
                    if os.path.exists(f"/proc/{p}"):
                        os.kill(p, 9)


if __name__ == "__main__":
    run_tests([test_clicks_drag_undo_and_save_as, test_watch_solution_opens_the_viewer])
