"""A new player's first levels with real clicks and keys, judged by the screen: level 1
from a fresh player folder shows its card (number, goal, hint), then the pointer at its
arrow; clicking the arrow as pointed wins, the results panel says so with the counts and
Next starts level 2 with its card. A level left to run out shows lost, why (how many were
shot and still out) and its score as the rule, and Retry starts it again at the reduced score. ESC holds the level under the pause menu (nothing moves);
End run asks, goes to the name entry, and Back returns to the paused level. The bests
and the pointers' mark survive a restart of the game, and every run replays through
korvana-sim. The overview shows every arrow of the heaviest campaign level where a click
turns it."""
import hashlib
import os
import re
import subprocess
import time

from editor_e2e import compile_map
from korvana_e2e import (BIN_DIR, SOURCE_DIR, Failure, Game, GameFolder, check, difference, keep_shot,
                         region_difference, run_tests, scaled, wait_until)
from play_screens import (CARD_TOP, CONFIRM_END, FIRST_BUTTON, PANEL_TOP, Screen, card_heading, centred_x, counts_line,
                          goal, pause_item, replay_clicks, wrap)
from test_menu_flow import FONT2, NAME_BACK, NEW_GAME, PLAY, Menu, list_row, read_text
from test_play_controls import BANNER, text_pixels

LEVEL1_HINT = "One arrow: click it so each convict takes the way to its own colour."
# Level 1 at its start pose: its arrow, and where the pointer's note begins (above the
# arrow, clear of the panel of rules and of the banner).
ARROW = (448, 285)
POINTER_TEXT = (338, 180, "Click the arrow to turn it")
CAR_NOTE = "A car takes convicts of its colour"
COUNTER_NOTE = (430, 675, "escaped so far / needed to win")
NEUTRAL = (300, 620)
EASY = (150, 378)
HUD = (22, 743)


def start_level_one(m, easy, row=0):
    m.click(*NEW_GAME)
    m.wait_text(292, 250, "level1")
    if easy:
        m.click(*EASY)
    m.click(*list_row(row))  # the list opens with level 1 chosen; a click keeps or moves the choice
    m.click(*PLAY)


def close_card_and_hold(game):
    """A click takes the card away and P at once holds the level as it starts: its banner
    and pointers then stand still however slowly the screen is read."""
    at = game.mark()
    game.move(*NEUTRAL)
    game.click(*NEUTRAL)
    game.key("p")
    game.wait_status("pause", after=at)


def click_until_taken(game, px, py, after, deadline=60.0):
    """Clicks the arrow at (px, py) until the game counts a turned arrow (its "clicks"
    status line after line number after): clicks while the level's banner shows, or
    before a pause has ended, are not taken. Returns the number of clicks."""
    end = time.monotonic() + scaled(deadline)
    clicks = 0
    while time.monotonic() < end:
        game.click(px, py)
        game.move(*NEUTRAL)
        clicks += 1
        settle = time.monotonic() + scaled(1.0)
        while time.monotonic() < settle:
            if any(line.startswith("clicks ") and line != "clicks 0" for line in game.status()[after:]):
                return clicks
            time.sleep(0.05)
    raise Failure(f"no click on the arrow at {(px, py)} was taken: {game.status()[after:]}")


def loss_reason(needed, escaped, convicts, out):
    """The lost panel's line of why, as gameplay::lossReason words it."""
    shot = convicts - escaped - out
    return f"{needed} needed; {escaped} escaped, {shot} shot, {out} still out: at most {escaped + out} can escape"


def sim_replays(folder):
    """Every replay the game wrote plays back through korvana-sim exactly (exit 0)."""
    names = sorted(os.listdir(folder.file("replays")))
    for name in names:
        r = subprocess.run([os.path.join(BIN_DIR, "korvana-sim"), "--replay", folder.file("replays", name)],
                           capture_output=True, text=True, timeout=scaled(120), cwd=folder.path)
        check(r.returncode == 0, f"{name} does not reproduce: {r.stdout[-300:]} {r.stderr[-300:]}")
    return names


