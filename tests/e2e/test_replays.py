"""Replays of the real game: a campaign level played with clicks leaves its replay in
replays/, korvana-sim plays it back to the same result (exit 0), the same replay with its
recorded score changed diverges (exit 1, at its last frame), damaged and random files are
refused (exit 2); `korvana --replay` shows it and leaves the options, the progress and the
replays as they were. The viewer shows a level's card at its start and the results panel
the run ended on, with what play showed on it; a run with its card, the pause menu and a
retry replays through korvana-sim."""
import re
import os
import random
import struct
import subprocess
import time
import zlib

from korvana_e2e import (BIN_DIR, Game, GameFolder, check, is_flat, keep_shot, run_tests, screenshot, wait_screen,
                         wait_until, scaled)
from test_menu_flow import HUD, NAME_MENU, NEW_GAME, PLAY, Menu, list_row
from play_screens import (CARD_TOP, CONFIRM_END, FIRST_BUTTON, PANEL_TOP, WATCH_BUTTON, Screen, card_heading,
                          centred_x, goal, pause_item)
from test_menu_flow import FONT2, _glyphs, _gray_bytes, _normalised, _patch
from test_replays_screen import read_double

SIM = os.path.join(BIN_DIR, "korvana-sim")
MAGIC = b"KVREPLAY"
ARROW = (448, 285)  # where level 1's start pose shows its arrow, cell (12, 14)


# ---- the replay file, as docs/replay-format.md describes it --------------------------

def _varint(body, p):
    value, shift = 0, 0
    while True:
        b = body[p]
        p += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, p


class ReplayFile:
    def __init__(self, path):
        data = open(path, "rb").read()
        check(data[:8] == MAGIC, f"{path} has no replay header")
        self.version = struct.unpack_from("<H", data, 8)[0]
        self.body = bytearray(zlib.decompress(data[10:]))
        b = self.body
        p = 2 + struct.unpack_from("<H", b, 0)[0]
        self.level_name = bytes(b[2:p]).decode()
        p += 4 + struct.unpack_from("<I", b, p)[0]  # the map file
        self.difficulty, self.custom, self.campaign_level, self.start_score = struct.unpack_from("<BBHi", b, p)
        p += 33
        self.frames = struct.unpack_from("<I", b, p)[0]
        p += 4
        self.clicks = 0
        self.length_ms = 0  # the run's time: its clock from the level's start to its last frame
        for _ in range(self.frames):
            flags = b[p]
            step, p = _varint(b, p + 1)
            self.length_ms = (self.length_ms + step) % (1 << 32)
            if flags & 1:
                p += 4
            if flags & 2:
                count, p = _varint(b, p)
                for _ in range(count):
                    _, p = _varint(b, p)
                    _, p = _varint(b, p)
                    p += 1
                self.clicks += count
        checks = struct.unpack_from("<I", b, p)[0]
        p += 4 + 4 * checks
        self.result_at = p
        self.end, self.escaped, self.dead, self.score = struct.unpack_from("<Bhhi", b, p)
        check(p + 9 == len(b), f"{path}: {len(b) - p - 9} bytes after the result")

    def with_score(self, score):
        body = bytearray(self.body)
        struct.pack_into("<i", body, self.result_at + 5, score)
        return MAGIC + struct.pack("<H", self.version) + zlib.compress(bytes(body))


def sim_replay(path):
    r = subprocess.run([SIM, "--replay", path], capture_output=True, text=True, timeout=scaled(120))
    return r.returncode, r.stdout, r.stderr


def replay_files(folder):
    d = folder.file("replays")
    return sorted(os.path.join(d, n) for n in os.listdir(d)) if os.path.isdir(d) else []


def play_level_one_with_clicks(folder):
    """Campaign level 1, its card taken away with a key, with left clicks on its arrow for
    a while, then the pause menu's End run, yes, and the name entry's Menu."""
    with Menu(folder) as m:
        m.click(*NEW_GAME)
        m.wait_text(292, 250, "level1")
        m.click(*list_row(0))  # level 1, chosen already on entry
        m.click(*PLAY)
        m.wait_text(*HUD, "Level - 1     Score - 0")
        s = Screen(folder)
        # The card goes with a key, or by itself after a few seconds: on a loaded machine it
        # may have gone before a screenshot is read, so the key is pressed either way.
        m.game.key("Return")
        # The banner ignores clicks for its first two seconds; go on well past it.
        started = time.monotonic()
        while time.monotonic() - started < 8.0:
            m.game.click(*ARROW)
            time.sleep(0.3)
        m.game.key("Escape")
        s.wait_text("End run", pause_item(3)[1] - 8, name="menu")
        m.game.click(*pause_item(3))
        s.wait_text("End this run?", 340, name="question")
        m.game.click(*CONFIRM_END)
        m.wait_text(451, 200, "your score :")
        # The level's run is written when the run ends for good (the name entry's Menu).
        m.click(*NAME_MENU)
        wait_until(lambda: replay_files(folder), 30, message="a replay in replays/")
        m.exits_on_escape()


