"""The custom game screen's Online tab against a real korvana-server on a free loopback
port: a map published on the host (put in its store as the verify worker does) is listed,
Return downloads it into the player's levels folder with the listed SHA-1, the tab goes
back to My maps with the map chosen, and Return plays it."""
import hashlib
import json
import os
import subprocess
import urllib.request

from korvana_e2e import BIN_DIR, CUSTOM_GAME, GameFolder, check, run_tests, scaled
from test_menu_flow import Menu
from test_online_update import Server

SEED_MAPS = os.path.join(BIN_DIR, "seed_maps")
TITLE = "Online Test Map"
SAVED_NAME = "OnlineTestMap.lvx"


def seed_map(folder):
    """A shipped sample map published under TITLE into the store the Server opens."""
    check(os.path.isfile(SEED_MAPS), f"no {SEED_MAPS}: build the seed_maps target")
    sample = sorted(n for n in os.listdir(folder.file("levels")) if n.endswith(".lvx"))[0]
    proof = os.path.join(folder.root, "proof.kvr")
    with open(proof, "wb") as f:
        f.write(b"a proof the host keeps")
    done = subprocess.run([SEED_MAPS, os.path.join(folder.root, "scores.db"), "map", folder.file("levels", sample),
                           proof, TITLE, "E2E Designer", ""], capture_output=True, text=True, timeout=scaled(60))
    check(done.returncode == 0 and done.stdout.startswith("map "), f"seed_maps: {done.stdout!r} {done.stderr!r}")


def test_a_published_map_is_listed_downloaded_and_played():
    with GameFolder() as folder:
        seed_map(folder)
        with Server(folder.root) as server:
            with urllib.request.urlopen(server.base + "/api/maps", timeout=scaled(10)) as reply:
                listed = json.loads(reply.read())["maps"]
            check(len(listed) == 1 and listed[0]["title"] == TITLE, f"the host lists {listed}")
            check(not os.path.exists(folder.file("levels", SAVED_NAME)), "the map is there before the download")
            with Menu(folder, server.env) as m:
                at = m.game.mark()
                m.click(*CUSTOM_GAME)
                m.game.wait_status("screen custom-game", after=at)
                m.game.key("o")
                m.game.wait_status("online-maps 1", after=at)
                m.game.key("Return")
                m.game.wait_status(f"map-saved {SAVED_NAME}", after=at)
                with open(folder.file("levels", SAVED_NAME), "rb") as f:
                    saved = hashlib.sha1(f.read()).hexdigest()
                check(saved == listed[0]["digest"], f"the saved map's SHA-1 is {saved}, the host lists "
                      f"{listed[0]['digest']}")
                # Back on My maps with the new map chosen: Return plays it.
                m.game.key("Return")
                m.game.wait_status("level-start custom", after=at)
            check(any(r.startswith(f"GET /maps/{listed[0]['id']}.lvx") for r in server.requests()),
                  f"the host was not asked for the file: {server.requests()}")


if __name__ == "__main__":
    run_tests([test_a_published_map_is_listed_downloaded_and_played])
