"""A campaign level played on screen: the 3D scene and HUD after Play, a HUD camera button
during the banner, convicts moving, the Space key's red burst, and ESC to the name entry
screen."""
import os
import subprocess
import time

from korvana_e2e import (Game, GameFolder, check, difference, is_flat, run_tests, screenshot, x)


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
        time.sleep(0.5)
        banner = screenshot(os.path.join(folder.root, "banner.png"))
        check(not is_flat(banner), "the playing frame is one flat colour")
        check(difference(menu, banner) > 0.5, "Play did not show the level")
        # The HUD camera buttons work while the banner shows.
        game.click(828, 20)              # the camera button "10"
        game.move(512, 500)
        time.sleep(0.6)
        near = screenshot(os.path.join(folder.root, "near.png"))
        check(difference(banner, near) > 0.3, "the camera button did not bring the camera nearer")
        game.click(700, 20)              # and "30" back
        game.move(512, 500)
        time.sleep(2.5)                  # the banner has gone and the first convict walks
        a = screenshot(os.path.join(folder.root, "walk_a.png"))
        check(difference(banner, a) > 0.001, "the banner did not go")
        time.sleep(0.5)
        b = screenshot(os.path.join(folder.root, "walk_b.png"))
        check(difference(a, b) > 0.0001, "nothing moves in the level")

        before = red_pixels(b)
        game.key("space")
        time.sleep(1.0)                  # the software renderer draws a few frames a second
        burst = screenshot(os.path.join(folder.root, "burst.png"))
        after = red_pixels(burst)
        check(after > before + 40, f"Space showed no red burst ({before} red pixels before, {after} after)")

        game.key("Escape")
        time.sleep(0.5)
        entry = screenshot(os.path.join(folder.root, "entry.png"))
        check(difference(burst, entry) > 0.5, "ESC did not leave the level")
        check(game.running(), "ESC in a campaign level ended the game")
        game.key("Escape")
        time.sleep(0.3)
        game.key("Escape")
        check(game.wait_exit() == 0, f"the game ended with {game.proc.returncode}")


if __name__ == "__main__":
    run_tests([test_level_is_drawn_and_played])
