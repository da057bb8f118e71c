"""The online side says what happened: with no web host the highscore screen says there
is no connection, Update says so, and Send keeps the score in the player's folder and says
so on the main menu and in the log; the next start with a host on loopback sends it, once."""
import os
import re
import socket
import subprocess
import time

from korvana_e2e import BIN_DIR, Failure, Game, GameFolder, check, to_main_menu, wait_until, scaled
from play_screens import PANEL_TOP, centred_x, counts_line
from test_menu_flow import (HIGHSCORE, HUD, NAME_SEND, NOTE_Y, UPDATE, ZERO_SCORE_NOTE, Menu, centred, wait_name_field,
                            wait_send_says)

SERVER = os.path.join(BIN_DIR, "korvana-server")


def closed_port_url():
    """A loopback address where nothing listens."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    return f"http://127.0.0.1:{port}"


class Host:
    """korvana-server on a free loopback port with its own database."""

    def __init__(self, root, args=()):
        self.out = open(os.path.join(root, "host.out"), "w+")
        os.makedirs(os.path.join(root, "files"), exist_ok=True)
        self.proc = subprocess.Popen([SERVER, "--bind", "127.0.0.1", "--port", "0", "--db",
                                      os.path.join(root, "scores.db"), "--files", os.path.join(root, "files"), *args],
                                     stdout=self.out, stderr=subprocess.STDOUT)
        wait_until(lambda: re.search(r"listening on (http://\S+)", self.log()), 15, message="the host listening")
        self.url = re.search(r"listening on (http://\S+)", self.log()).group(1)

    def log(self):
        self.out.seek(0)
        return self.out.read()

    def puts(self):
        return [l for l in self.log().splitlines() if "action=put" in l]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=scaled(15))
        self.out.close()


def message_x(text):
    return max(4, 512 - len(text) * 5)


def test_no_host_keeps_the_score_and_the_next_start_sends_it_once():
    with GameFolder() as folder:
        env = {"KORVANA_WEB_HOST": closed_port_url()}
        with Menu(folder, env=env) as m:
            m.click(*HIGHSCORE)
            text = "No connection to the top ten"
            m.wait_text(message_x(text), 380, text)
            m.game.key("Escape")
            m.wait_main_menu()
            m.click(*UPDATE)
            m.wait_text(message_x("No connection"), 212, "No connection")

            # Level 1 at easy wins on its own; Escape on its results panel ends the run.
            m.game.key("Home", "Return")
            m.wait_text(292, 250, "level1")
            m.game.key("Left", "Return")
            m.wait_text(*HUD, "Level - 1     Score - 0")
            won = counts_line(2, 2, 4)
            m.wait_text(centred_x(won), PANEL_TOP + 90, won, timeout=240)
            m.game.key("Escape")
            m.wait_text(451, 200, "your score :")
            m.game.key("shift+a", "n", "n")
            wait_name_field(m, "Ann")
            check(m.text(centred(ZERO_SCORE_NOTE), NOTE_Y, 7) != ZERO_SCORE_NOTE[:7], "a won level's score said to be 0")
            m.click(*NAME_SEND)
            wait_send_says(m, "no host")
            kept = os.listdir(folder.file("unsent"))
            check(len(kept) == 1 and kept[0].endswith(".kvs"), f"unsent/: {kept}")
            m.exits_on_escape()

        host = Host(folder.root)
        try:
            for run in range(2):
                env = {"KORVANA_WEB_HOST": host.url}
                with Game(folder, env=env) as game:
                    to_main_menu(game, folder)
                    wait_until(lambda: len(host.puts()) >= 1, 30, message="the kept score at the host")
                    wait_until(lambda: not os.listdir(folder.file("unsent")), 30, message="an empty queue")
                    game.key("Escape")
                    check(game.wait_exit(timeout=30) == 0, "the game did not end")
                puts = host.puts()
                check(len(puts) == 1 and "name=Ann" in puts[0], f"run {run + 1}: the host saw {puts}")
            listed = subprocess.run(["curl", "-s", host.url + "/highscore.php"], capture_output=True, text=True,
                                    timeout=scaled(30)).stdout
            check(listed.startswith("Ann|"), f"the top ten: {listed!r}")
        finally:
            host.stop()


if __name__ == "__main__":
    from korvana_e2e import run_tests
    run_tests([test_no_host_keeps_the_score_and_the_next_start_sends_it_once])
