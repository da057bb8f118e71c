"""The custom list's map pictures, judged by the screen: each row of the shipped samples
shows its title and a small picture, the selected map shows at full size right of the
list; a map saved by gridwright (Save As "first_try") is listed with its title and its
picture; a map whose content is rewritten with its time stamp put back gets a new
picture, and the old cached one goes; a map with a title, author and hint is captioned
with them under the preview, and the row pictures keep a column of their own, clear of the
difficulty panel, at 1024 x 768 and in a 640 x 480 window. The cache files the game writes
(map_pictures/<sha1 of the map file>.kvp) give the pixels the screen must show."""
import hashlib
import os
import struct
import subprocess

from editor_e2e import Editor, compile_map, window_origin
from korvana_e2e import (CUSTOM_GAME, NEW_GAME, SOURCE_DIR, Failure, GameFolder, check, find_window, is_flat,
                         keep_shot, region_difference, run_tests, wait_screen, wait_until, x, scaled)
from play_screens import wrap
from test_menu_flow import Menu, custom_titles

SIDE = 150                      # the picture's side, 6 pixels a cell
PREVIEW = (756, 250)            # the selected map's picture, 1:1 at 1024 x 768
ROW_PICTURE_X, ROW_PICTURE_SIDE = 261, 15
LIST_Y = 250
HEADER = 8 + 4 + 20 + 4 + 20
CROSSING = os.path.join(SOURCE_DIR, "tests", "e2e", "maps", "crossing.txt")
RED_CAR, BLUE_CAR = (205, 30, 30), (30, 80, 210)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


def cached_picture(folder, map_path):
    """The RGB pixels (top row first) of the game's cached picture of a map file, checked
    against the cache format; None while the game has not written it."""
    path = folder.file("map_pictures", digest(map_path) + ".kvp")
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        data = f.read()
    check(len(data) == HEADER + SIDE * SIDE * 4 and data[:8] == b"KVMAPPIC", f"{path} is not a picture file")
    check(struct.unpack("<I", data[8:12])[0] == 1 and data[12:32].hex() == digest(map_path), f"{path}: header")
    check(struct.unpack("<HH", data[32:36]) == (SIDE, SIDE), f"{path}: size")
    rgba = data[HEADER:]
    check(hashlib.sha1(rgba).digest() == data[36:56], f"{path}: pixel digest")
    return bytes(b for i, b in enumerate(rgba) if i % 4 != 3)


def screen_rgb(png, box):
    """The RGB bytes of a box (x, y, width, height) of a screenshot."""
    bx, by, bw, bh = box
    r = subprocess.run(["convert", png, "-crop", f"{bw}x{bh}+{bx}+{by}", "+repage", "-depth", "8", "rgb:-"],
                       capture_output=True, timeout=scaled(20))
    check(r.returncode == 0 and len(r.stdout) == bw * bh * 3, f"cannot read {box} of {png}")
    return r.stdout


def off_share(a, b, tolerance=24):
    """Share of pixels whose colour differs by more than tolerance in a channel."""
    n = len(a) // 3
    off = sum(1 for i in range(n) if max(abs(a[3 * i + k] - b[3 * i + k]) for k in range(3)) > tolerance)
    return off / n


def mean(rgb):
    n = len(rgb) // 3
    return tuple(sum(rgb[k::3]) / n for k in range(3))


def preview_shows(png, picture):
    """The preview box shows the picture pixel for pixel (a few stray pixels allowed)."""
    return off_share(screen_rgb(png, (*PREVIEW, SIDE, SIDE)), picture) < 0.01


def row_picture_shows(png, row, picture):
    """The row's small picture is the big one shrunk: not flat, about its mean colour."""
    small = screen_rgb(png, (ROW_PICTURE_X, LIST_Y + 16 * row, ROW_PICTURE_SIDE, ROW_PICTURE_SIDE))
    colours = {small[i:i + 3] for i in range(0, len(small), 3)}
    return len(colours) > 4 and max(abs(a - b) for a, b in zip(mean(small), mean(picture))) < 24


