"""A web host that takes 8 s over every answer (a verifying korvana-server behind a small
delaying proxy on loopback): the game reaches its menu while the top ten is still on its
way, Send keeps the game drawing while its requests wait (the pointer drawn by the game
is seen following the mouse while a request is held) and says what it is doing, and once
the host has verified the run the highscore screen lists the score. Quitting while a
request is held ends the game without waiting for the answer."""
import glob
import os
import re
import select
import socket
import threading
import time
import urllib.parse

from korvana_e2e import Failure, GameFolder, check, region_difference, run_tests, wait_screen, wait_until
from play_screens import CARD_TOP, PANEL_TOP, Screen, card_heading, counts_line
from test_learning_play import start_level_one
from test_menu_flow import FONT2, HIGHSCORE, NAME_SEND, UPDATE, read_text
from test_online_queue import Host, message_x
from test_online_update import Menu

DELAY = 8.0
SENDING = "Sending your score..."
WAITING = "Your score was sent: waiting for verification..."
LISTED = "Your score was verified and is in the top ten"
FETCHING = "Fetching the top ten..."
NO_CONNECTION = "No connection to the top ten"
HIGHSCORE_BACK = (470, 605)


class SlowProxy:
    """Passes each request on to the host after holding it DELAY seconds, as a slow or far
    host would; the first request that holds `gate` is never answered (held until its
    client gives up). It notes which requests it holds, and those whose client went away
    while held."""

    def __init__(self, target_url, delay, gate=None):
        url = urllib.parse.urlsplit(target_url)
        self.target = (url.hostname, url.port)
        self.delay = delay
        self.gate = gate
        self.closing = threading.Event()
        self.lock = threading.Lock()
        self.seen = []        # request lines in the order they came
        self.holding = {}     # number -> request line, while held
        self.abandoned = []   # request lines whose client closed before the answer
        # The game's status lines when each was given up: read from status_lines, a
        # callable the test sets, so that what the game showed first is told by its own
        # lines rather than by how long the machine took.
        self.status_lines = lambda: []
        self.abandoned_after = []
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.url = f"http://127.0.0.1:{self.listener.getsockname()[1]}"
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def held(self, part):
        """The number of a request held now whose line holds part, or None."""
        with self.lock:
            return next((n for n, line in self.holding.items() if part in line), None)

    def still_held(self, number):
        with self.lock:
            return number in self.holding

    def close(self):
        self.closing.set()
        self.listener.close()
        self.thread.join(timeout=10)

    def _accept(self):
        self.listener.settimeout(0.2)
        while not self.closing.is_set():
            try:
                conn, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _read_request(self, conn):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(65536)
            if not chunk:
                return None
            data += chunk
        head, body = data.split(b"\r\n\r\n", 1)
        lines = head.split(b"\r\n")
        length = 0
        for line in lines[1:]:
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":", 1)[1])
        while len(body) < length:
            chunk = conn.recv(65536)
            if not chunk:
                return None
            body += chunk
        # One request per connection: the host closes after its answer.
        headers = [line for line in lines[1:] if not line.lower().startswith(b"connection:")]
        return lines[0].decode("latin-1"), b"\r\n".join([lines[0], *headers, b"Connection: close"]) + b"\r\n\r\n" + body

    def _hold(self, conn, line):
        """Waits out the delay (or the gate); False when the client went away meanwhile."""
        gated = False
        with self.lock:
            number = len(self.seen)
            self.seen.append(line)
            self.holding[number] = line
            if self.gate and self.gate in line and not any(self.gate in l for l in self.seen[:-1]):
                gated = True
        deadline = time.monotonic() + (120 if gated else self.delay)
        try:
            while time.monotonic() < deadline and not self.closing.is_set():
                readable, _, _ = select.select([conn], [], [], 0.1)
                if readable and not conn.recv(1, socket.MSG_PEEK):
                    shown = self.status_lines()
                    with self.lock:
                        self.abandoned.append(line)
                        self.abandoned_after.append(shown)
                    return False
            return not gated and not self.closing.is_set()
        finally:
            with self.lock:
                del self.holding[number]

    def _serve(self, conn):
        with conn:
            conn.settimeout(30)
            try:
                request = self._read_request(conn)
                if request is None or not self._hold(conn, request[0]):
                    return
                with socket.create_connection(self.target, timeout=30) as up:
                    up.sendall(request[1])
                    while True:
                        chunk = up.recv(65536)
                        if not chunk:
                            break
                        conn.sendall(chunk)
            except OSError:
                pass


def pointer_follows_while_held(m, proxy, attempts=8):
    """With a request held by the proxy, the pointer that the game draws goes where the
    mouse was moved after the request came: a frame was drawn while the request waits.
    Tried again on a later held request when the host answered before the screen was
    read (a loaded machine reads its screen slowly)."""
    spots = [(150, 690), (870, 690)]
    box = lambda p: (p[0] - 8, p[1] - 8, 40, 40)
    for attempt in range(attempts):
        here, there = spots[attempt % 2], spots[(attempt + 1) % 2]
        m.game.move(*here)
        before = m.shot()
        wait_until(lambda: proxy.held("") is not None, 60, message="a request held by the host")
        number = proxy.held("")
        m.game.move(*there)
        try:
            wait_screen(m.path(), lambda p: region_difference(before, p, box(there)) > 0.03, 10,
                        "the pointer where the mouse went")
        except Failure:
            if proxy.still_held(number):
                raise
            continue
        if proxy.still_held(number):
            return
    raise Failure("the host answered every request before the pointer was seen moving")


