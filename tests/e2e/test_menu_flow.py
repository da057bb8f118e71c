"""The menus with real clicks and keys: a campaign level from the new game screen, ended
through the pause menu, the name entry screen (whose Back returns to the paused level), a
custom run, the options screen's Set and Back, Exit."""
import os
import subprocess
import re
import time

from korvana_e2e import (Failure, Game, GameFolder, check, region_difference, run_tests, screenshot,
                         to_main_menu, wait_screen, wait_until, x, scaled)

FONT2 = os.path.join("grafika", "font2.bmp")
DEFAULT_OPTIONS = bytes([0x00, 0x04, 0x00, 0x03, 0x1E, 0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00])


# ---- reading text off the screen ------------------------------------------------
# The game prints with a 16 x 16 glyph cell every 10 pixels at scale 1, so a text at a
# known place is read back by matching each slot against the glyphs of the font sheet.

def _gray_bytes(path, crop=None):
    """Grey levels of a picture (or of the crop (x, y, w, h) of it) as (w, h, bytes)."""
    args = ["convert", path]
    if crop:
        args += ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage"]
    w, h = (crop[2], crop[3]) if crop else \
        (int(v) for v in x("identify", "-format", "%w %h", path, check_rc=True).stdout.split())
    raw = subprocess.run(args + ["-colorspace", "gray", "-depth", "8", "gray:-"],
                         capture_output=True, timeout=scaled(20)).stdout
    check(len(raw) == w * h, f"could not read {path}")
    return w, h, raw


def _patch(img, x0, y0, cw=10, ch=16):
    w, h, raw = img
    return [raw[(y0 + j) * w + x0 + i] if 0 <= x0 + i < w and 0 <= y0 + j < h else 0
            for j in range(ch) for i in range(cw)]


def _normalised(values):
    mean = sum(values) / len(values)
    dev = [v - mean for v in values]
    norm = sum(v * v for v in dev) ** 0.5
    return [v / norm for v in dev] if norm > 1e-6 else None, norm / len(values) ** 0.5


_glyph_cache = {}