def preview_cell(png, cx, cy):
    """The colour of the middle of cell (cx, cy) in the preview."""
    px = screen_rgb(png, (PREVIEW[0] + 6 * cx + 2, PREVIEW[1] + 6 * cy + 2, 1, 1))
    return tuple(px)


def close(a, b, tolerance=24):
    return max(abs(p - q) for p, q in zip(a, b)) <= tolerance


def open_custom_list(m, first_title):
    """Custom Game by keyboard, shown once the first row's title is on screen."""
    m.game.key("Down", "Down", "Return")
    # The pointer out of the way of the pictures (the game draws its own cursor).
    m.game.move(1010, 700)
    try:
        m.wait_words(292, LIST_Y, first_title, timeout=60)
    except Failure as e:
        raise Failure(f"{e}; game running: {m.game.running()}; the screen: {keep_shot(m.shot())}") from None


def wait_pictures(folder, maps, timeout=60):
    wait_until(lambda: all(cached_picture(folder, folder.file("levels", n)) for n in maps), timeout,
               message="a cached picture of every listed map")
    return [cached_picture(folder, folder.file("levels", n)) for n in maps]


def test_shipped_samples_show_titles_and_pictures():
    with GameFolder() as folder:
        maps = sorted(n for n in os.listdir(folder.file("levels")) if n.endswith(".lvx"))
        titles = custom_titles(folder)
        check(len(maps) >= 3, f"the game folder lists {maps}")
        with Menu(folder) as m:
            open_custom_list(m, titles[0])
            pictures = wait_pictures(folder, maps)
            check(len(set(pictures)) == len(maps), "two samples drew the same picture")
            for row, (name, title, picture) in enumerate(zip(maps, titles, pictures)):
                m.wait_words(292, LIST_Y + 16 * row, title)
                # The selection moves down the list; the preview follows it.
                wait_screen(m.path(), lambda p: preview_shows(p, picture) and row_picture_shows(p, row, picture),
                            message=f"the picture of {name} beside row {row} and as the preview")
                m.game.key("Down")
            shot = m.shot()
            for row, picture in enumerate(pictures[:20]):
                check(row_picture_shows(shot, row, picture), f"row {row}'s small picture")


class EditorScreen:
    """The editor's grid cells and its title field on the screen."""

    def __init__(self, editor, folder):
        from test_editor_first_hour import grid_top
        self.editor = editor
        left, top = window_origin(editor.window)
        shot = wait_screen(os.path.join(folder.root, "editor.png"), lambda p: not is_flat(p),
                           message="the editor's window")
        self.left = left
        self.top = grid_top(shot, left, top)

    def click(self, px, py):
        x("xdotool", "mousemove", str(px), str(py), "click", "1", check_rc=True)

    def click_cell(self, cx, cy):
        self.click(self.left + 5 + 28 * cx + 14, self.top + 5 + 28 * cy + 14)

    def title_field(self):
        # The Map panel's first row, right of its "Title" label.
        return self.left + 712 + 180, self.top + 232 + 26


def test_map_saved_by_the_editor_shows_with_title_and_picture():
    with GameFolder() as folder:
        levels = folder.file("levels")
        saved = os.path.join(levels, "first_try.lvx")
        with Editor(folder) as editor:
            editor.wait_window("gridwright - new map")
            screen = EditorScreen(editor, folder)
            # A new map is all wall: a red car high on the right, a blue one low on the left.
            editor.key("4")
            screen.click_cell(20, 3)
            editor.key("1")
            screen.click_cell(3, 20)
            screen.click(*screen.title_field())
            x("xdotool", "type", "--delay", "30", "Night Drive", check_rc=True, timeout=30)
            from test_editor_first_hour import save_as
            save_as(editor, folder, os.path.join(levels, "first_try"))
            wait_until(lambda: os.path.exists(saved), 30, message="first_try.lvx written")
            editor.wait_window("gridwright - first_try.lvx")
        with open(saved, "rb") as f:
            check(b"Night Drive" in f.read(), "the title was not saved with the map")
        maps = sorted(n for n in os.listdir(levels) if n.endswith(".lvx"))
        row = maps.index("first_try.lvx")
        with Menu(folder) as m:
            open_custom_list(m, "Night Drive" if row == 0 else custom_titles(folder)[0])
            m.wait_words(292, LIST_Y + 16 * row, "Night Drive")
            picture = wait_pictures(folder, ["first_try.lvx"])[0]
            for _ in range(row):
                m.game.key("Down")
            shot = wait_screen(m.path(), lambda p: preview_shows(p, picture) and row_picture_shows(p, row, picture),
                               message="first_try's picture beside its row and as the preview")
            # The cars stand where the editor put them, the same way round.
            check(close(preview_cell(shot, 20, 3), RED_CAR), f"red car cell shows {preview_cell(shot, 20, 3)}")
            check(close(preview_cell(shot, 3, 20), BLUE_CAR), f"blue car cell shows {preview_cell(shot, 3, 20)}")
            check(not close(preview_cell(shot, 3, 3), RED_CAR) and not close(preview_cell(shot, 20, 20), BLUE_CAR),
                  "a car shows where none was put")