def status_lines_in(root):
    """The words of the status lines of the game in the folder root (its one status file)."""
    words = []
    for path in sorted(glob.glob(os.path.join(root, "status*.txt"))):
        with open(path, errors="replace") as f:
            words += [line.split(" ", 1)[1] for line in f.read().splitlines() if " " in line]
    return words


def test_slow_host_keeps_the_game_drawing_and_lists_the_verified_score():
    with GameFolder() as folder:
        s = Screen(folder)
        host = Host(folder.root, ["--verify", "--campaign", folder.file("levels", "levels.lev")])
        proxy = SlowProxy(host.url, DELAY, gate="GET /highscore.php")
        proxy.status_lines = lambda: status_lines_in(folder.root)
        try:
            with Menu(folder, env={"KORVANA_WEB_HOST": proxy.url}) as m:
                # The menus came while the start-up's top ten is held by the host, which
                # never answers it: a game that waited for it would show its menu only
                # after giving up on it (10 s). On a slow machine the 10 s may pass before
                # the test looks; then the game's own lines, read as it gave up, must
                # already hold the menu.
                gave_up = [shown for line, shown in zip(proxy.abandoned, proxy.abandoned_after)
                           if line.startswith("GET /highscore.php")]
                check(proxy.held("GET /highscore.php") is not None or
                      (gave_up and "screen main-menu" in gave_up[0]),
                      f"the menu came after the game gave up on the top ten: held {proxy.seen}, "
                      f"abandoned {proxy.abandoned} after the lines {proxy.abandoned_after}")
                m.click(*HIGHSCORE)
                # The screen says the list is on its way (unless 10 s have passed already).
                wait_screen(m.path(), lambda p: reads(m, p, 380, FETCHING) or reads(m, p, 380, NO_CONNECTION), 30,
                            f"{FETCHING!r} or {NO_CONNECTION!r}")
                # Given up on after 10 s, and said so.
                m.wait_text(message_x(NO_CONNECTION), 380, NO_CONNECTION, timeout=60)
                m.click(*HIGHSCORE_BACK)
                m.wait_main_menu()

                # Level 1 at easy is won by the convicts on their own; the panel's Menu
                # leads to the name entry.
                start_level_one(m, easy=True)
                s.wait_text(card_heading(1), CARD_TOP + 20, name="card")
                m.game.key("Return")
                s.wait_text(counts_line(2, 2, 4), PANEL_TOP + 90, timeout=240, name="won")
                m.game.key("Escape")
                m.wait_text(451, 200, "your score :")
                m.game.key("shift+n", "e", "w")
                m.wait_text(390, 270, "New")
                m.click(*NAME_SEND)
                wait_until(lambda: proxy.held("action=put") is not None, 30, message="the score at the host")
                m.wait_text(message_x(SENDING), 212, SENDING, timeout=DELAY)
                pointer_follows_while_held(m, proxy)

                m.wait_text(message_x(WAITING), 212, WAITING, timeout=120)
                m.wait_text(message_x(LISTED), 212, LISTED, timeout=180)
                verified = re.search(r"verified New (\d+)", host.log())
                check(verified, f"the host's log: {host.log()[-800:]!r}")
                score = verified.group(1)
                m.click(*HIGHSCORE)
                m.wait_text(message_x(LISTED), 562, LISTED)
                line = m.highscore_line(0, len(score))
                check(line == score + "New", f"the top ten's first line reads {line!r}, the host verified {score}")
                m.click(*HIGHSCORE_BACK)
                m.wait_main_menu()

                # Quitting with a request held: the game ends without its answer.
                m.click(*UPDATE)
                wait_until(lambda: proxy.held("GET /update.php") is not None, 30, message="the update check at the host")
                m.game.key("Escape")
                check(m.game.wait_exit(timeout=30) == 0, "the game did not end well")
                check(any("/update.php" in line for line in proxy.abandoned),
                      f"the game waited for the update's answer: held {proxy.seen}, abandoned {proxy.abandoned}")
            log = folder.read("log.txt").decode("latin-1")
            check("\nSending highscore -> New - " + score + "\n" in log, f"log: {log[-1500:]!r}")
            check("Verification of New - " + score + ": listed" in log, f"log: {log[-1500:]!r}")
        finally:
            proxy.close()
            host.stop()


def reads(m, png, y, text):
    """The centred text stands at y."""
    return read_text(png, m.folder.file(FONT2), message_x(text), y, len(text)) == text


if __name__ == "__main__":
    run_tests([test_slow_host_keeps_the_game_drawing_and_lists_the_verified_score])