def test_played_level_replays_and_doctored_or_damaged_files_do_not():
    with GameFolder() as folder:
        play_level_one_with_clicks(folder)
        files = replay_files(folder)
        check(all(os.path.basename(f).startswith("level") and f.endswith(".kvr") for f in files),
              f"replay names: {files}")
        clicked = None
        for path in files:
            code, out, err = sim_replay(path)
            check(code == 0, f"{path} does not reproduce ({code}): {err.strip()}")
            check(out.splitlines()[-1].startswith("result "), f"no result line: {out!r}")
            r = ReplayFile(path)
            check(r.campaign_level >= 1 and r.difficulty == 2, f"level {r.campaign_level}, difficulty {r.difficulty}")
            if r.clicks and clicked is None:
                clicked = (path, r)
        check(clicked is not None, "no click of the level reached its replay")
        path, r = clicked
        first = ReplayFile(files[0])
        check(first.start_score == 0 and first.level_name == "Level 1", f"{first.level_name} at {first.start_score}")

        work = folder.root
        doctored = os.path.join(work, "doctored.kvr")
        with open(doctored, "wb") as f:
            f.write(r.with_score(r.score + 425))
        code, _, err = sim_replay(doctored)
        check(code == 1, f"a changed score gave exit {code}: {err!r}")
        expected = f"replay diverges at frame {r.frames - 1}: score {r.score}, recorded {r.score + 425}"
        check(expected in err, f"expected {expected!r} in {err!r}")

        data = open(path, "rb").read()
        rng = random.Random(5)
        damaged = {
            "cut in half": data[: len(data) // 2],
            "cut by one byte": data[:-1],
            "random bytes": bytes(rng.randrange(256) for _ in range(4000)),
            "random after the header": data[:10] + bytes(rng.randrange(256) for _ in range(4000)),
            "empty": b"",
        }
        for name, content in damaged.items():
            bad = os.path.join(work, "bad.kvr")
            with open(bad, "wb") as f:
                f.write(content)
            code, out, err = sim_replay(bad)
            check(code == 2 and err.startswith("korvana-sim: ") and "result" not in out,
                  f"{name}: exit {code}, {err!r}")


def test_watching_a_replay_shows_it_and_touches_no_file():
    with GameFolder() as folder:
        play_level_one_with_clicks(folder)
        files = replay_files(folder)
        watched = files[0]
        kept = {name: (folder.read(name), os.stat(folder.file(name)).st_mtime_ns)
                for name in ("kv.cfg", "level") if os.path.exists(folder.file(name))}
        check("kv.cfg" in kept, "the played game wrote no options")
        with Game(folder, args=["--replay", watched]) as game:
            game.wait_window(timeout=30)
            shot = os.path.join(folder.root, "watch.png")
            wait_until(lambda: not is_flat(screenshot(shot)), 30, message="the level on screen")
            game.key("Left", "Left", "Left")
            check(game.running(), "watching ended by itself")
            game.key("Escape")
            check(game.wait_exit(timeout=30) == 0, f"ESC while watching ended with {game.proc.returncode}")
        for name, (content, mtime) in kept.items():
            check(folder.read(name) == content and os.stat(folder.file(name)).st_mtime_ns == mtime,
                  f"watching touched {name}")
        check(replay_files(folder) == files, "watching recorded a replay")

        bad = os.path.join(folder.root, "bad.kvr")
        with open(bad, "wb") as f:
            f.write(b"KVREPLAY\x01\x00 not compressed")
        r = subprocess.run([folder.file("korvana"), "--replay", bad], cwd=folder.path, capture_output=True,
                           text=True, timeout=60)
        check(r.returncode == 2 and "damaged replay" in r.stderr, f"exit {r.returncode}: {r.stderr!r}")


# The results panel's lines under its heading, as play and the viewer draw them.
PANEL_LINES = [(PANEL_TOP + 90, r"escaped \d+   needed \d+   convicts \d+"),
               (PANEL_TOP + 118, r"level score -?\d+   total -?\d+|Lost: -?\d+, the run's total (is \d+|can't go below 0)"),
               (PANEL_TOP + 146, r"time \d+:\d\d\.\d   clicks \d+")]
NEUTRAL = (300, 620)


def panel_lines(folder, png):
    """The panel's three lines of counts on the screenshot, each None where none reads.
    The picture is read once; each line is tried at every length, centred as drawn."""
    img = _gray_bytes(png)
    glyphs = _glyphs(folder.file(FONT2))

    def read_at(x0, y0, length):
        text = ""
        for i in range(length):
            vec, spread = _normalised(_patch(img, x0 + 10 * i, y0))
            text += " " if vec is None or spread < 12 else max(glyphs, key=lambda c: sum(
                a * b for a, b in zip(vec, glyphs[c])))
        return text

    seen = []
    for y, pattern in PANEL_LINES:
        # Centred on x = 512, a line of n glyphs starts at 512 - 5 n: the even lengths on
        # one grid of slots, the odd on another; each grid is read once.
        rows = {0: read_at(292, y, 44), 1: read_at(297, y, 43)}
        found = None
        for length in range(18, 45):
            x0 = 512 - 5 * length
            text = rows[length % 2][(x0 - (292, 297)[length % 2]) // 10:][:length]
            if re.fullmatch(pattern, text):
                found = text
                break
        seen.append(found)
        if found is None:
            break
    return seen + [None] * (len(PANEL_LINES) - len(seen))


def test_viewer_shows_the_card_and_the_results_panel_where_the_run_had_them():
    with GameFolder() as folder:
        s = Screen(folder)
        with Menu(folder) as m:
            m.click(*NEW_GAME)
            m.wait_text(292, 250, "level1")
            m.click(*PLAY)  # level 1, chosen on entry
            m.wait_text(*HUD, "Level - 1     Score - 0")
            m.game.key("Return")  # the card goes (or has gone by itself)
            m.game.move(*NEUTRAL)
            m.game.key("Escape")
            s.wait_text("Resume", pause_item(0)[1] - 8, name="paused")
            m.game.key("Escape")  # Resume
            # Left to run out, the level is lost: at most two of its four convicts reach a
            # car of their colour.
            played = None
            deadline = time.monotonic() + scaled(300)
            while played is None and time.monotonic() < deadline:
                png = s.shot("running")
                if s.shows("Retry", FIRST_BUTTON[1], x0=FIRST_BUTTON[0] - 25, png=png):
                    played = panel_lines(folder, png)
                else:
                    time.sleep(0.3)
            check(played is not None and all(played), f"no lost panel read: {played} {keep_shot(s.last)}")

            m.game.click(*WATCH_BUTTON)
            m.game.move(*NEUTRAL)
            wait_until(lambda: read_double(s.shot("viewer"), folder.file(FONT2), 10, 10, 6) == "Replay", 60,
                       message="the viewer's 'Replay'")
            # Paused at the level's start, the card shows as the player saw it, and stays.
            m.game.key("p", "Home")
            card = s.wait_text(card_heading(1), CARD_TOP + 20, name="viewer_card")
            check(s.shows(goal(3, 4), CARD_TOP + 120, png=card), f"no goal on the viewer's card: {keep_shot(card)}")
            m.game.key("p", "f", "f", "f")  # on at 8x to the level's end
            ended = wait_screen(s.path("viewer_end"), lambda p: panel_lines(folder, p) == played, 120,
                                message=f"the viewer's results panel with {played}")
            check(not s.shows("Retry", FIRST_BUTTON[1], x0=FIRST_BUTTON[0] - 25, png=ended),
                  f"the viewer's panel has the play's buttons: {keep_shot(ended)}")

            m.game.key("Escape")  # back to the panel in play, whose Retry plays again
            s.wait_text("Retry", FIRST_BUTTON[1], x0=FIRST_BUTTON[0] - 25, name="back")
            check(panel_lines(folder, s.last) == played, f"the panel came back changed: {keep_shot(s.last)}")
            m.game.key("Return")
            s.wait_text(card_heading(1), CARD_TOP + 20, name="retry_card")
            m.end_run()
            m.wait_text(451, 200, "your score :")
            m.click(*NAME_MENU)
            m.wait_main_menu()
        files = replay_files(folder)
        check(len(files) == 2, f"the runs are {files}")
        for path in files:
            code, out, err = sim_replay(path)
            check(code == 0, f"{os.path.basename(path)} does not reproduce: {out[-300:]} {err[-300:]}")


if __name__ == "__main__":
    run_tests([test_played_level_replays_and_doctored_or_damaged_files_do_not,
               test_watching_a_replay_shows_it_and_touches_no_file,
               test_viewer_shows_the_card_and_the_results_panel_where_the_run_had_them])