def _glyphs(font_sheet):
    if font_sheet not in _glyph_cache:
        sheet = _gray_bytes(font_sheet)
        glyphs = {}
        for c in range(33, 127):
            vec, _ = _normalised(_patch(sheet, ((c - 32) % 16) * 16, ((c - 32) // 16) * 16))
            if vec:
                glyphs[chr(c)] = vec
        _glyph_cache[font_sheet] = glyphs
    return _glyph_cache[font_sheet]


def read_text(png, font_sheet, x0, y0, length):
    """The scale-1 text of `length` characters whose first glyph cell is at (x0, y0)."""
    glyphs = _glyphs(font_sheet)
    shot = _gray_bytes(png, (x0, y0, 10 * length, 16))
    text = ""
    for i in range(length):
        vec, spread = _normalised(_patch(shot, 10 * i, 0))
        if vec is None or spread < 12:
            text += " "
            continue
        text += max(glyphs, key=lambda c: sum(a * b for a, b in zip(vec, glyphs[c])))
    return text


class Menu:
    """A game run past its logo, with the steps the tests share. Every step waits for
    what the screen shows, never for a fixed time."""

    def __init__(self, folder, env=None, args=()):
        self.folder = folder
        self.game = Game(folder, env, args=args)
        self.shots = 0
        self.menu_shot = None

    def __enter__(self):
        try:
            self.menu_shot = to_main_menu(self.game, self.folder)
        except BaseException:
            self.game.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.game.stop()

    def path(self):
        self.shots += 1
        return os.path.join(self.folder.root, f"shot{self.shots}.png")

    def shot(self):
        return screenshot(self.path())

    def click(self, px, py):
        self.game.click(px, py)

    def press(self, px, py, box=None):
        """Holds the button until the press shows inside box (by default the list row
        under the pointer): single-select lists choose while it is held."""
        box = box or (px - 60, py - 6, 120, 12)
        self.game.move(px, py)
        before = self.shot()
        x("xdotool", "mousedown", "1", check_rc=True)
        try:
            wait_screen(self.path(), lambda p: region_difference(before, p, box) > 0.05, timeout=20,
                        message=f"the press at ({px}, {py})")
        finally:
            x("xdotool", "mouseup", "1", check_rc=True)

    def text(self, x0, y0, length, sheet=FONT2):
        return read_text(self.shot(), self.folder.file(sheet), x0, y0, length)

    def wait_text(self, x0, y0, expected, timeout=20.0):
        deadline = time.monotonic() + scaled(timeout)
        seen = None
        while time.monotonic() < deadline:
            seen = self.text(x0, y0, len(expected))
            if seen == expected:
                return
            time.sleep(0.2)
        raise Failure(f"expected {expected!r} at ({x0}, {y0}), read {seen!r}")

    def wait_words(self, x0, y0, expected, timeout=20.0):
        """The text word by word: a row's frame or a beam behind a gap can read as a glyph."""
        at = 0
        for word in expected.split(" "):
            if word:
                self.wait_text(x0 + 10 * at, y0, word, timeout)
            at += len(word) + 1

    def screen(self):
        """The screen the game last said it shows (its status lines), or None."""
        screens = [line for line in self.game.status() if line.startswith("screen ")]
        return screens[-1][len("screen "):] if screens else None

    def wait_main_menu(self, timeout=20.0):
        # The game's own word, written once a frame of the menu is shown; a picture would
        # depend on the pointer's place and the moving searchlights.
        self._wait_screen_line(lambda name: name == "main-menu", timeout, "the main menu")

    def wait_other_screen(self, timeout=20.0):
        self._wait_screen_line(lambda name: name not in (None, "main-menu"), timeout, "a screen other than the main menu")

    def _wait_screen_line(self, holds, timeout, what):
        try:
            wait_until(lambda: holds(self.screen()), timeout, message=what)
        except Failure as e:
            raise Failure(f"{e}; the game's last screen line names {self.screen()!r}") from None

    def end_run(self, campaign=True):
        """A campaign level in play ends through the pause menu: ESC (a first one takes the
        level card away), End run, and the question's End run."""
        # Each ESC is pressed once the game has shown what the last one did, so a slow
        # frame never turns a second press into closing the menu the first one opened.
        for _ in range(3):
            overlays = [line for line in self.game.status() if line.startswith("overlay ")]
            if overlays and overlays[-1] == "overlay pause-menu":
                break
            at = self.game.mark()
            self.game.key("Escape")
            self.game.wait_status("overlay ", after=at, timeout=60)
        else:
            raise Failure(f"no pause menu: {self.game.status()[-6:]}")
        self.wait_text(482, 274, "Resume", timeout=30)
        self.click(512, 262 + 52 * 3 + 20)
        if campaign:
            self.wait_question(372)
            self.click(397, 440)

    def wait_question(self, y0, timeout=20.0):
        """The End run question is centred on 10-pixel glyphs, so where it starts depends on
        the score's digits: convicts may have scored while the level card took the first ESC."""
        deadline = time.monotonic() + scaled(timeout)
        seen = None
        while time.monotonic() < deadline:
            shot = self.shot()
            for digits in range(1, 8):
                x0 = 322 - 5 * (digits - 1)
                seen = read_text(shot, self.folder.file(FONT2), x0, y0,
                                 len("Your score of  goes to the name entry") + digits)
                if re.fullmatch(r"Your score of -?\d+ goes to the name entry", seen):
                    return
            time.sleep(0.2)
        raise Failure(f"no End run question at y {y0}, read {seen!r}")

    def exits_on_escape(self):
        """ESC ends the game only on the main menu: proves that screen is showing."""
        self.wait_main_menu()
        self.game.key("Escape")
        code = self.game.wait_exit()
        check(code == 0, f"exit code {code}")


# The screen's places, shared by the e2e tests (the other tests import them from here too).
from korvana_e2e import (BACK, CUSTOM_GAME, EXIT, HIGHSCORE, NAME_BACK, NAME_MENU, NAME_SEND, NEW_GAME,  # noqa: E402,F401
                         OPTIONS, PLAY, REPLAYS, UPDATE)

# The name entry: the typed name at NAME_FIELD inside a dark field framed at NAME_FIELD_BOX
# (left, top, right, bottom), the name's limits under it, notes centred under the buttons.
NAME_FIELD = (390, 270)
NAME_FIELD_BOX = (383, 263, 707, 293)
NAME_RULE = "up to 30 letters, digits and spaces"
ZERO_SCORE_NOTE, EMPTY_NAME_NOTE = "A score of 0 is not sent to the top ten", "Type your name first"
NOTE_Y = 500

# What Send says, by what became of the score: the main menu's message line (centred, y
# 212) and a line of the log.
SEND_SAYS = {
    "nothing to send": ("Not sent: a score of 0 does not go on the top ten",
                        "not sent: a score of 0 does not go on the top ten"),
    "no host": ("No connection: your score is kept and will be sent when the game next reaches the top ten",
                "is kept in unsent and goes at the next contact"),
}


def centred(text):
    return max(4, 512 - 5 * len(text))


def name_field_shows(png, typed):
    """The field's frame is lit along its four edges round a dark inside, and the cursor
    stands right after the typed name (it blinks: not every shot shows it)."""
    left, top, right, bottom = NAME_FIELD_BOX
    w, _, raw = _gray_bytes(png, (left - 2, top - 2, right - left + 5, bottom - top + 5))
    g = lambda px, py: raw[(py - top + 2) * w + px - left + 2]

    def lit(edge):  # within a pixel of where the edge should be, along nine tenths of it
        return sum(1 for near in edge if max(near) > 120) > 0.9 * len(edge)
    edges = [[[g(px, py) for py in (y - 1, y, y + 1)] for px in range(left + 2, right - 1)] for y in (top, bottom)]
    edges += [[[g(px, py) for px in (x - 1, x, x + 1)] for py in range(top + 2, bottom - 1)] for x in (left, right)]
    end = NAME_FIELD[0] + 10 * len(typed)
    inside = [g(px, py) for px in range(end + 14, right - 3) for py in range(top + 3, bottom - 2)]
    cursor = [g(px, py) for px in range(end, end + 10) for py in range(NAME_FIELD[1], NAME_FIELD[1] + 16)]
    return all(lit(e) for e in edges) and max(inside) < 60 and max(cursor) > 110


def wait_name_field(m, typed):
    """The name entry shows typed in its framed field with the cursor after it, and the
    name's limits under the field."""
    m.wait_text(*NAME_FIELD, typed)
    m.wait_words(NAME_FIELD[0], NAME_FIELD[1] + 29, NAME_RULE)
    # The pointer off the field: the game draws its own.
    m.game.move(900, 700)
    wait_screen(m.path(), lambda p: name_field_shows(p, typed), timeout=20,
                message=f"the framed name field holding {typed!r} and its cursor")


def wait_send_says(m, case):
    """After Send: what became of the score on the main menu and in the log."""
    shown, logged = SEND_SAYS[case]

    def says(png):
        # Read off one shot as a whole, word by word (the message stays a few seconds only),
        # the gaps between words left out: a beam behind one can read as a glyph.
        seen = read_text(png, m.folder.file(FONT2), centred(shown), 212, len(shown))
        at = 0
        for word in shown.split(" "):
            if seen[at:at + len(word)] != word:
                return False
            at += len(word) + 1
        return True
    wait_screen(m.path(), says, timeout=30, message=f"the main menu saying {shown!r}")
    wait_until(lambda: logged.encode() in m.folder.read("log.txt"), 30, message=f"the log's line {logged!r}")


def hud_name(title, score=0):
    """The HUD's left words while a custom map is played: its name (cut to 24) and the score."""
    return f"{title[:24]}     Score - {score}"


def custom_titles(folder):
    """The custom list's rows in order (by file name): each map's title, as its source names it."""
    from korvana_e2e import SOURCE_DIR
    titles = []
    for name in sorted(n for n in os.listdir(folder.file("levels")) if n.endswith(".lvx")):
        title = name[:-4]
        source = os.path.join(SOURCE_DIR, "content", "levels", "custom", name[:-4] + ".txt")
        if os.path.isfile(source):
            for line in open(source):
                if line.startswith("; name:"):
                    title = line.split(":", 1)[1].strip()
                    break
        titles.append(title)
    return titles


def list_row(r):
    return (400, 250 + 16 * r + 8)


HUD = (22, 743)


def test_campaign_level_name_entry_back_and_menu():
    with GameFolder() as folder:
        with Menu(folder) as m:
            m.click(*NEW_GAME)
            m.wait_text(292, 250, "level1")
            m.click(*PLAY)  # the first level not won is selected on entry
            m.wait_text(*HUD, "Level - 1     Score - 0")
            m.end_run()
            m.wait_text(451, 200, "your score :")
            m.wait_text(210, 270, "type your name :")
            m.click(*NAME_SEND)  # an empty name sends nothing and stays, and says so
            m.wait_words(centred(EMPTY_NAME_NOTE), NOTE_Y + 20, EMPTY_NAME_NOTE)
            m.wait_text(451, 200, "your score :")
            check(folder.read("kv.cfg") == DEFAULT_OPTIONS, "Send with an empty name saved options")
            m.click(*NAME_BACK)  # the paused level again (convicts may have scored before the pause)
            m.wait_text(*HUD, "Level - 1     Score - ")
            m.wait_text(482, 274, "Resume")
            m.game.key("Escape")  # resumes
            m.end_run()
            m.wait_text(451, 200, "your score :")
            m.click(*NAME_MENU)
            m.exits_on_escape()
        check(not os.path.exists(folder.file("level.lev")), "level.lev left behind")


def test_typed_name_is_saved_and_a_score_of_0_not_sent():
    with GameFolder() as folder:
        with Menu(folder) as m:
            m.click(*NEW_GAME)
            m.click(*list_row(0))  # level 1, chosen already on entry
            m.click(*PLAY)
            m.wait_text(*HUD, "Level - 1     Score - 0")
            m.end_run()
            m.wait_text(451, 200, "your score :")
            # A run ended before any convict got out: the screen says before Send what Send will do.
            m.wait_words(centred(ZERO_SCORE_NOTE), NOTE_Y, ZERO_SCORE_NOTE)
            m.game.key("shift+a", "n", "n", "space", "KP_7", "BackSpace", "2")
            wait_name_field(m, "Ann 2")
            m.click(*NAME_SEND)
            wait_send_says(m, "nothing to send")
            m.exits_on_escape()
        expected = DEFAULT_OPTIONS[:11] + bytes([5, 0]) + b"Ann 2"
        check(folder.read("kv.cfg") == expected, f"kv.cfg is {folder.read('kv.cfg')!r}")
        unsent = folder.file("unsent")
        check(not os.path.isdir(unsent) or not os.listdir(unsent), "a score of 0 was kept to send later")


def test_custom_run_returns_to_the_custom_screen():
    with GameFolder() as folder:
        with Menu(folder) as m:
            maps = sorted(n for n in os.listdir(folder.file("levels")) if n.endswith(".lvx"))
            check(len(maps) >= 2, f"sample maps: {maps}")
            m.click(*CUSTOM_GAME)
            titles = custom_titles(folder)
            m.wait_words(292, 250, titles[0])
            m.click(*list_row(0))
            m.click(*list_row(1))
            m.click(*PLAY)
            m.wait_text(*HUD, hud_name(titles[0]))
            m.end_run(campaign=False)
            m.wait_words(292, 266, titles[1])  # back on the custom game screen
            m.click(*BACK)
            m.exits_on_escape()


def test_custom_play_with_a_missing_map_stays():
    with GameFolder() as folder:
        with Menu(folder) as m:
            maps = sorted(n for n in os.listdir(folder.file("levels")) if n.endswith(".lvx"))
            m.click(*CUSTOM_GAME)
            titles = custom_titles(folder)
            m.wait_words(292, 250, titles[0])
            m.click(*list_row(0))
            os.remove(folder.file("levels", maps[0]))
            m.click(*PLAY)
            m.wait_words(292, 250, titles[0])  # still the custom game screen
            m.click(*BACK)
            m.exits_on_escape()
        check(f'ERROR : Custom level "Levels/{maps[0]}" isn\'t exist'.encode() in folder.read("log.txt"),
              "the missing map is not in the log")


def test_options_set_saves_the_new_values():
    with GameFolder() as folder:
        with Menu(folder) as m:
            m.click(*OPTIONS)
            # Each camera row says what that camera shows, from the far one down.
            for row, name in enumerate(("far", "middle", "near", "overhead")):
                m.wait_text(590, 350 + 16 * row, name)
            m.click(650, 258)  # the label of " particle effects"
            m.press(650, 350 + 16 * 2 + 8)  # near
            m.click(370, 605)  # Set
            m.exits_on_escape()
        # Resolution line 0: the line of the size in use, which the screen opened on (the
        # test display offers that one size only).
        expected = bytes([0x00, 0x04, 0x00, 0x03, 0x0A, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00])
        check(folder.read("kv.cfg") == expected, f"kv.cfg is {folder.read('kv.cfg').hex()}")


def _box_patch(png, x0, y0):
    return _patch(_gray_bytes(png), x0, y0, 16, 16)


def test_options_back_discards_changes():
    with GameFolder() as folder:
        with Menu(folder) as m:
            m.click(*OPTIONS)
            m.wait_text(590, 350, "far")
            ticked = _box_patch(m.shot(), 240, 250)
            m.click(300, 258)  # the label of "music": the pointer stays off the box
            wait_screen(m.path(), lambda p: _box_patch(p, 240, 250) != ticked, timeout=20,
                        message="the music box changing on a click")
            m.press(650, 350 + 16 * 3 + 8)  # overhead
            m.click(*BACK)
            m.wait_main_menu()
            m.click(*OPTIONS)
            m.wait_text(590, 350, "far")
            check(_box_patch(m.shot(), 240, 250) == ticked, "Back kept the unticked music box")
            m.click(*BACK)
            m.exits_on_escape()
        check(folder.read("kv.cfg") == DEFAULT_OPTIONS, f"kv.cfg is {folder.read('kv.cfg').hex()}")


def test_highscore_screen_and_exit_button():
    with GameFolder() as folder:
        with Menu(folder) as m:
            m.click(*HIGHSCORE)
            m.wait_other_screen()
            m.click(470, 605)  # Back
            m.wait_main_menu()
            m.click(*EXIT)
            code = m.game.wait_exit()
            check(code == 0, f"Exit ended with {code}")


if __name__ == "__main__":
    run_tests([test_campaign_level_name_entry_back_and_menu, test_typed_name_is_saved_and_a_score_of_0_not_sent,
               test_custom_run_returns_to_the_custom_screen, test_custom_play_with_a_missing_map_stays,
               test_options_set_saves_the_new_values, test_options_back_discards_changes,
               test_highscore_screen_and_exit_button])
