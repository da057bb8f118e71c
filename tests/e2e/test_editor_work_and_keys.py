"""No lost work in gridwright, with real input under the X display: Ctrl+Q on a changed
map asks Save / Discard / Cancel and Escape keeps the editor open with the edit in
place; an editor killed with an unsaved edit has it offered back by the next start; a
hint typed and then a click on the grid leave the brush keys to the grid."""
import os
import signal

from editor_e2e import BOX_TITLE, NEW_MAP_TITLE, Editor
from korvana_e2e import GameFolder, check, find_window, run_tests, wait_until, x
from test_editor_first_hour import FLOOR, WALL, Screen, read_cells, save_as


def wait_for(title, editor, timeout=30.0):
    wait_until(lambda: find_window(title), timeout, message=f"a window titled {title!r}")
    return find_window(title)


def test_quit_then_escape_keeps_the_edit():
    with GameFolder() as folder:
        with Editor(folder) as editor:
            editor.wait_window(NEW_MAP_TITLE)
            screen = Screen(editor, folder)
            screen.click_cell(3, 3)  # the floor brush opens a cell of the new, all-wall map
            editor.wait_window(NEW_MAP_TITLE + "*")
            editor.key("ctrl+q")
            box = wait_for(BOX_TITLE, editor)
            x("xdotool", "windowfocus", box, timeout=5)
            x("xdotool", "key", "Escape", check_rc=True)
            wait_until(lambda: not find_window(BOX_TITLE), 30, message="the question gone after Escape")
            check(editor.proc.poll() is None, "the editor ended after Ctrl+Q and Escape")
            check(find_window(NEW_MAP_TITLE + "*"), "the editor's window is gone or no longer marked changed")
            # The edit is still there: saved now, the cell reads open.
            levels = os.path.join(folder.path, "levels")
            save_as(editor, folder, os.path.join(levels, "kept"))
            saved = os.path.join(levels, "kept.lvx")
            wait_until(lambda: os.path.exists(saved), 30, message="kept.lvx written")
            codes = read_cells(saved)
            check(codes[3 * 25 + 3] == FLOOR and codes[4 * 25 + 3] == WALL, "the edit was not kept")


def test_killed_editor_offers_its_work_back():
    with GameFolder() as folder:
        autosaves = os.path.join(folder.root, "data", "gridwright", "autosave")
        with Editor(folder) as editor:
            editor.wait_window(NEW_MAP_TITLE)
            screen = Screen(editor, folder)
            screen.click_cell(5, 6)
            editor.wait_window(NEW_MAP_TITLE + "*")
            # The autosave comes within a minute of the start.
            wait_until(lambda: any(n.endswith(".lvx") for n in os.listdir(autosaves)), 120,
                       message="an autosave of the changed map")
            os.killpg(editor.proc.pid, signal.SIGKILL)
            editor.proc.wait(timeout=30)
        with Editor(folder) as editor:
            box = wait_for(BOX_TITLE, editor, timeout=60)
            x("xdotool", "windowfocus", box, timeout=5)
            x("xdotool", "key", "Return", check_rc=True)  # Restore is the default answer
            editor.wait_window(NEW_MAP_TITLE + "*")
            levels = os.path.join(folder.path, "levels")
            save_as(editor, folder, os.path.join(levels, "found"))
            saved = os.path.join(levels, "found.lvx")
            wait_until(lambda: os.path.exists(saved), 30, message="found.lvx written")
            check(read_cells(saved)[5 * 25 + 6] == FLOOR, "the killed editor's edit was not offered back")
            # Saved, nothing is left to offer at the next start.
            wait_until(lambda: not [n for n in os.listdir(autosaves) if n.endswith(".lvx")], 30,
                       message="the autosave removed after the save")


def read_hint(path):
    """The hint of a saved map's metadata block (field tag 2), or None."""
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    d = zlib.decompressobj()
    d.decompress(data)
    block = d.unused_data
    check(block[:4] == b"KVMD", f"no metadata block in {path}")
    fields = block[7:7 + int.from_bytes(block[5:7], "little")]
    while len(fields) >= 3:
        tag, size = fields[0], int.from_bytes(fields[1:3], "little")
        if tag == 2:
            return fields[3:3 + size].decode()
        fields = fields[3 + size:]
    return None


def test_typed_hint_then_grid_click_gives_back_the_keys():
    with GameFolder() as folder:
        with Editor(folder) as editor:
            editor.wait_window(NEW_MAP_TITLE)
            screen = Screen(editor, folder)
            # The hint field: the third row of the Map box right of the grid.
            screen.click(screen.left + 712 + 180, screen.top + 232 + 92)
            x("xdotool", "type", "--delay", "30", "first.", check_rc=True, timeout=30)
            screen.click_cell(3, 3)  # the floor brush opens the cell
            editor.key("w")
            screen.click_cell(3, 3)  # ... and W closes it again
            editor.key("space")
            screen.click_cell(5, 5)
            levels = os.path.join(folder.path, "levels")
            save_as(editor, folder, os.path.join(levels, "hinted"))
            saved = os.path.join(levels, "hinted.lvx")
            wait_until(lambda: os.path.exists(saved), 30, message="hinted.lvx written")
            codes = read_cells(saved)
            check(codes[3 * 25 + 3] == WALL, "W after the hint and the click did not pick the wall brush")
            check(codes[5 * 25 + 5] == FLOOR, "Space after W did not pick the floor brush")
            hint = read_hint(saved)
            check(hint == "first.", f"the hint reads {hint!r}, not 'first.'")


if __name__ == "__main__":
    run_tests([test_quit_then_escape_keeps_the_edit, test_killed_editor_offers_its_work_back,
               test_typed_hint_then_grid_click_gives_back_the_keys])
