"""The editor opens the map named on its command line: its name in the title, its
walls on the grid."""
import os

from editor_e2e import Editor, compile_map, window_origin
from korvana_e2e import SOURCE_DIR, GameFolder, pixel, run_tests, wait_screen

GOOD_MAP = os.path.join(SOURCE_DIR, "tests", "editor", "data", "good.txt")


def test_map_from_the_command_line():
    with GameFolder() as folder:
        path = compile_map(GOOD_MAP, os.path.join(folder.root, "good.lvx"))
        with Editor(folder, path) as editor:
            wid = editor.wait_window("gridwright - good.lvx")
            left, top = window_origin(wid)
            # Columns 1..3 of rows 3..6 are wall in the map and black in an empty one,
            # whatever the height of the menu bar above the grid. The window is mapped
            # before it is painted: wait for the painting.
            wall = (left + 5 + 28 * 2 + 14, top + 40 + 28 * 4)
            wait_screen(os.path.join(folder.root, "editor.png"), lambda p: max(pixel(p, *wall)) > 60,
                        message="the map's wall on the grid")


if __name__ == "__main__":
    run_tests([test_map_from_the_command_line])
