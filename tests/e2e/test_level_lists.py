"""The level lists as a player meets them, by keyboard and double-click: the campaign list
opens on the first level not won with each row's bests, the keys move and Enter plays; the
custom list marks with Space and plays one map with Enter or a double-click."""
import hashlib
import os
import re
import time

from korvana_e2e import Failure, GameFolder, check, end_custom_run, wait_until, x, scaled
from test_menu_flow import HUD, Menu, custom_titles, hud_name, list_row

def write_progress(folder, level):
    with open(folder.file("level"), "w") as f:
        f.write(hashlib.sha1(f"level{level}".encode()).hexdigest())


def write_records(folder, lines):
    # The records file as the game keeps it in the player's folder.
    with open(folder.file("records.txt"), "w") as f:
        f.write("korvana records 1\n" + "".join(line + "\n" for line in lines) + "end\n")


def row_brightness(shot, row):
    """Mean brightness (0..1) of a list row: the selection bar fills it, text covers a little."""
    r = x("convert", shot, "-crop", f"410x14+294+{251 + 16 * row}", "+repage", "-colorspace", "gray",
          "-format", "%[fx:mean]", "info:", check_rc=True)
    return float(r.stdout)


def row_is_selected(m, row):
    """The selection bar lies behind this row and behind no other of the first rows."""
    shot = m.shot()
    return row_brightness(shot, row) > 0.45 and all(row_brightness(shot, r) < 0.3 for r in range(6) if r != row)


def replay_names(folder):
    d = folder.file("replays")
    return sorted(os.listdir(d)) if os.path.isdir(d) else []


def test_campaign_list_opens_on_the_first_level_not_won_and_keys_play():
    with GameFolder() as folder:
        write_progress(folder, 3)
        write_records(folder, ["campaign 1 1 4800 23 61000"])
        with Menu(folder) as m:
            m.game.key("Down", "Return")  # the main menu by keyboard: New Game
            m.wait_text(292, 250, "level1")
            # Level 1 carries its won mark, best score and fewest clicks at the row's end.
            best = "4800  23 clicks"
            best_x = 715 - 4 - 10 * len(best)
            # Word by word: the search light's beam behind the gaps can read as a glyph.
            m.wait_text(best_x, 250, "4800")
            m.wait_text(best_x + 60, 250, "23")
            m.wait_text(best_x + 90, 250, "clicks")
            check(m.text(best_x - 20, 250, 1) != " ", "no won mark before the best score")
            wait_until(lambda: row_is_selected(m, 1), 20, message="level 2 selected on entry")
            m.game.key("Down")
            wait_until(lambda: row_is_selected(m, 2), 20, message="level 3 selected after Down")
            m.game.key("Return")
            m.wait_text(*HUD, "Level - 3     Score - 0")


def test_a_double_click_on_a_campaign_row_plays_it():
    with GameFolder() as folder:
        write_progress(folder, 2)
        with Menu(folder) as m:
            m.game.key("Down", "Return")
            m.wait_text(292, 266, "level2")
            m.game.move(*list_row(0))
            x("xdotool", "click", "--repeat", "2", "--delay", "120", "1", check_rc=True)
            m.wait_text(*HUD, "Level - 1     Score - 0")


def test_custom_list_keys_mark_and_play_one_map():
    with GameFolder() as folder:
        maps = sorted(n for n in os.listdir(folder.file("levels")) if n.endswith(".lvx"))
        with Menu(folder) as m:
            m.game.key("Down", "Down", "Return")  # Custom Game
            m.wait_words(292, 250, custom_titles(folder)[0])
            m.game.key("Down", "Return")  # the second map alone
            m.wait_text(*HUD, hud_name(custom_titles(folder)[1]))
            end_custom_run(m.game)
            m.wait_words(292, 250, custom_titles(folder)[0])  # back on the custom screen
            wait_until(lambda: replay_names(folder), 30, message="the run's replay")
            played = replay_names(folder)
            check(len(played) == 1 and played[0].startswith(maps[1][:-4] + "_"), f"replays: {played}")
            # A double-click plays the row under the pointer alone.
            m.game.move(*list_row(2))
            x("xdotool", "click", "--repeat", "2", "--delay", "120", "1", check_rc=True)
            m.wait_text(*HUD, hud_name(custom_titles(folder)[2]))
            end_custom_run(m.game)
            wait_until(lambda: len(replay_names(folder)) == 2, 30, message="the second run's replay")
            check(any(n.startswith(maps[2][:-4] + "_") for n in replay_names(folder)), f"{replay_names(folder)}")


def convicts_of(folder, name):
    from korvana_e2e import BIN_DIR
    import subprocess
    out = subprocess.run([os.path.join(BIN_DIR, "korvana-level"), "info", folder.file("levels", name)],
                         capture_output=True, text=True, timeout=scaled(60)).stdout
    per_car = int(re.search(r"^convicts (\d+)", out, re.M).group(1))
    cars = int(re.search(r" car (\d+)", out).group(1))
    return per_car * cars


def test_custom_list_shows_titles_and_convict_counts():
    with GameFolder() as folder:
        maps = sorted(n for n in os.listdir(folder.file("levels")) if n.endswith(".lvx"))
        titles = custom_titles(folder)
        with Menu(folder) as m:
            m.game.key("Down", "Down", "Return")
            for row in range(3):
                m.wait_words(292, 250 + 16 * row, titles[row])
                number = str(convicts_of(folder, maps[row]))
                count_x = 715 - 4 - 10 * len(number + " convicts")
                m.wait_text(count_x, 250 + 16 * row, number)
                m.wait_text(count_x + 10 * (len(number) + 1), 250 + 16 * row, "convicts")


if __name__ == "__main__":
    from korvana_e2e import run_tests
    run_tests([test_campaign_list_opens_on_the_first_level_not_won_and_keys_play,
               test_a_double_click_on_a_campaign_row_plays_it,
               test_custom_list_keys_mark_and_play_one_map,
               test_custom_list_shows_titles_and_convict_counts])
