"""The editor opens the map named on its command line: its name in the title, its
walls on the grid."""
import os

from editor_e2e import Editor, compile_map, window_origin
from korvana_e2e import SOURCE_DIR, GameFolder, check, pixel, run_tests, screenshot

GOOD_MAP = os.path.join(SOURCE_DIR, "tests", "editor", "data", "good.txt")


def test_map_from_the_command_line():
    with GameFolder() as folder:
        path = compile_map(GOOD_MAP, os.path.join(folder.root, "good.lvx"))
        with Editor(folder, path) as editor:
            wid = editor.wait_window("good.lvx - Tessark Level Editor")
            left, top = window_origin(wid)
            shot = screenshot(os.path.join(folder.root, "editor.png"))
            # Columns 1..3 of rows 3..6 are wall in the map and black in an empty one,
            # whatever the height of the menu bar above the grid.
            r, g, b = pixel(shot, left + 5 + 28 * 2 + 14, top + 40 + 28 * 4)
            check(max(r, g, b) > 60, f"the grid shows no wall where the map has one: {(r, g, b)}")


if __name__ == "__main__":
    run_tests([test_map_from_the_command_line])
