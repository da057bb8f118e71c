"""The Replays screen and the replay viewer with real keys and clicks: two runs listed
newest first beside a damaged file, Watch shows the viewer and Escape comes back, Delete
asks first; in the viewer a pause holds the picture still, '.' steps frames, and a seek by
the bar shows the very frame that stepping to it showed."""
import os
import subprocess
import time

from korvana_e2e import (BIN_DIR, Failure, end_custom_run, Game, GameFolder, check, difference, is_flat, screenshot, wait_screen,
                         wait_until, x, scaled)
from test_menu_flow import DEFAULT_OPTIONS, HUD, FONT2, REPLAYS, Menu, custom_titles, hud_name, _glyphs, _gray_bytes, _normalised, _patch

BAR_MIDDLE = (512, 711)


def replay_names(folder):
    d = folder.file("replays")
    return sorted(n for n in os.listdir(d) if n.endswith(".kvr")) if os.path.isdir(d) else []


def read_double(png, sheet, x0, y0, length):
    """Text printed at scale 2: the crop brought back to scale 1, then read glyph by glyph."""
    small = png + ".half.png"
    x("convert", png, "-crop", f"{20 * length}x32+{x0}+{y0}", "+repage", "-resize", "50%", small, check_rc=True)
    glyphs = _glyphs(sheet)
    shot = _gray_bytes(small)
    text = ""
    for i in range(length):
        vec, spread = _normalised(_patch(shot, 10 * i, 0))
        text += " " if vec is None or spread < 12 else max(glyphs, key=lambda c: sum(a * b for a, b in zip(vec, glyphs[c])))
    return text


def play_custom_map(m, folder, row, runs_before):
    m.game.key(*(["Down"] * row), "Return")
    m.wait_text(*HUD, hud_name(custom_titles(folder)[row]))
    end_custom_run(m.game)
    wait_until(lambda: len(replay_names(folder)) == runs_before + 1, 30, message="the run's replay")


def test_two_runs_are_listed_newest_first_watched_and_deleted():
    with GameFolder() as folder:
        maps = sorted(n[:-4] for n in os.listdir(folder.file("levels")) if n.endswith(".lvx"))
        # The list and the viewer name a custom map by its title, as every screen does.
        titles = custom_titles(folder)
        with Menu(folder) as m:
            m.game.key("Down", "Down", "Return")  # Custom Game
            m.wait_words(292, 250, titles[0])
            play_custom_map(m, folder, 0, 0)
            m.wait_words(292, 250, titles[0])
            play_custom_map(m, folder, 1, 1)
            m.wait_words(292, 250, titles[0])
            # A file of the folder that is no replay, older than both runs.
            with open(folder.file("replays", "zz_broken.kvr"), "wb") as f:
                f.write(b"KVREPLAY\x01\x00 not compressed")
            os.utime(folder.file("replays", "zz_broken.kvr"), (1_000_000_000, 1_000_000_000))
            m.game.key("Escape")
            m.wait_main_menu()
            m.click(*REPLAYS)
            m.wait_text(112, 250, titles[1])  # the newest run first
            m.wait_text(112, 266, titles[0])
            m.wait_text(112, 282, "zz_broken.kvr")
            m.wait_text(422, 282, "damaged:")

            m.game.key("Return")  # Watch the selected, newest run
            wait_until(lambda: read_double(m.shot(), folder.file(FONT2), 10, 10, 6) == "Replay", 30,
                       message="the viewer's 'Replay'")
            m.wait_text(140, 18, titles[1])
            m.game.key("Escape")  # back to the list, not out of the game
            m.wait_text(112, 250, titles[1])
            check(m.game.running(), "Escape in the viewer ended the game")

            m.game.key("Delete")
            m.wait_text(282, 360, "Delete this replay?")
            m.game.key("n")  # No keeps it
            m.wait_text(112, 266, titles[0])
            check(len(replay_names(folder)) == 3, f"No deleted: {replay_names(folder)}")
            m.game.key("Delete")
            m.wait_text(282, 360, "Delete this replay?")
            m.game.key("y")
            m.wait_text(112, 250, titles[0])
            names = replay_names(folder)
            check(len(names) == 2 and not any(n.startswith(maps[1] + "_") for n in names), f"after Yes: {names}")
            m.game.key("Escape")
            m.exits_on_escape()


def still_for(game_shot, seconds):
    """Screenshots over `seconds` all show the first one's picture."""
    first = game_shot()
    started = time.monotonic()
    while time.monotonic() - started < seconds:
        share = difference(first, game_shot())
        if share > 0.0005:
            raise Failure(f"the paused picture changed in {share:.4%} of its pixels")
        time.sleep(0.2)


def test_viewer_pause_step_and_seek_show_the_same_frame():
    with GameFolder() as folder:
        # Sprays are effects of the moment, not of the recording: a seek does not bring
        # them back, so they are off for the comparison.
        options = bytearray(DEFAULT_OPTIONS)
        options[8] = 0
        with open(folder.file("kv.cfg"), "wb") as f:
            f.write(options)
        replay = os.path.join(folder.root, "run.kvr")
        r = subprocess.run([os.path.join(BIN_DIR, "korvana-sim"), folder.file("levels", "sample_garden.lvx"),
                            "--fps", "10", "--frames", "120", "--record-replay", replay],
                           capture_output=True, text=True, timeout=scaled(120))
        check(r.returncode == 0 and os.path.isfile(replay), f"korvana-sim: {r.stderr}")
        shots = [0]

        def shot():
            shots[0] += 1
            return screenshot(os.path.join(folder.root, f"v{shots[0]}.png"))

        from test_menu_flow import read_text

        def wait_frame(text):
            wait_until(lambda: read_text(shot(), folder.file(FONT2), 292, 680, len(text)) == text, 30,
                       message=repr(text))

        with Game(folder, args=["--replay", replay]) as game:
            game.wait_window(timeout=30)
            wait_until(lambda: not is_flat(shot()), 30, message="the replay on screen")
            game.move(*BAR_MIDDLE)
            game.key("p")
            # The pointer's move and the pause reach the screen within a frame or two.
            last = [shot()]

            def settled():
                now = shot()
                same = difference(last[0], now) == 0
                last[0] = now
                return same
            wait_until(settled, 30, message="a settled picture")
            still_for(shot, 3.0)

            game.key("Home")
            wait_frame("frame 0/120")
            game.focus()
            x("xdotool", "key", "--repeat", "60", "--delay", "40", "period", check_rc=True)
            wait_frame("frame 60/120")
            stepped = shot()

            game.key("End")
            wait_frame("frame 120/120")
            game.click(*BAR_MIDDLE)  # the middle of the bar: frame 60 of 120
            wait_frame("frame 60/120")
            sought = shot()
            share = difference(stepped, sought)
            check(share <= 0.0005, f"the sought frame differs from the stepped one in {share:.4%} of its pixels")
            game.key("Escape")
            check(game.wait_exit(timeout=30) == 0, "Escape did not end a --replay run")


if __name__ == "__main__":
    from korvana_e2e import run_tests
    run_tests([test_two_runs_are_listed_newest_first_watched_and_deleted,
               test_viewer_pause_step_and_seek_show_the_same_frame])
