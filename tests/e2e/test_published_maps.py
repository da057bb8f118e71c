"""A published map from the designer's hands to its page: a map the convicts win on their
own at hard is published on a real korvana-server --verify (put in its store as the verify
worker does); a player's game lists it on the Online tab, downloads it, plays and wins it
at hard, and Send run on the results panel sends the run under a name typed on the name
entry; the host's worker checks it, the game says `map-run listed`, the map's page shows
the name in Best score with 1 play, and its Watch link plays the run in a headless
Chromium to the result line korvana-sim gives for the player's replay in replays/."""
import json
import os
import subprocess
import urllib.request

from editor_e2e import compile_map
from korvana_e2e import BIN_DIR, CUSTOM_GAME, SOURCE_DIR, GameFolder, check, run_tests, scaled
from test_menu_flow import Menu
from test_online_update import Server

SEED_MAPS = os.path.join(BIN_DIR, "seed_maps")
SIM = os.path.join(BIN_DIR, "korvana-sim")
LANE = os.path.join(SOURCE_DIR, "tests", "e2e", "maps", "lane.txt")
WATCH_MAP = os.path.join(SOURCE_DIR, "tests", "web", "watch_map.mjs")
WEB_DIR = os.environ.get("KORVANA_WEB_DIR") or os.path.join(os.environ.get("KORVANA_BUILD_DIR", ""), "web")
NODE = os.environ.get("KORVANA_NODE") or "node"
TITLE = "Lane Map"
SAVED_NAME = "LaneMap.lvx"
PLAYER = "eve"


def seed_map(folder):
    """The lane map published under TITLE into the store the Server opens: its id."""
    check(os.path.isfile(SEED_MAPS), f"no {SEED_MAPS}: build the seed_maps target")
    lvx = compile_map(LANE, os.path.join(folder.root, "lane.lvx"))
    proof = os.path.join(folder.root, "proof.kvr")
    with open(proof, "wb") as f:
        f.write(b"a proof the host keeps")
    done = subprocess.run([SEED_MAPS, os.path.join(folder.root, "scores.db"), "map", lvx, proof, TITLE,
                           "E2E Designer", ""], capture_output=True, text=True, timeout=scaled(60))
    check(done.returncode == 0 and done.stdout.startswith("map "), f"seed_maps: {done.stdout!r} {done.stderr!r}")
    return int(done.stdout.split()[1])


def host_args(folder):
    for need in (os.path.join(WEB_DIR, "korvana_core.js"), os.path.join(WEB_DIR, "viewer.js")):
        check(os.path.isfile(need), f"no {need}: build the korvana_web target (scripts/web-build)")
    return ["--verify", "--campaign", folder.file("levels", "levels.lev"), "--web", WEB_DIR]


def send_run(m, at):
    """The won run's panel: Send run (the fourth button in the keys' round), a name, Send."""
    m.game.key("Tab", "Tab", "Tab", "space")
    m.wait_text(456, 200, "your run :")
    m.game.key(*["BackSpace"] * 32)
    m.game.key(*PLAYER)
    m.game.key("Return")
    m.game.wait_status("map-run listed", "map-run dropped", "map-run refused", "map-run unsent",
                       "map-run undecided", after=at, timeout=180)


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
        map_id = seed_map(folder)
        with Server(folder.root, host_args(folder)) as server:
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
                lines = m.game.status()[at:]
            check("map-run listed" in lines, f"the run was not listed: {[l for l in lines if 'map-run' in l]}; "
                  f"the host said {server.log()[-2000:]!r}")
            check_page_and_watch(server, folder, map_id)
            # The map the player downloaded is noted for later sessions.
            check(listed[0]["digest"] in folder.read("published_maps.txt").decode(), "the download is not noted")


if __name__ == "__main__":
    run_tests([test_a_published_map_is_won_and_its_run_sent_to_its_page])
