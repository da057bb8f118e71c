"""The keys and the pointer of play on a small map started with --map, full screen: the
level's card goes with a key, P holds the whole picture still and shows "Paused" (at the
start under the banner, and once a convict is in), the pointer on the arrow marks the
way the next convict will take to its car, R starts the level again with its card, then
its banner and counters, P again lets it run on, F held runs the level fast and shows
">>", and the pause menu's End run ends the --map run; both runs replay through
korvana-sim. The level stands still (P) wherever the screen is read slowly."""
import os
import subprocess
import time

from editor_e2e import compile_map
from korvana_e2e import (BIN_DIR, SOURCE_DIR, Game, GameFolder, check, difference, keep_shot, run_tests, scaled,
                         screenshot, wait_until, x)
from play_screens import CARD_TOP, Screen, pause_item

MAP = os.path.join(SOURCE_DIR, "tests", "e2e", "maps", "crossing.txt")

# Where the map shows at the first camera on the 1024 x 768 screen: the arrow, the lane
# from it to the car it points at (down the screen), the lane to the other car (up).
ARROW = (510, 412)
ROUTE_LANE = (485, 450, 535, 590)
OTHER_LANE = (495, 295, 525, 385)
NEUTRAL = (300, 620)                # a wall, away from the screen edges and the HUD
COUNTERS = (0, 744, 600, 762)       # "Level - 0  Score - ...  n/18"
FAST_MARK = (605, 740, 660, 762)    # ">>"
PAUSED = (445, 396, 495, 432)       # "Pa" of "Paused" below the banner, left of the arrow
BANNER = (400, 335, 620, 380)


def pixels(png, box):
    """The (r, g, b) pixels of a box (left, top, right, bottom) of a screenshot."""
    left, top, right, bottom = box
    raw = subprocess.run(["convert", png, "-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage",
                          "-depth", "8", "rgb:-"], capture_output=True, timeout=scaled(30), check=True).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw) - 2, 3)]


def count(png, box, test):
    return sum(1 for p in pixels(png, box) if test(*p))


def text_pixels(png, box):
    """Pixels of the yellow and orange of the big font (banner and "Paused")."""
    return count(png, box, lambda r, g, b: r > 150 and g > 90 and b < 80)


def light_pixels(png, box):
    return count(png, box, lambda r, g, b: min(r, g, b) > 150)


def marked(png, base, box):
    """Pixels tinted blue since the screenshot base, as the faint blue route markers
    tint the ground (a blue convict or the cursor would not be a tint of what was there)."""
    return sum(1 for (r, g, b), (r0, g0, b0) in zip(pixels(png, box), pixels(base, box))
               if b - b0 > 40 and abs(r - r0) < 25 and abs(g - g0) < 40)