def test_rewritten_map_with_its_old_time_gets_a_new_picture():
    with GameFolder() as folder:
        maps = sorted(n for n in os.listdir(folder.file("levels")) if n.endswith(".lvx"))
        target = folder.file("levels", maps[0])
        with Menu(folder) as m:
            open_custom_list(m, custom_titles(folder)[0])
            before = wait_pictures(folder, maps)[0]
            old_digest = digest(target)
            # A name of its own: the next run's screenshots count from 1 again.
            first = wait_screen(os.path.join(folder.root, "before.png"), lambda p: preview_shows(p, before),
                                message="the first map's picture")
        # The next run must not find the ended one's window, nor send its keys there.
        wait_until(lambda: find_window("Korvana") is None, 30, message="the first run's window gone")
        stat = os.stat(target)
        compile_map(CROSSING, target)
        os.utime(target, ns=(stat.st_atime_ns, stat.st_mtime_ns))
        check(os.stat(target).st_mtime_ns == stat.st_mtime_ns, "the time stamp was not put back")
        with Menu(folder) as m:
            # The crossing has no stored title: its row shows the file's name.
            open_custom_list(m, maps[0][:-4])
            after = wait_pictures(folder, maps)[0]
            check(after != before, "the rewritten map kept its old picture")
            second = wait_screen(m.path(), lambda p: preview_shows(p, after) and row_picture_shows(p, 0, after),
                                 message="the rewritten map's picture")
            check(region_difference(first, second, (*PREVIEW, SIDE, SIDE)) > 0.1, "the preview did not change")
            # The crossing's blue cars at both ends of its lane, row 12.
            check(close(preview_cell(second, 5, 12), BLUE_CAR) and close(preview_cell(second, 19, 12), BLUE_CAR),
                  f"the crossing's cars show {preview_cell(second, 5, 12)} {preview_cell(second, 19, 12)}")
            # The old picture went; one file per listed map stays.
            wait_until(lambda: not os.path.exists(folder.file("map_pictures", old_digest + ".kvp")), 30,
                       message="the old picture removed")
            check(len(os.listdir(folder.file("map_pictures"))) == len(maps),
                  f"map_pictures holds {sorted(os.listdir(folder.file('map_pictures')))}")


# A map whose file carries its title, author and hint; first in the list by its file name.
TITLED = ("a_night_crossing.lvx", "Night Crossing", "Vera Holm", "Turn the arrow before the first convict gets there.")
CAPTION_TOP, CAPTION_STEP, CAPTION_COLUMNS = 412, 18, 15   # lines under the preview, the hint 6 pixels lower
LIST_LEFT = 292


def put_titled_map(folder):
    name, title, author, hint = TITLED
    source = os.path.join(folder.root, "titled.txt")
    with open(CROSSING) as f:
        body = [line for line in f if not line.startswith(";")]
    with open(source, "w") as f:
        f.write(f"; name: {title}\n; author: {author}\n; hint: {hint}\n" + "".join(body))
    compile_map(source, folder.file("levels", name))


def options(width, height):
    """kv.cfg of the given size, the other settings as a first start writes them."""
    return struct.pack("<HHhBBBhH", width, height, 30, 1, 1, 1, 1, 0)


