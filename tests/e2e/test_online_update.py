"""The online services in the running game against a real korvana-server on a free
loopback port, the game pointed at it: the top ten fetched at start-up shows on the
highscore screen, and the Update button fetches a signed patch and the patcher, which
replaces a level."""
import hashlib
import os
import re
import struct
import subprocess
import tempfile
import time
import urllib.parse
import urllib.request

from korvana_e2e import BIN_DIR, HIGHSCORE, HIGHSCORE_BACK, UPDATE, GameFolder, check, run_tests, scaled, wait_until, x
import test_menu_flow as menu_flow
from test_menu_flow import read_text

SERVER = os.path.join(BIN_DIR, "korvana-server")


class Server:
    """korvana-server on a free loopback port, with a fresh database and files folder. The
    game is pointed at it with env (KORVANA_WEB_HOST), so any other host on the machine,
    on the game's built-in port or another, is no concern of these tests."""

    def __init__(self, root, args=()):
        self.files = os.path.join(root, "files")
        os.makedirs(self.files)
        self.out = open(os.path.join(root, "server.out"), "w+")
        self.proc = subprocess.Popen([SERVER, "--bind", "127.0.0.1", "--port", "0",
                                      "--db", os.path.join(root, "scores.db"), "--files", self.files, *args],
                                     stdout=self.out, stderr=subprocess.STDOUT)
        listening = lambda: re.search(r"listening on (http://\S+)", self.log())
        deadline = time.monotonic() + scaled(15)
        while not listening():
            check(self.proc.poll() is None and time.monotonic() < deadline, f"server: {self.log()!r}")
            time.sleep(0.05)
        self.base = listening().group(1)
        self.env = {"KORVANA_WEB_HOST": self.base}

    def log(self):
        self.out.seek(0)
        return self.out.read()

    def requests(self):
        return [l for l in self.log().splitlines() if l.startswith("GET ")]

    def put(self, name, score):
        digest = hashlib.sha1(f"name{name},score{score}".encode()).hexdigest()
        query = urllib.parse.urlencode({"action": "put", "name": name, "score": score, "hash": digest})
        with urllib.request.urlopen(f"{self.base}/highscore.php?{query}", timeout=scaled(5)) as r:
            check(r.status == 200, f"put {name} {score}: {r.status}")

    def sign(self, name):
        check(subprocess.run([SERVER, "sign", os.path.join(self.files, name)]).returncode == 0, f"sign {name}")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(timeout=scaled(10))
        self.out.close()


def dpack(entries):
    """A dPack archive of (second name, bytes) entries."""
    banner = b"dPack v1.546. by Tessark software"
    directory = b""
    for name, _ in entries:
        directory += bytes([4, len(name)]) + b"file" + name.encode() + struct.pack("<iii", 0, 0, 0)
    base = len(banner) + 8 + len(directory)
    directory, offset = b"", 0
    for name, data in entries:
        directory += bytes([4, len(name)]) + b"file" + name.encode() + struct.pack("<iii", 0, offset, len(data))
        offset += len(data)
    return banner + struct.pack("<HHi", 0, len(entries), base) + directory + b"".join(d for _, d in entries)


class Menu(menu_flow.Menu):
    def highscore_line(self, i, score_digits):
        """Name and score of row i of the top ten, read at two thirds (they are printed at 1.5)."""
        shot = self.shot()
        small = shot.replace(".png", "-small.png")
        x("convert", shot, "-filter", "box", "-resize", "66.6667%", small, check_rc=True)
        font = self.folder.file("grafika", "font3.bmp")
        # Rows from y 264, 30 apart; names at x 351; scores end at x 771.
        name = read_text(small, font, 234, 176 + 20 * i, 6)
        score = read_text(small, font, 514 - 10 * score_digits, 176 + 20 * i, score_digits)
        return "".join(c for c in score + name if c.isalnum())

    def quit(self):
        self.exits_on_escape()


