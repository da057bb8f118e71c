"""A published map from the designer's hands to its page: gridwright makes and publishes a
map (one the convicts win on their own at hard) on a real korvana-server --verify with the
trial's won run; a second player's game lists it on the Online tab, downloads it, plays
and wins it at hard, and Send run on the results panel sends the run under a name typed
on the name entry; the host's worker checks it, the game says `map-run listed`, the map's
page shows the name in Best score with 1 play, and its Watch link plays the run in a
headless Chromium to the result line korvana-sim gives for the player's replay in
replays/. A later session that never lists the host's maps still offers Send run for the
downloaded map."""
import json
import os
import subprocess
import time
import urllib.request

from editor_e2e import BOX_TITLE, Editor, compile_map, map_title
from korvana_e2e import (BIN_DIR, CUSTOM_GAME, NAME_BACK, SOURCE_DIR, Failure, Game, GameFolder, check, find_window,
                         run_tests, scaled, wait_until, x)
from test_custom_pictures import EditorScreen
from test_menu_flow import Menu
from test_online_update import Server

SIM = os.path.join(BIN_DIR, "korvana-sim")
LANE = os.path.join(SOURCE_DIR, "tests", "e2e", "maps", "lane.txt")
WATCH_MAP = os.path.join(SOURCE_DIR, "tests", "web", "watch_map.mjs")
WEB_DIR = os.environ.get("KORVANA_WEB_DIR") or os.path.join(os.environ.get("KORVANA_BUILD_DIR", ""), "web")
NODE = os.environ.get("KORVANA_NODE") or "node"
TITLE = "Lane Map"
SAVED_NAME = "LaneMap.lvx"
PLAYER = "eve"
# The results panel's Send run, above Watch replay.
SEND_RUN = (512, 472)


def wait_line(path, prefix, timeout=60.0):
    """The words of the first "<ms> <words>" line of an editor status file starting with prefix."""
    deadline = time.monotonic() + scaled(timeout)
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                for line in f.read().splitlines():
                    words = line.split(" ", 1)[1] if " " in line else ""
                    if words.startswith(prefix):
                        return words
        time.sleep(0.1)
    seen = open(path, errors="replace").read() if os.path.exists(path) else "(no file)"
    raise Failure(f"no {prefix!r} line in {path} within {scaled(timeout)} s: {seen!r}")


def publish_with_gridwright(folder, server):
    """The designer's side: the lane map with an author and no title opened in gridwright;
    File > Publish (Ctrl+Shift+U) says what is missing; the title is typed, and the map is
    published on server with the trial's won run at hard (F5, then Ctrl+Shift+U and Return
    on the dialog's Publish); the map's id."""
    source = os.path.join(folder.root, "lane.txt")
    with open(LANE) as f, open(source, "w") as out:
        out.write("; author: E2E Designer\n" + f.read())
    lvx = compile_map(source, os.path.join(folder.root, "lane.lvx"))
    config = os.path.join(folder.root, "config", "korvana")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "gridwright.conf"), "w") as f:
        f.write(f"[publish]\nhost={server.base}\n")
    status = os.path.join(folder.root, "gridwright_status.txt")
    with Editor(folder, lvx, env={"GRIDWRIGHT_STATUS_FILE": status}) as editor:
        editor.wait_window(map_title("lane.lvx"))
        screen = EditorScreen(editor, folder)
        editor.key("ctrl+shift+u")
        refused = wait_line(status, "publish refused ")
        check("no title" in refused, f"Publish without a title: {refused!r}")
        main = editor.window
        editor.wait_window(BOX_TITLE)
        editor.key("Return")
        wait_until(lambda: not find_window(BOX_TITLE), 30, message="the message box's end")
        editor.window = main
        screen.click(*screen.title_field())
        x("xdotool", "type", "--delay", "30", TITLE, check_rc=True, timeout=30)
        editor.key("Return")
        editor.key("F5")
        check(wait_line(status, "trial ", timeout=180) == "trial done", "the trial did not end")
        editor.key("ctrl+shift+u")
        editor.wait_window("Publish")
        editor.key("Return")
        words = wait_line(status, "publish published ", timeout=180)
    map_id = int(words.split()[2])
    check(f"published map {map_id}" in server.log(), f"the host's log: {server.log()[-2000:]!r}")
    return map_id


