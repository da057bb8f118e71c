"""A campaign run that ends on a results panel, played with real clicks and keys, holds
together for the web host: level 1 won (its card taken away, its panel left with Menu),
the name typed and sent, and the host's --verify worker plays the run's replays and
lists the score."""

from korvana_e2e import GameFolder, run_tests, wait_until
from play_screens import CARD_TOP, PANEL_TOP, Screen, card_heading, counts_line
from test_learning_play import start_level_one
from test_menu_flow import NAME_SEND, Menu
from test_online_update import Server


def test_run_ended_on_the_results_panel_is_verified():
    with GameFolder() as folder:
        s = Screen(folder)
        with Server(folder.root, ["--verify", "--campaign", folder.file("levels", "levels.lev")]) as server:
            with Menu(folder, server.env) as m:
                start_level_one(m, easy=True)
                s.wait_text(card_heading(1), CARD_TOP + 20, name="card")
                m.game.key("Return")
                # Level 1 on easy is won by the convicts on their own.
                s.wait_text(counts_line(2, 2, 4), PANEL_TOP + 90, timeout=240, name="won")
                m.game.key("Escape")  # the panel's Menu: the run goes to the name entry
                m.wait_text(451, 200, "your score :")
                m.game.key("shift+n", "e", "w")
                m.wait_text(390, 270, "New")
                m.click(*NAME_SEND)
                wait_until(lambda: "verified New 350" in server.log(), 120, step=0.5,
                           message=f"the run verified; the host said {server.log()[-600:]!r}")


if __name__ == "__main__":
    run_tests([test_run_ended_on_the_results_panel_is_verified])