def test_level_one_card_pointer_win_and_next():
    with GameFolder() as folder:
        s = Screen(folder)
        with Menu(folder) as m:
            start_level_one(m, easy=True)
            card = s.wait_text(card_heading(1), CARD_TOP + 20, name="card")
            close_card_and_hold(m.game)
            check(s.shows(goal(2, 4), CARD_TOP + 120, png=card), f"no goal on the card: {keep_shot(card)}")
            for i, line in enumerate(wrap(LEVEL1_HINT)):
                check(s.shows(line, CARD_TOP + 160 + 22 * i, png=card), f"hint line {line!r} missing: {keep_shot(card)}")
            # The note at the arrow, whole, beside the level's banner, which nothing covers.
            held = s.wait_near(POINTER_TEXT[2], POINTER_TEXT[0], POINTER_TEXT[1], name="pointer")
            check(text_pixels(held, BANNER) > 0, f"no banner with the pointers: {keep_shot(held)}")
            check(s.near(COUNTER_NOTE[2], COUNTER_NOTE[0], COUNTER_NOTE[1], png=held), f"no counter note: {keep_shot(held)}")
            m.game.key("p")
            panel = win_level_one(m.game, s)
            check(s.shows("Next", FIRST_BUTTON[1], x0=FIRST_BUTTON[0] - 20, png=panel), f"no Next: {keep_shot(panel)}")
            # Behind the panel the HUD still shows the level that ended.
            check(s.shows("Level - 1", HUD[1], x0=HUD[0], png=panel), f"the HUD's level behind the panel: {keep_shot(panel)}")
            m.game.key("Return")
            s.wait_text(card_heading(2), CARD_TOP + 20, name="card2")
        records = folder.read("records.txt").decode()
        # Its clicks are those of the game won: one, or none where a late click met a game
        # played again that the easy goal lets two convicts win alone.
        kept = re.search(r"^campaign 1 1 (\d+) [01] \d+$", records, re.M)
        check(kept, f"level 1's best not kept: {records!r}")
        check("tutorial 1\n" in records, f"the pointers' mark not kept: {records!r}")
        sim_replays(folder)
        # A second start: level 1 again shows its card, but no pointers; left to run out at
        # the normal difficulty it is lost, and its panel shows the best the first game won.
        with Menu(folder) as m:
            start_level_one(m, easy=False)
            s.wait_text(card_heading(1), CARD_TOP + 20, name="again")
            at = m.game.mark()
            m.game.key("Return")
            wait_until(lambda: text_pixels(s.shot("banner2"), BANNER) == 0, 60, step=0.3, message="the banner's end")
            check(not s.near(POINTER_TEXT[2], POINTER_TEXT[0], POINTER_TEXT[1], png=s.last),
                  f"the pointers came again: {keep_shot(s.last)}")
            m.game.wait_status("level-end lost", after=at, timeout=300)
            s.wait_text("Retry", FIRST_BUTTON[1], x0=FIRST_BUTTON[0] - 25, name="lost")
            check(kept_best(s, s.last, kept.group(1)), f"the first game's best ({kept.group(1)}) is not on the panel: {keep_shot(s.last)}")


def win_level_one(game, s):
    """Turns level 1's arrow as soon as the game takes a click (once the banner has gone)
    and returns the won panel's picture. The first convict is then still far from the
    arrow; should the click still come after it has passed (the level then ends lost),
    the level is played again from its card."""
    for attempt in range(3):
        at = game.mark()
        click_until_taken(game, *ARROW, after=at)
        end, _ = game.wait_status("level-end ", after=at, timeout=240)
        if end == "level-end won":
            return s.wait_text(counts_line(2, 2, 4), PANEL_TOP + 90, name=f"won{attempt}")
        s.wait_text("Retry", FIRST_BUTTON[1], x0=FIRST_BUTTON[0] - 25, name=f"lost{attempt}")
        print(f"level 1 lost (the click came late, attempt {attempt + 1}): played again")
        at = game.mark()
        game.key("Return")  # Retry
        game.wait_status("overlay card", after=at)
        s.wait_text(card_heading(1), CARD_TOP + 20, name=f"retry_card{attempt}")
        game.move(*NEUTRAL)
        game.key("Return")
        game.wait_status("overlay none", after=at)
    raise Failure(f"level 1 was lost three times: {keep_shot(s.last)}")


def kept_best(s, png, score):
    """The panel's best line holds the first game's won score (its clicks and time may vary).
    The score itself depends on when the arrow's click lands against the first convict's
    walk, which a loaded machine moves: read from the records, not assumed."""
    for clicks in range(1, 3):
        line = f"best: score {score}   clicks " + "9" * clicks + "   time 0:00.0"
        read = read_text(png, s.folder.file(FONT2), centred_x(line), PANEL_TOP + 186, len(line))
        if re.fullmatch(rf"best: score {score}   clicks \d+   time \d:\d\d\.\d", read):
            return True
    return False


