"""A campaign level played on screen: the 3D scene and HUD after Play, the HUD camera
buttons once the level's card is gone, convicts moving, the Space key's red burst, and
the pause menu's End run to the name entry screen.
Every step waits for the game's status lines or what the screen shows, and the level
stands still (P, the pause menu) while its picture is read: the software renderer draws
only a few frames a second on a loaded machine."""
import subprocess
import time

from korvana_e2e import GameFolder, check, difference, is_flat, run_tests, scaled, wait_change, wait_until
from test_menu_flow import HUD, NEW_GAME, PLAY, Menu, list_row
from play_screens import CARD_TOP, FIRST_BUTTON, Screen, card_heading, pause_item

_RED = bytes(1 if v > 190 else 0 for v in range(256))
_LOW = bytes(1 if v < 90 else 0 for v in range(256))


def red_pixels(png):
    """Pixels of the bright red of the particles. Each channel becomes one 0/1 byte per
    pixel; the three are joined as big numbers, so the count runs at C speed."""
    raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True,
                         timeout=scaled(30)).stdout
    r, g, b = (int.from_bytes(raw[c::3].translate(table), "big") for c, table in ((0, _RED), (1, _LOW), (2, _LOW)))
    return (r & g & b).bit_count()


def test_level_is_drawn_and_played():
    with GameFolder() as folder, Menu(folder) as m:
        m.click(*NEW_GAME)
        m.wait_text(292, 250, "level1")
        m.click(*list_row(0))  # level 1, chosen already on entry
        m.click(*PLAY)
        m.game.move(512, 500)            # away from the edges: no scrolling
        m.wait_text(*HUD, "Level - 1     Score - 0")
        # The card first; a key takes it away (a click would only do that too), and P at
        # once holds the level while its picture is read: a loaded machine reads slowly,
        # and a level left running could end under the test.
        s = Screen(folder)
        m.game.wait_status("overlay card")
        s.wait_text(card_heading(1), CARD_TOP + 20, name="card")
        at = m.game.mark()
        m.game.key("Return", "p")
        m.game.wait_status("pause", after=at)
        wait_until(lambda: not s.shows(card_heading(1), CARD_TOP + 20), 30, step=0.2, message="the card's end")
        level = m.shot()
        check(not is_flat(level), "the playing frame is one flat colour")
        check(difference(m.menu_shot, level) > 0.5, "Play did not show the level")

        # The HUD camera buttons: "10" brings the camera nearer, "30" takes it back.
        m.click(828, 20)
        m.game.move(512, 500)
        near = wait_change(level, m.path(), 0.3, message="the camera nearer after its button")
        m.click(700, 20)
        m.game.move(512, 500)
        far = wait_change(near, m.path(), 0.3, message="the camera back after its button")
        # P again: the banner goes and the first convict walks: the picture keeps changing.
        at = m.game.mark()
        m.game.key("p")
        _, resumed = m.game.wait_status("resume", after=at)
        walking = wait_change(far, m.path(), 0.0001, message="anything moving in the level")

        # Each Space starts a new burst, drawn from the next frame on for a few seconds.
        before = red_pixels(walking)
        after = before
        deadline = time.monotonic() + scaled(30)
        while after <= before + 40 and time.monotonic() < deadline:
            m.game.key("space")
            after = red_pixels(m.shot())
        check(after > before + 40, f"Space showed no red burst ({before} red pixels before, {after} after)")

        # On a slow machine the level may have run out meanwhile (a burst needs the game
        # running): its results panel's Retry gives a level to hold again.
        ended = [line for line in m.game.status()[resumed:] if line.startswith("level-end ")]
        if ended:
            at = m.game.mark()
            s.wait_text("Retry", FIRST_BUTTON[1], x0=FIRST_BUTTON[0] - 25, name="ended")
            m.game.key("Return")
            m.game.wait_status("overlay card", after=at)
            m.game.key("Return")
            m.game.wait_status("overlay none", after=at)

        # ESC: the pause menu, which holds the level; End run asks, and yes goes to the name entry.
        at = m.game.mark()
        m.game.key("Escape")
        _, i = m.game.wait_status("overlay pause-menu", "level-end ", after=at)
        check(m.game.status()[i] == "overlay pause-menu", f"the level ended before ESC: {m.game.status()[at:]}")
        s.wait_text("End run", pause_item(3)[1] - 8, name="menu")
        m.game.key("Down", "Down", "Down", "Return")
        m.game.wait_status("overlay confirm-end", after=at)
        m.game.key("Left", "Return")
        m.game.wait_status("screen name-entry", after=at)
        m.wait_text(451, 200, "your score :")
        check(m.game.running(), "ending a campaign run ended the game")
        m.game.key("Escape")
        m.exits_on_escape()

if __name__ == "__main__":
    run_tests([test_level_is_drawn_and_played])