def host_args(folder):
    for need in (os.path.join(WEB_DIR, "korvana_core.js"), os.path.join(WEB_DIR, "viewer.js")):
        check(os.path.isfile(need), f"no {need}: build the korvana_web target (scripts/web-build)")
    return ["--verify", "--campaign", folder.file("levels", "levels.lev"), "--web", WEB_DIR]


MAP_RUN_ENDS = ("map-run listed", "map-run dropped", "map-run refused", "map-run unsent", "map-run undecided")


def type_name_and_send(game, name, at):
    game.key(*["BackSpace"] * 32)
    game.key(*name)
    game.key("Return")
    game.wait_status("screen playing", after=at)
    line, _ = game.wait_status(*MAP_RUN_ENDS, after=at, timeout=180)
    check(line == "map-run listed", f"the run was not listed: {line}")


def send_run(m, at):
    """The won run's panel: Send run (the fourth button in the keys' round) opens the name
    entry for the run, whose Back returns to the panel; Send run again (a click), a name, Send."""
    m.game.key("Tab", "Tab", "Tab", "space")
    m.game.wait_status("screen name-entry", after=at)
    m.wait_text(456, 200, "your run :")
    back = m.game.mark()
    m.click(*NAME_BACK)
    m.game.wait_status("screen playing", after=back)
    again = m.game.mark()
    m.click(*SEND_RUN)
    m.game.wait_status("screen name-entry", after=again)
    type_name_and_send(m.game, PLAYER, again)


def check_page_and_watch(server, folder, map_id):
    with urllib.request.urlopen(f"{server.base}/maps/{map_id}", timeout=scaled(10)) as reply:
        page = reply.read().decode()
    check(PLAYER in page, f"the map's page does not name {PLAYER}")
    replays = sorted(os.path.join(folder.file("replays"), n) for n in os.listdir(folder.file("replays")))
    check(len(replays) == 1, f"the player's replays: {replays}")
    env = dict(os.environ, KORVANA_SIM=SIM, KORVANA_WEB_DIR=WEB_DIR)
    watched = subprocess.run([NODE, WATCH_MAP, server.base, str(map_id), PLAYER, "1", replays[0]],
                             capture_output=True, text=True, env=env, timeout=scaled(300))
    check(watched.returncode == 0 and watched.stdout.startswith("watched result "),
          f"node watch_map.mjs: {watched.stdout!r} {watched.stderr!r}")


def test_a_published_map_is_won_and_its_run_sent_to_its_page():
    with GameFolder() as folder:
        with Server(folder.root, host_args(folder)) as server:
            map_id = publish_with_gridwright(folder, server)
            with urllib.request.urlopen(server.base + "/api/maps", timeout=scaled(10)) as reply:
                listed = json.loads(reply.read())["maps"]
            check([m["id"] for m in listed] == [map_id], f"the host lists {listed}")
            with Menu(folder, server.env) as m:
                at = m.game.mark()
                m.click(*CUSTOM_GAME)
                m.game.wait_status("screen custom-game", after=at)
                m.game.key("o")
                m.game.wait_status("online-maps 1", after=at)
                m.game.key("Return")
                m.game.wait_status(f"map-saved {SAVED_NAME}", after=at)
                m.game.key("Return")
                m.game.wait_status("level-start custom", after=at)
                line, _ = m.game.wait_status("level-end ", after=at, timeout=120)
                check(line == "level-end won", f"the lane map was not won: {line}")
                send_run(m, at)
            check_page_and_watch(server, folder, map_id)
            # The map the player downloaded is noted, so a later session that never lists
            # the host's maps still offers Send run for it.
            check(listed[0]["digest"] in folder.read("published_maps.txt").decode(), "the download is not noted")
            with Game(folder, server.env, args=["--map", folder.file("levels", SAVED_NAME)]) as game:
                game.wait_window()
                at = game.mark()
                line, _ = game.wait_status("level-end ", after=at, timeout=120)
                check(line == "level-end won", f"the lane map was not won again: {line}")
                game.wait_status("overlay results", after=at)
                game.key("Tab", "Tab", "Tab", "space")
                game.wait_status("screen name-entry", after=at)
                type_name_and_send(game, "ida", at)
            with urllib.request.urlopen(server.base + "/api/maps", timeout=scaled(10)) as reply:
                plays = json.loads(reply.read())["maps"][0]["plays"]
            check(plays == 2, f"the host counts {plays} plays")


if __name__ == "__main__":
    run_tests([test_a_published_map_is_won_and_its_run_sent_to_its_page])