def menu_or_end(game, after):
    """Waits for the pause menu that ESC opens, which holds the level from then on; a
    level that ended first is named as such."""
    line, _ = game.wait_status("overlay pause-menu", "level-end ", after=after)
    check(line == "overlay pause-menu", f"the level ended before ESC: {game.status()[after:]}")


def test_lost_level_retry_pause_menu_and_name_entry_back():
    with GameFolder() as folder:
        s = Screen(folder)
        with Menu(folder) as m:
            start_level_one(m, easy=False)
            s.wait_text(goal(3, 4), CARD_TOP + 120, name="card")
            at = m.game.mark()
            m.game.key("Return")
            m.game.move(*NEUTRAL)
            # Left to run out: two convicts at most reach a car of their colour.
            m.game.wait_status("level-end lost", after=at, timeout=300)
            lost_escaped = []

            def lost_panel(p):
                for escaped in range(3):
                    if s.shows(counts_line(escaped, 3, 4), PANEL_TOP + 90, png=p):
                        lost_escaped[:] = [escaped]
                        return True
                return False

            lost = s.wait_screen_until(lost_panel, name="lost")
            lost_escaped = lost_escaped[0]
            check(s.shows("Retry", FIRST_BUTTON[1], x0=FIRST_BUTTON[0] - 25, png=lost), f"no Retry: {keep_shot(lost)}")
            # The score as the rule it follows, and why the level was lost: of the four, those
            # neither escaped nor still walking were shot, and too few were left to win.
            check(s.shows("Lost: 0, the run's total can't go below 0", PANEL_TOP + 118, png=lost),
                  f"no score rule: {keep_shot(lost)}")
            reasons = [loss_reason(3, lost_escaped, 4, out) for out in range(0, 3 - lost_escaped)]
            check(any(s.shows(r, PANEL_TOP + 240, png=lost) for r in reasons),
                  f"none of {reasons} on the panel: {keep_shot(lost)}")
            m.game.key("Return")
            s.wait_text(card_heading(1), CARD_TOP + 20, name="retry_card")
            check(s.shows("Level - 1     Score - 0", HUD[1], x0=HUD[0], png=s.last), "the retry's score")
            m.game.key("Return")
            wait_until(lambda: text_pixels(s.shot("banner"), BANNER) == 0, 60, step=0.3, message="the banner's end")

            # ESC: the pause menu, and nothing moves for 3 s.
            held_from = m.game.mark()
            m.game.key("Escape")
            menu_or_end(m.game, held_from)
            s.wait_text("Resume", pause_item(0)[1] - 8, name="paused")
            wait_until(lambda: difference(s.last, s.shot("settled")) == 0 or False, 30, step=0.2,
                       message="a settled picture")
            still = s.last
            time.sleep(3.0)  # the time the picture must stand, not a wait for the game
            check(difference(still, s.shot("still")) == 0, f"the paused level moved: {keep_shot(still)}")
            m.game.key("Return")  # Resume
            wait_until(lambda: difference(still, s.shot("resumed")) > 0.0005, 60, step=0.3, message="play going on")

            # End run asks, then the name entry; Back comes back to the paused level.
            held_from = m.game.mark()
            m.game.key("Escape")
            menu_or_end(m.game, held_from)
            s.wait_text("End run", pause_item(3)[1] - 8, name="menu")
            m.game.click(*pause_item(3))
            # Convicts may score between the resume and the ESC: the question is read
            # wherever its score's digits put it.
            m.wait_question(372)
            m.game.click(*CONFIRM_END)
            m.wait_text(451, 200, "your score :")
            check(len(os.listdir(folder.file("replays"))) == 1, "the run was closed at the name entry")
            m.click(*NAME_BACK)
            s.wait_text("Resume", pause_item(0)[1] - 8, name="back")
            check(not s.shows(card_heading(1), CARD_TOP + 20, png=s.last), "Back restarted the level")
            check(len(os.listdir(folder.file("replays"))) == 1, "Back closed the run")
            m.game.key("Escape")  # Resume
            m.game.key("Escape")
            s.wait_text("End run", pause_item(3)[1] - 8, name="menu2")
            m.game.click(*pause_item(3))
            m.wait_question(372)
            m.game.click(*CONFIRM_END)
            m.wait_text(451, 200, "your score :")
            m.game.key("Escape")  # the name entry's ESC: the menu, the run ends
            m.wait_main_menu()
        names = sim_replays(folder)
        check(len(names) == 2, f"the runs are {names}")