def test_fast_pause_preview_restart():
    with GameFolder() as folder:
        level = compile_map(MAP, os.path.join(folder.root, "crossing.lvx"))
        with Game(folder, args=["--map", level]) as game:
            game.wait_window()
            shots = []

            def shot(name):
                shots.append(screenshot(os.path.join(folder.root, f"{len(shots):03d}_{name}.png")))
                return shots[-1]

            def moving():
                before = shots[-1]
                return difference(before, shot("moving")) > 0.0005

            # The card first: the level stands until a key takes it away. Every step waits
            # for the game's status line, and the level stands still (P) wherever the
            # screen is read: a loaded machine reads it slowly.
            cards = Screen(folder)
            _, card = game.wait_status("overlay card")
            cards.wait_text("Custom map", CARD_TOP + 20, name="card")
            # The card away and P at once: the level held at its start, its banner (two
            # seconds of play) and "Paused" below it, the counters as the level begins.
            at = game.mark()
            game.focus()
            x("xdotool", "key", "--clearmodifiers", "space", "p", check_rc=True)  # one call: the keys 12 ms apart
            _, gone = game.wait_status("overlay none", after=card)
            _, paused = game.wait_status("pause", after=at)
            # The banner stands for two seconds of play. On a loaded machine reading the card
            # can outlast its eight seconds, so the card goes by itself and the level runs until
            # P: then the banner has gone and "Paused" stands in its place (as checked below).
            # R later holds a level at its start whatever the load.
            timed = game.timed_status()
            under_banner = timed[paused][0] - timed[gone][0] < 1500
            game.move(*NEUTRAL)
            wait_until(lambda: text_pixels(shot("banner"), BANNER) > 100
                       and (text_pixels(shots[-1], PAUSED) > 40 or not under_banner)
                       and light_pixels(shots[-1], COUNTERS) > 50, 30, step=0.2,
                       message='the held level\'s banner, "Paused" and counters')
            start = shots[-1]
            # P: the level runs. The first convict in (its status line), then P at once, with
            # most of them still to come: "Paused", and nothing on the screen moves for three
            # seconds.
            at = game.mark()
            game.key("p")
            game.wait_status("escaped ", after=at)
            game.key("p")
            _, paused_at = game.wait_status("pause", "level-end ", after=at)
            check(game.status()[paused_at] == "pause", f"the level ended before P: {game.status()[at:]}")
            # With the banner gone, "Paused" stands where the banner stood.
            wait_until(lambda: text_pixels(shot("paused"), BANNER) > 100, 30, step=0.2, message='"Paused"')
            check(difference_in(shots[-1], start, COUNTERS), f"the counters did not count: {keep_shot(shots[-1])}")
            # A map with no title is named by its file, on the HUD as everywhere (never "Level - 0").
            check(cards.shows("crossing     Score - ", 743, x0=22, png=shots[-1]), f"the HUD's name: {keep_shot(shots[-1])}")
            # The frame that first shows "Paused" may still be reaching the screen.
            wait_until(lambda: difference(shots[-1], shot("settled")) == 0, 30, step=0.2,
                       message="a settled paused picture")
            still = shots[-1]
            time.sleep(3.0)  # the time the picture must stand, not a wait for the game
            check(difference(still, shot("still_b")) == 0,
                  f"the paused picture changed: {keep_shot(still)} and {keep_shot(shots[-1])}")

            # The pointer on the arrow: markers on the lane to the car it points at, none on
            # the other; the pointer off it: the picture as it was.
            game.move(*ARROW)
            wait_until(lambda: marked(shot("preview"), still, ROUTE_LANE) > 150, 30, step=0.3,
                       message="the route markers")
            check(marked(shots[-1], still, OTHER_LANE) == 0, "markers on the lane not taken")
            game.move(*NEUTRAL)
            wait_until(lambda: difference(still, shot("no_preview")) == 0, 30, step=0.3,
                       message="the picture without the markers")

            # R: the level again from its start, its card first; then, still paused, the
            # banner shows, "Paused" below it, and the counters as they were when the level began.
            at = game.mark()
            game.key("r")
            game.wait_status("overlay card", after=at)
            cards.wait_text("Custom map", CARD_TOP + 20, name="card_again")
            game.key("space")
            game.wait_status("overlay none", after=at)
            game.move(*NEUTRAL)
            wait_until(lambda: text_pixels(shot("restarted"), PAUSED) > 40, 30, step=0.2,
                       message='the banner after R, "Paused" below it')
            check(text_pixels(shots[-1], BANNER) > 100, "no banner after R")
            check(not difference_in(shots[-1], start, COUNTERS), "the counters did not start again")

            # P again with F held: the level runs fast and shows ">>"; let go, back to normal
            # speed, ">>" goes and the convicts walk on; P at once holds the level again
            # before it could end.
            at = game.mark()
            game.focus()
            subprocess.run(["xdotool", "keydown", "f"], check=True, timeout=scaled(10))
            try:
                game.key("p")
                game.wait_status("fast-forward on", after=at)
                wait_until(lambda: light_pixels(shot("fast"), FAST_MARK) > 10, 30, step=0.3, message='">>"')
            finally:
                subprocess.run(["xdotool", "keyup", "f"], check=True, timeout=scaled(10))
            game.wait_status("fast-forward off", after=at)
            wait_until(lambda: light_pixels(shot("normal"), FAST_MARK) == 0, 30, step=0.3, message='">>" gone')
            wait_until(moving, 30, step=0.3, message="a moving level after the pause")
            game.key("p")
            _, paused_at = game.wait_status("pause", "level-end ", after=at)
            check(game.status()[paused_at] == "pause", f"the level ended before P: {game.status()[at:]}")

            # ESC: the pause menu; its End run ends a --map run at once.
            at = game.mark()
            game.key("Escape")
            game.wait_status("overlay pause-menu", after=at)
            cards.wait_text("End run", pause_item(3)[1] - 8, name="menu")
            game.click(*pause_item(3))
            check(game.wait_exit(30) == 0, f"the game ended with {game.proc.returncode}")
        log = folder.read("log.txt")
        check(b"ERROR" not in log, f"the log has errors: {log[-400:]!r}")
        # Two runs, the one left by R and the one ended from the pause menu, and each replays as played
        # (fast frames, pauses and all).
        replays = sorted(os.listdir(folder.file("replays")))
        check(len(replays) == 2, f"the replays are {replays}")
        for name in replays:
            r = subprocess.run([os.path.join(BIN_DIR, "korvana-sim"), "--replay", folder.file("replays", name)],
                               capture_output=True, text=True, timeout=scaled(120))
            check(r.returncode == 0, f"{name} does not replay: {r.stderr.strip()}")


def difference_in(png_a, png_b, box):
    """Whether the light text in box differs; the picture behind the HUD bar is not
    compared (the very first frame of a level lights the ground differently)."""
    light = lambda png: [min(p) > 150 for p in pixels(png, box)]
    return light(png_a) != light(png_b)


if __name__ == "__main__":
    run_tests([test_fast_pause_preview_restart])
