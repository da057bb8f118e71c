"""A campaign run that ends on a results panel, played with real clicks and keys, holds
together for the web host: level 1 won (its card taken away, its panel left with Menu),
the name typed and sent, and the host's --verify worker plays the run's replays and
lists the score. Turns made while paused are part of the run: the arrow turns at once
on the paused screen, the route marks follow it, and the run's replay, holding the paused
turns, plays again through korvana-sim and the host's worker."""
import os
import re
import struct
import urllib.request

from korvana_e2e import GameFolder, check, difference, keep_shot, region_difference, run_tests, wait_until
from play_screens import CARD_TOP, PANEL_TOP, Screen, card_heading, counts_line
from test_learning_play import ARROW, NEUTRAL, sim_replays, start_level_one
from test_menu_flow import NAME_SEND, REPLAYS, Menu
from test_online_update import Server
from test_play_controls import BANNER, text_pixels
from test_replays import ReplayFile


def run_time_text(ms):
    """A run's time as the game words it (gameplay::runTimeText): m:ss.t, tenths cut."""
    tenths = ms // 100
    return f"{tenths // 600}:{tenths // 10 % 60:02d}.{tenths % 10}"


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


def test_turns_made_while_paused_are_part_of_the_run():
    with GameFolder() as folder:
        s = Screen(folder)
        with Server(folder.root, ["--verify", "--campaign", folder.file("levels", "levels.lev")]) as server:
            with Menu(folder, server.env) as m:
                # The card, then the banner's end, as the game says them: read off screenshots
                # of a loaded machine, the card could close by itself (after 8 s) and the
                # two-second banner pass between two shots. Arrows take clicks from "banner off".
                at = m.game.mark()
                start_level_one(m, easy=True)
                m.game.wait_status("overlay card", after=at)
                m.game.key("Return")
                m.game.move(*NEUTRAL)
                m.game.wait_status("banner off", after=at)
                at = m.game.mark()
                m.game.key("p")
                _, paused_at = m.game.wait_status("pause", "level-end ", after=at)
                check(m.game.status()[paused_at] == "pause", f"the level ended before P: {m.game.status()[at:]}")
                wait_until(lambda: text_pixels(s.shot("paused"), BANNER) > 100, 30, step=0.2, message='"Paused"')
                # The pointer on the arrow: its route marks, on a picture that stands still.
                box = (ARROW[0] - 150, ARROW[1] - 150, 300, 300)
                away = s.shot("away")
                m.game.move(*ARROW)
                wait_until(lambda: region_difference(away, s.shot("pointing"), box) > 0.001, 30, step=0.2,
                           message="the pointer on the arrow")
                wait_until(lambda: difference(s.last, s.shot("pointed")) == 0, 30, step=0.3,
                           message="a settled paused picture with the route marks")
                pointed = s.last
                # A left click while paused turns the arrow (and its marks) at once; a right
                # click turns it back, to the very picture it had. Each click is waited for as the
                # game counts it, then on the screen.
                clicked = m.game.mark()
                m.game.click(*ARROW)
                m.game.wait_status("clicks 1", after=clicked)
                wait_until(lambda: region_difference(pointed, s.shot("turned"), box) > 0.001, 30, step=0.2,
                           message="the arrow turned while paused, after the game counted the click")
                clicked = m.game.mark()
                m.game.click(*ARROW, button=3)
                m.game.wait_status("clicks 2", after=clicked)
                wait_until(lambda: difference(pointed, s.shot("back")) == 0, 30, step=0.2,
                           message=f"the arrow turned back while paused, as {keep_shot(pointed)}")
                m.game.move(*NEUTRAL)
                m.game.key("p")
                # Level 1 on easy, its arrow as it started, is won by the convicts on their own.
                won = s.wait_text(counts_line(2, 2, 4), PANEL_TOP + 90, timeout=240, name="won")
                names = sim_replays(folder)
                check(len(names) == 1, f"the replays are {names}")
                with open(folder.file("replays", names[0]), "rb") as f:
                    version = struct.unpack_from("<H", f.read(10), 8)[0]
                check(version == 2, f"the run's replay is version {version}, not one with paused turns")
                # One time for the run everywhere: the panel, records.txt and the host's
                # level page give the replay's own.
                run = ReplayFile(folder.file("replays", names[0]))
                time_text = run_time_text(run.length_ms)
                check(s.shows(f"time {time_text}   clicks {run.clicks}", PANEL_TOP + 146, png=won),
                      f"the panel's time is not {time_text}: {keep_shot(won)}")
                kept = re.search(r"^campaign 1 1 \d+ \d+ (\d+)$", folder.read("records.txt").decode(), re.M)
                check(kept and int(kept.group(1)) == run.length_ms,
                      f"records.txt keeps {kept and kept.group(1)} ms, the run took {run.length_ms}")
                m.game.key("Escape")
                m.wait_text(451, 200, "your score :")
                m.game.key("shift+n", "e", "w")
                m.wait_text(390, 270, "New")
                sent = m.game.mark()
                m.click(*NAME_SEND)
                wait_until(lambda: "verified New 350" in server.log(), 120, step=0.5,
                           message=f"the run verified; the host said {server.log()[-600:]!r}")
                # The Replays list: the run's row ends with the same time.
                line, at = m.game.wait_status("screen main-menu", "screen highscore", after=sent)
                if line == "screen highscore":
                    m.game.key("Escape")
                    m.game.wait_status("screen main-menu", after=at)
                m.click(*REPLAYS)
                m.wait_text(112, 250, "Level 1")
                m.wait_text(112 + 10 * 57, 250, time_text)
                with urllib.request.urlopen(server.base + "/levels/1", timeout=10) as reply:
                    page = reply.read().decode()
                shortest = re.search(r"Shortest time</th><td class=\"num\">([^<]*)</td>", page)
                check(shortest and shortest.group(1) == time_text,
                      f"the level page's shortest time is {shortest and shortest.group(1)}, not {time_text}")


if __name__ == "__main__":
    run_tests([test_run_ended_on_the_results_panel_is_verified, test_turns_made_while_paused_are_part_of_the_run])