def test_newcomer_who_follows_the_pointers_wins_level_one():
    """Level 1 at the default difficulty, played only as the pointers say: the rules panel
    says P stops the game and arrows still turn, the note at the arrow says when to click.
    So at each "click" the newcomer pauses, clicks the arrow where the note's ring is, and
    goes on once the note says to leave it. Won on the first try."""
    with GameFolder() as folder:
        s = Screen(folder)
        with Menu(folder) as m:
            start_level_one(m, easy=False)
            s.wait_text(card_heading(1), CARD_TOP + 20, name="card")
            at = m.game.mark()
            m.game.move(*NEUTRAL)
            m.game.key("Return")
            turns = 0
            while True:
                line, i = m.game.wait_status("pointer click ", "level-end ", after=at, timeout=240)
                if line.startswith("level-end "):
                    check(line == "level-end won", f"lost, following the pointers: {m.game.status()}")
                    break
                m.game.key("p")
                _, paused = m.game.wait_status("pause", after=i)
                # The HUD's score moves with its counter: each escape so far counts once.
                escaped = ([0] + [int(l.split()[1]) for l in m.game.status() if l.startswith("escaped ")])[-1]
                s.wait_text(f"Level - 1     Score - {425 * escaped}", HUD[1], x0=HUD[0], name=f"hud{escaped}")
                # Paused, the note says click until the arrow's way suits the next convict.
                while line.startswith("pointer click "):
                    _, _, x, y = line.split()
                    m.game.click(int(x), int(y))
                    m.game.move(*NEUTRAL)
                    turns += 1
                    line, paused = m.game.wait_status("pointer ", after=paused + 1)
                check(line.startswith("pointer leave "), f"after the clicks the pointer says {line!r}")
                m.game.key("p")
                _, at = m.game.wait_status("resume", after=paused)
            check(turns >= 1, "the pointers never said to click")
            s.wait_text(counts_line(3, 3, 4), PANEL_TOP + 90, name="won")
        sim_replays(folder)


def test_pointers_of_the_later_levels_and_turning_them_off():
    """Level 3 the first time: the note at a turning arrow the first pose shows, the car's
    and the counter's, clear of the banner. T hides them for good: level 2, never played,
    then shows none."""
    arrow_note = (403, 210, POINTER_TEXT[2])      # above the arrow by the jail's gate
    car_note = (664, 292, CAR_NOTE)               # above the green car on the right
    with GameFolder() as folder:
        with open(folder.file("level"), "w") as f:
            f.write(hashlib.sha1(b"level3").hexdigest())  # the campaign reached level 3
        s = Screen(folder)
        with Menu(folder) as m:
            start_level_one(m, easy=True, row=2)
            s.wait_text(card_heading(3), CARD_TOP + 20, name="card3")
            close_card_and_hold(m.game)
            held = s.wait_near(arrow_note[2], arrow_note[0], arrow_note[1], name="pointers3")
            for x0, y0, text in (car_note, COUNTER_NOTE):
                check(s.near(text, x0, y0, png=held), f"no {text!r}: {keep_shot(held)}")
            check(text_pixels(held, BANNER) > 0, f"no banner with the pointers: {keep_shot(held)}")
            m.game.key("t")
            hidden = s.wait_screen_until(lambda p: s.near(arrow_note[2], arrow_note[0], arrow_note[1], png=p) is None,
                                         name="hidden")
            # The held banner looks the same with and without the pointers: none is over it.
            check(region_difference(held, hidden, (BANNER[0], BANNER[1], BANNER[2] - BANNER[0], BANNER[3] - BANNER[1])) == 0,
                  f"the pointers touch the banner: {keep_shot(held)} {keep_shot(hidden)}")
        records = folder.read("records.txt").decode()
        check("pointers off\n" in records and "tutorial 3\n" in records, f"records: {records!r}")
        with Menu(folder) as m:
            start_level_one(m, easy=True, row=1)
            s.wait_text(card_heading(2), CARD_TOP + 20, name="card2")
            close_card_and_hold(m.game)
            wait_until(lambda: text_pixels(s.shot("held2"), BANNER) > 0 and
                       not s.shows(card_heading(2), CARD_TOP + 20, png=s.last), 60, step=0.3,
                       message="level 2 held under its banner")
            for x0, y0, text in (COUNTER_NOTE, (20, 60, "T: hide these pointers")):
                check(not s.near(text, x0, y0, png=s.last), f"pointers with the option off: {keep_shot(s.last)}")


