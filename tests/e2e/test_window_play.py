"""Windowed play: --window with kv.cfg at 800 x 600 opens an 800 x 600 window on the
1024 x 768 screen without changing its mode, the menus, the level and the HUD buttons
answer the mouse where the window shows them, and the picture follows the window when
it is resized."""
import os
import struct

from korvana_e2e import (Game, GameFolder, check, difference, pixel, run_tests, screenshot, wait_until, x)


def options(width, height):
    """kv.cfg of the given size, the other settings as a first start writes them."""
    return struct.pack("<HHhBBBhH", width, height, 30, 1, 1, 1, 1, 0)


def geometry(window):
    info = x("xwininfo", "-id", window, check_rc=True).stdout
    value = lambda key: int(info.split(key)[1].split()[0])
    return value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:")


def screen_size():
    dims = x("xdpyinfo", check_rc=True).stdout.split("dimensions:")[1].split()[0]
    return tuple(int(v) for v in dims.split("x"))


class Window:
    """Clicks given in the game's 1024 x 768 virtual screen, placed on the window."""

    def __init__(self, game):
        self.game = game
        self.id = game.window

    def at(self, vx, vy):
        left, top, w, h = geometry(self.id)
        return left + vx * w // 1024, top + vy * h // 768

    def click(self, vx, vy):
        self.game.click(*self.at(vx, vy))

    def move(self, vx, vy):
        self.game.move(*self.at(vx, vy))


def test_window_of_the_options_size_plays_a_level():
    with GameFolder() as folder:
        with open(folder.file("kv.cfg"), "wb") as f:
            f.write(options(800, 600))
        with Game(folder, args=["--window"]) as game:
            game.wait_window()
            w = Window(game)
            left, top, width, height = geometry(w.id)
            check((width, height) == (800, 600), f"the window is {width} x {height}")
            check(screen_size() == (1024, 768), f"the screen changed to {screen_size()}")
            shot = lambda name: screenshot(os.path.join(folder.root, name + ".png"))
            inside = lambda png: pixel(png, left + 90, top + 90)
            # The logo screen leaves the corner of the window black; the menu covers it.
            wait_until(lambda: inside(shot("menu")) != (0, 0, 0), 30, step=0.3, message="the main menu")
            menu = shot("menu")
            check(pixel(menu, left - 20, top - 20) == (0, 0, 0), "the game drew outside its window")

            w.click(400, 275)                     # New Game
            wait_until(lambda: difference(menu, shot("new_game")) > 0.05, 20, step=0.3, message="the new game screen")
            # The first row, level1, is chosen while the button is held over it; the
            # chosen row turns grey along its length.
            w.move(320, 258)
            x("xdotool", "mousedown", "1", check_rc=True)
            try:
                wait_until(lambda: min(pixel(shot("chosen"), *w.at(600, 258))) > 100, 20, step=0.3,
                           message="the chosen row")
            finally:
                x("xdotool", "mouseup", "1", check_rc=True)
            w.click(370, 605)                     # Play
            w.move(512, 500)
            wait_until(lambda: difference(menu, shot("card")) > 0.3, 20, step=0.3, message="the level")
            # The level's card goes with a key (a click would only take the card away).
            card = shot("card")
            game.key("Return")
            wait_until(lambda: difference(card, shot("level")) > 0.05, 20, step=0.3, message="the card's end")
            level = shot("level")
            # A HUD camera button, where the window shows it, brings the camera nearer.
            w.click(828, 20)
            w.move(512, 500)
            wait_until(lambda: difference(level, shot("near")) > 0.2, 20, step=0.3, message="the nearer camera")
            # Convicts walk once the banner has gone.
            shots = [shot("walk_0")]

            def moves():
                shots.append(shot(f"walk_{len(shots)}"))
                return difference(shots[-2], shots[-1]) > 0.0005

            wait_until(moves, 30, step=0.5, message="a moving level")

            # A smaller window: the picture shrinks with it, the HUD bar at its new bottom.
            x("xdotool", "windowsize", w.id, "640", "480", check_rc=True)
            wait_until(lambda: geometry(w.id)[2:] == (640, 480), 10, message="the resized window")
            left, top, _, _ = geometry(w.id)

            def bar_at_bottom():
                png = shot("small")
                return pixel(png, left + 20, top + 470) != (0, 0, 0) and pixel(png, left + 20, top + 500) == (0, 0, 0)

            wait_until(bar_at_bottom, 20, step=0.3, message="a picture that fills the smaller window")
            # The pause menu by keys: End run (the fourth item), yes, then the name entry.
            game.key("Escape", "Down", "Down", "Down", "Return", "Left", "Return")
            game.key("Escape")                    # the name entry's ESC: to the menu
            game.key("Escape")                    # and out
            check(game.wait_exit(30) == 0, f"the game ended with {game.proc.returncode}")
        log = folder.read("log.txt")
        check(b"ERROR" not in log, f"the log has errors: {log[-400:]!r}")
        check(folder.read("kv.cfg") == options(800, 600), "the window's size was written into kv.cfg")


if __name__ == "__main__":
    run_tests([test_window_of_the_options_size_plays_a_level])