def test_top_ten_at_start_up_fills_the_highscore_screen():
    with tempfile.TemporaryDirectory() as root, Server(root) as server, GameFolder() as folder:
        server.put("Ann", 1200)
        server.put("Bob", 950)
        with Menu(folder, server.env) as m:
            check(server.requests()[-1] == "GET /highscore.php 200", f"requests: {server.requests()}")
            m.click(*HIGHSCORE)
            m.wait_other_screen()
            # Letters and digits only: the blanks and dash sit on the screen's ruled lines.
            expected = ["1200Ann", "950Bob", ""]  # a place nobody reached shows its rank alone
            lines = []
            deadline = time.monotonic() + scaled(20)
            while lines != expected and time.monotonic() < deadline:
                lines = [m.highscore_line(i, digits) for i, digits in enumerate((4, 3, 3))]
            check(lines == expected, f"highscore lines {lines}")
            m.click(*HIGHSCORE_BACK)
            m.quit()
        log = folder.read("log.txt").decode("latin-1")
        check("\nDownloading TOP 10\n\n" in log and "Unable to connect" not in log, f"log: {log!r}")


def offer_update(server, folder):
    """The host offers 1.0.3: a signed patch that changes the first sample level, and
    the signed patcher. Returns the level's path and its patched bytes."""
    level = "levels/" + sorted(n for n in os.listdir(folder.file("levels")) if n.endswith(".lvx"))[0]
    new_level = folder.read(*level.split("/")) + b"\x00patched"
    with open(os.path.join(server.files, "update.cfg"), "w") as f:
        f.write("version 1.0.3\npatch patch.dat\n")
    with open(os.path.join(server.files, "patch.dat"), "wb") as f:
        f.write(dpack([(level, new_level)]))
    server.sign("patch.dat")
    with open(os.path.join(BIN_DIR, "patcher.exe"), "rb") as src, \
            open(os.path.join(server.files, "patcher.exe"), "wb") as dst:
        dst.write(src.read())
    server.sign("patcher.exe")
    return level, new_level


def test_update_button_applies_a_signed_patch():
    with tempfile.TemporaryDirectory() as root, Server(root) as server, GameFolder() as folder:
        level, new_level = offer_update(server, folder)
        check(not os.path.exists(folder.file("patcher.exe")), "the game folder already has a patcher")
        with Menu(folder, server.env) as m:
            m.click(*UPDATE)
            wait_until(lambda: os.path.exists(folder.file("patch.log")) and not os.path.exists(folder.file("patch.dat")),
                       30, message="the patcher's run")
            check(folder.read(*level.split("/")) == new_level, "the level was not replaced")
            check(b"patch.dat removed" in folder.read("patch.log"), f"patch.log: {folder.read('patch.log')!r}")
            check(m.game.running(), "the game stopped")
            m.quit()
        check(server.requests()[1:] == ["GET /update.php 200", "GET /download/patch.dat 200",
                                        "GET /download/patch.dat.sig 200", "GET /download/patcher.exe 200",
                                        "GET /download/patcher.exe.sig 200"], f"requests: {server.requests()}")


def test_update_button_does_not_start_a_tampered_patcher_in_the_folder():
    with tempfile.TemporaryDirectory() as root, Server(root) as server, GameFolder() as folder:
        level, _ = offer_update(server, folder)
        old_level = folder.read(*level.split("/"))
        tampered = b"#!/bin/sh\ntouch started\n"
        with open(folder.file("patcher.exe"), "wb") as f:
            f.write(tampered)
        os.chmod(folder.file("patcher.exe"), 0o755)
        with Menu(folder, server.env) as m:
            m.click(*UPDATE)
            refused = b"Bad signature for patcher.exe in the game folder: not started"
            wait_until(lambda: refused in folder.read("log.txt"), 30, message="the refusal in the log")
            check(m.game.running(), "the game stopped")
            m.quit()
        check(not os.path.exists(folder.file("started")), "the tampered patcher ran")
        check(folder.read("patcher.exe") == tampered, "the patcher in the folder was changed")
        check(folder.read(*level.split("/")) == old_level, "the level was changed")
        check(server.requests()[1:] == ["GET /update.php 200", "GET /download/patch.dat 200",
                                        "GET /download/patch.dat.sig 200", "GET /download/patcher.exe.sig 200"],
              f"requests: {server.requests()}")


if __name__ == "__main__":
    run_tests([test_top_ten_at_start_up_fills_the_highscore_screen, test_update_button_applies_a_signed_patch,
               test_update_button_does_not_start_a_tampered_patcher_in_the_folder])