def overview_point(cx, cy):
    """Where cell (cx, cy) shows in the overview on the 1024 x 768 screen."""
    height = 23.0 * 1.12 / 0.41421356 + 1.2  # the eye above the arrows' plane
    per_unit = 384.0 / (height * 0.41421356)
    return round(512 + (1.5 * cx - 18.0) * per_unit), round(384 + (1.5 * cy - 21.0) * per_unit)


def test_overview_shows_every_arrow_of_the_heaviest_level():
    source = os.path.join(SOURCE_DIR, "content", "levels", "campaign", "30_great_escape.txt")
    rows = [line for line in open(source).read().splitlines() if line and not line[0] in ";" and
            not line.startswith(("convicts", "speed"))]
    check(len(rows) == 25, "the map's rows")
    arrows = [(x, y) for y, row in enumerate(rows) for x, c in enumerate(row) if c.isdigit()]
    cars = [(x, y) for y, row in enumerate(rows) for x, c in enumerate(row) if c in "BKGRY"]
    with GameFolder() as folder:
        s = Screen(folder)
        level = compile_map(source, os.path.join(folder.root, "great_escape.lvx"))
        with Game(folder, args=["--map", level]) as game:
            game.wait_window()
            s.wait_text("Custom map", CARD_TOP + 20, name="card")
            game.key("Return")
            game.move(*NEUTRAL)
            wait_until(lambda: not s.shows("Custom map", CARD_TOP + 20), 30, step=0.2, message="the card's end")
            perspective = s.last
            game.key("Tab")
            # Looking down: the picture changes all over (the maze, the sky gone).
            wait_until(lambda: difference(perspective, s.shot("overview")) > 0.5, 30, step=0.2,
                       message="the overview")
            for x, y in cars + arrows:
                px, py = overview_point(x, y)
                check(50 < py < 730 and 0 < px < 1024, f"cell {(x, y)} at {(px, py)} is off the screen")
            # Clicks count once the banner (2 s of play after the card) has gone: the first
            # arrow is clicked until the game takes a click, then each of the others once,
            # and the game counts them all.
            before = s.shot("before")
            at = game.mark()
            first = arrows[0]
            click_until_taken(game, *overview_point(*first), after=at)
            for x, y in arrows[1:]:
                game.click(*overview_point(x, y))
            line, _ = game.wait_status(f"clicks {len(arrows)}", "level-end ", after=at)
            check(line != "level-end lost" and line != "level-end won",
                  f"the level ended while the arrows were clicked: {game.status()[at:]}")
            game.move(*NEUTRAL)
            # Each arrow's cell shows it turned.
            def unturned(png):
                return [(x, y) for x, y in arrows if region_difference(
                    before, png, (overview_point(x, y)[0] - 9, overview_point(x, y)[1] - 9, 18, 18)) < 0.15]
            wait_until(lambda: not unturned(s.shot("turned")), 60, step=0.5, message="every arrow turned")
            check(not s.shows("Retry", FIRST_BUTTON[1], x0=FIRST_BUTTON[0] - 25, png=s.last),
                  f"the level ended while the arrows were clicked: {keep_shot(s.last)}")
            game.key("Escape")
            s.wait_text("End run", pause_item(3)[1] - 8, name="menu")
            game.click(*pause_item(3))
            check(game.wait_exit(30) == 0, "the --map run did not end")
        names = sim_replays(folder)
        check(len(names) == 1, f"the runs are {names}")
        clicked = {(cx, cy) for cx, cy, _ in replay_clicks(folder.file("replays", names[0]))}
        check(clicked == set(arrows), f"clicked {sorted(clicked)}, the map's arrows are {sorted(arrows)}")


if __name__ == "__main__":
    run_tests([test_level_one_card_pointer_win_and_next, test_newcomer_who_follows_the_pointers_wins_level_one,
               test_pointers_of_the_later_levels_and_turning_them_off,
               test_lost_level_retry_pause_menu_and_name_entry_back,
               test_overview_shows_every_arrow_of_the_heaviest_level])