def changed_box(a, b, box, tolerance=40):
    """The smallest box (left, top, right, bottom) holding the pixels of box that differ
    between the screenshots a and b; None when none do."""
    bx, by, bw, bh = box
    pa, pb = screen_rgb(a, box), screen_rgb(b, box)
    xs, ys = [], []
    for i in range(bw * bh):
        if max(abs(pa[3 * i + k] - pb[3 * i + k]) for k in range(3)) > tolerance:
            xs.append(bx + i % bw)
            ys.append(by + i // bw)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def settled_shot(m, name):
    """Two screenshots in a row that agree: the screen has drawn what it shows."""
    first = [m.shot()]

    def same(p):
        if region_difference(first[0], p, (0, 0, 1024, 768)) < 0.002:
            return True
        first[0] = p
        return False
    return wait_screen(os.path.join(m.folder.root, name + ".png"), same, message=f"a still {name} screen")


def test_preview_caption_and_the_pictures_own_column():
    # The window's size: full screen at 1024 x 768, and the smallest one, where the virtual
    # screen shrinks and pixels between neighbours merge.
    for width, height, args in ((1024, 768, ()), (640, 480, ("--window",))):
        with GameFolder() as folder:
            put_titled_map(folder)
            with open(folder.file("kv.cfg"), "wb") as f:
                f.write(options(width, height))
            with Menu(folder, args=args) as m:
                left, top = window_origin(m.game.window) if args else (0, 0)
                scale = width / 1024
                at = lambda vx, vy: (left + round(vx * scale), top + round(vy * scale))
                # The same difficulty ticked on both lists (hard, as the custom list starts), so
                # that the panel is the same on both screens; the game's pointer away from both.
                mark = m.game.mark()
                m.game.click(*at(*NEW_GAME))
                m.game.wait_status("screen new-game", after=mark)
                m.game.key("Right")
                m.game.move(*at(1010, 700))
                new_game = settled_shot(m, "new_game")
                mark = m.game.mark()
                m.game.key("Escape")
                m.game.wait_status("screen main-menu", after=mark)
                m.game.click(*at(*CUSTOM_GAME))
                m.game.wait_status("screen custom-game", after=mark)
                m.game.move(*at(1010, 700))
                wait_pictures(folder, [TITLED[0]])
                custom = settled_shot(m, "custom")
                # The difficulty panel: what the new game screen adds to the main menu left of
                # the list, below the main menu's buttons that reach that far.
                x0, y0 = at(0, 365)
                x1, y1 = at(LIST_LEFT - 1, 470)
                panel = changed_box(m.menu_shot, new_game, (x0, y0, x1 - x0, y1 - y0))
                # The row pictures' column: what the custom list adds to the same screen there.
                x0, y0 = at(0, LIST_Y - 8)
                x1, y1 = at(LIST_LEFT - 1, 580)
                column = changed_box(new_game, custom, (x0, y0, x1 - x0, y1 - y0))
                check(panel and column, f"{width} x {height}: panel {panel}, pictures' column {column}")
                check(column[0] >= panel[2] + 3,
                      f"{width} x {height}: the pictures' column {column} reaches the difficulty panel {panel}")
                check(column[2] < at(LIST_LEFT - 1, 0)[0] and column[1] <= at(0, LIST_Y)[1] + 1,
                      f"{width} x {height}: the pictures' column {column} is not a column beside the list")
                if width != 1024:
                    continue
                # The preview's caption: the title, its author and its hint wrapped to the
                # picture's width, read off the screen.
                _, title, author, hint = TITLED
                m.wait_words(PREVIEW[0], CAPTION_TOP, title)
                m.wait_words(PREVIEW[0], CAPTION_TOP + CAPTION_STEP, "by " + author)
                for i, line in enumerate(wrap(hint, CAPTION_COLUMNS)):
                    m.wait_words(PREVIEW[0], CAPTION_TOP + CAPTION_STEP * (2 + i) + 6, line)


if __name__ == "__main__":
    run_tests([test_shipped_samples_show_titles_and_pictures, test_preview_caption_and_the_pictures_own_column,
               test_map_saved_by_the_editor_shows_with_title_and_picture,
               test_rewritten_map_with_its_old_time_gets_a_new_picture])
