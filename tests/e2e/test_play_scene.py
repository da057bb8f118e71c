"""A campaign level played on screen: the 3D scene and HUD after Play, a HUD camera button
during the banner, convicts moving, the Space key's red burst, and ESC to the name entry
screen."""
import os
import subprocess
import time

from korvana_e2e import (Game, GameFolder, check, difference, is_flat, run_tests, screenshot, wait_until,
                         x)


def red_pixels(png):
    """Pixels of the bright red of the particles."""
    raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True,
                         timeout=30).stdout
    return sum(1 for i in range(0, len(raw) - 2, 3)
               if raw[i] > 190 and raw[i + 1] < 90 and raw[i + 2] < 90)


def test_level_is_drawn_and_played():
    with GameFolder() as folder, Game(folder) as game:
        game.wait_window()
        time.sleep(4.6)
        menu = screenshot(os.path.join(folder.root, "menu.png"))
        game.click(400, 275)
        time.sleep(0.5)
        game.move(320, 258)
        x("xdotool", "mousedown", "1", check_rc=True)
        time.sleep(0.2)
        x("xdotool", "mouseup", "1", check_rc=True)
        time.sleep(0.3)
        game.click(370, 605)
        game.move(512, 500)              # away from the edges: no scrolling
        banner = os.path.join(folder.root, "banner.png")
        # A loaded machine may take a while to draw the first playing frame.
        wait_until(lambda: difference(menu, screenshot(banner)) > 0.5, 20, step=0.2,
                   message="Play showing the level")
        check(not is_flat(banner), "the playing frame is one flat colour")
        # The HUD camera buttons work while the banner shows.
        game.click(828, 20)              # the camera button "10"
        game.move(512, 500)
        near = os.path.join(folder.root, "near.png")
        wait_until(lambda: difference(banner, screenshot(near)) > 0.3, 20, step=0.2,
                   message="the camera button bringing the camera nearer")
        game.click(700, 20)              # and "30" back
        game.move(512, 500)
        time.sleep(2.0)                  # at least the rest of the banner
        a = os.path.join(folder.root, "walk_a.png")
        wait_until(lambda: difference(banner, screenshot(a)) > 0.001, 20, step=0.2,
                   message="the camera back and the banner gone")
        b = os.path.join(folder.root, "walk_b.png")
        wait_until(lambda: difference(a, screenshot(b)) > 0.0001, 20, step=0.2,
                   message="a convict moving in the level")

        before = red_pixels(b)
        game.key("space")
        # The burst lasts about a second of game time, a few frames on a slow machine:
        # keep the screen for a while and look for it afterwards.
        shots = []
        end = time.monotonic() + 8
        while time.monotonic() < end:
            shots.append(screenshot(os.path.join(folder.root, f"burst{len(shots)}.png")))
        burst = max(shots, key=red_pixels)
        after = red_pixels(burst)
        check(after > before + 40, f"Space showed no red burst ({before} red pixels before, {after} after)")

        game.key("Escape")
        entry = os.path.join(folder.root, "entry.png")
        wait_until(lambda: difference(burst, screenshot(entry)) > 0.5, 20, step=0.2,
                   message="ESC leaving the level")
        check(game.running(), "ESC in a campaign level ended the game")
        game.key("Escape")
        time.sleep(0.3)
        game.key("Escape")
        check(game.wait_exit() == 0, f"the game ended with {game.proc.returncode}")


if __name__ == "__main__":
    run_tests([test_level_is_drawn_and_played])
