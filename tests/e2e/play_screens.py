"""Shared by the end-to-end tests of play's card, results panel and pause menu: where
their texts stand on the 1024 x 768 screen (font2, scale 1, centred on x = 512 the way
the game centres them), reading them back, and the replay files' clicks."""
import os
import struct
import zlib

from korvana_e2e import Failure, screenshot, wait_screen
from test_menu_flow import FONT2, _glyphs, _gray_bytes, _normalised, _patch, read_text


def centred_x(text, centre=512):
    return centre - (10 * len(text)) // 2


# The card: heading, goal, hint lines (wrapped at 56 characters), footer.
CARD_TOP = 230


def card_heading(n):
    return f"Level {n}"


def goal(needed, convicts):
    return f"Get {needed} of {convicts} convict{'' if convicts == 1 else 's'} to the car of their colour"


def wrap(text, width=56):
    lines, line = [], ""
    for word in text.split():
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = ""
        line = f"{line} {word}" if line else word
    return lines + ([line] if line else [])


# The results panel: its lines, and the first button (Next, Retry or Finish).
PANEL_TOP = 200


def counts_line(escaped, needed, convicts):
    return f"escaped {escaped}   needed {needed}   convicts {convicts}"


FIRST_BUTTON = (232 + 85, 560 - 64 + 12)   # centre x, text top
WATCH_BUTTON = (427 + 85, 560 - 64 + 20)   # a point on it
MENU_BUTTON = (622 + 85, 560 - 64 + 20)

# The pause menu: its buttons (centre x, top) from the top one down.
PAUSE_ITEMS = ["Resume", "Restart level", "Options", "End run"]


def pause_item(i):
    return 512, 262 + 52 * i + 20


CONFIRM_END = (302 + 95, 420 + 20)


class Screen:
    """Screenshots into a folder, and texts read off them."""

    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        self.last = None

    def path(self, name):
        self.count += 1
        return os.path.join(self.folder.root, f"{self.count:03d}_{name}.png")

    def shot(self, name="shot"):
        self.last = screenshot(self.path(name))
        return self.last

    def reads(self, png, x0, y0, text):
        return read_text(png, self.folder.file(FONT2), x0, y0, len(text)) == text

    def wait_text(self, text, y, x0=None, timeout=60.0, name="text"):
        """Waits until text stands at (x0, y), centred when x0 is None."""
        x0 = centred_x(text) if x0 is None else x0
        self.last = wait_screen(self.path(name), lambda p: self.reads(p, x0, y, text), timeout,
                                message=repr(text))
        return self.last

    def wait_near(self, text, x0, y, timeout=60.0, name="text"):
        """Waits until text stands within a pixel or two of (x0, y)."""
        self.last = wait_screen(self.path(name), lambda p: self.near(text, x0, y, p) is not None, timeout,
                                message=repr(text))
        return self.last

    def wait_screen_until(self, predicate, timeout=60.0, name="shot"):
        self.last = wait_screen(self.path(name), predicate, timeout)
        return self.last

    def near(self, text, x0, y, png=None):
        return find_text(png or self.shot(), self.folder.file(FONT2), text, x0, y)

    def shows(self, text, y, x0=None, png=None):
        x0 = centred_x(text) if x0 is None else x0
        return self.reads(png or self.shot(), x0, y, text)


def find_text(png, font_sheet, text, x0, y0, reach=2):
    """Where text stands within reach pixels of (x0, y0), or None. The pointers' notes
    follow the projection of a cell, which may put them a pixel either way."""
    glyphs = _glyphs(font_sheet)
    img = _gray_bytes(png, (x0 - reach, y0 - reach, 10 * len(text) + 2 * reach, 16 + 2 * reach))

    def glyph_at(px, py):
        vec, spread = _normalised(_patch(img, px, py))
        if vec is None or spread < 12:
            return " "
        return max(glyphs, key=lambda c: sum(a * b for a, b in zip(vec, glyphs[c])))

    for dy in range(2 * reach + 1):
        for dx in range(2 * reach + 1):
            if all(glyph_at(dx + 10 * i, dy) == c for i, c in enumerate(text)):
                return x0 - reach + dx, y0 - reach + dy
    return None


def replay_clicks(path):
    """The clicked cells (x, y, forward) of a replay file, as docs/replay-format.md lays them out."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"KVREPLAY":
        raise Failure(f"{path} is not a replay")
    body = zlib.decompress(data[10:])
    at = 0

    def take(n):
        nonlocal at
        at += n
        return body[at - n:at]

    def varint():
        nonlocal at
        value, shift = 0, 0
        while True:
            b = body[at]
            at += 1
            value |= (b & 0x7F) << shift
            shift += 7
            if not b & 0x80:
                return value

    def zigzag():
        v = varint()
        return (v >> 1) ^ -(v & 1)

    (name_len,) = struct.unpack("<H", take(2))
    take(name_len)
    (map_len,) = struct.unpack("<I", take(4))
    take(map_len)
    take(1 + 1 + 2 + 4 + 16 + 1 + 8)
    (frames,) = struct.unpack("<I", take(4))
    clicks = []
    for _ in range(frames):
        flags = take(1)[0]
        varint()
        if flags & 1:
            take(4)
        if flags & 2:
            for _ in range(varint()):
                cx, cy = zigzag(), zigzag()
                clicks.append((cx, cy, take(1)[0] == 1))
    return clicks
