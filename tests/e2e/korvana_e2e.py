"""Helpers for end-to-end tests: run the built game on a copy of its folder under the
test display and drive it with real input (xdotool), look at it with screenshots
(ImageMagick), and read the files it leaves behind."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BIN_DIR = os.environ.get("KORVANA_BIN_DIR", "")
GAME_DIR = os.environ.get("KORVANA_GAME_DIR", "")
SOURCE_DIR = os.environ.get("KORVANA_SOURCE_DIR", "")
WINDOW_TITLE = "Korvana"


def _time_factor():
    try:
        f = float(os.environ.get("KORVANA_TEST_TIME_FACTOR", "1"))
    except ValueError:
        return 1.0
    return f if 1.0 <= f <= 100.0 else 1.0


# Every deadline of these tests is generous and multiplied by this one factor, which
# scripts/test sets from the machine's load: a deadline only ends a test that would
# otherwise wait for ever, it never measures speed (the benchmarks do).
TIME_FACTOR = _time_factor()


def scaled(seconds):
    return seconds * TIME_FACTOR

# Places on the 1024 x 768 screen (the window is full-screen at the default size), shared
# by every test that drives the menus.
# The main menu: seven buttons 68 pixels apart from y 236.
NEW_GAME, CUSTOM_GAME, OPTIONS, HIGHSCORE, REPLAYS, UPDATE, EXIT = \
    (500, 270), (495, 338), (495, 406), (495, 474), (495, 542), (495, 610), (495, 678)
PLAY, BACK = (390, 605), (600, 605)
HIGHSCORE_BACK = (470, 605)
# The name entry: Send and Back apart on one line, Menu under them in the middle.
NAME_BACK, NAME_SEND, NAME_MENU = (643, 365), (380, 365), (512, 445)
# Over the night sky at the top right: no screen has a widget there.
POINTER_REST = (1010, 12)


def _no_host():
    """A loopback URL on which nothing answers, for as long as the tests run: the port is
    bound by this process and never listened on, so connecting is refused at once and no
    other program can take it."""
    global _NO_HOST_SOCKET
    import socket
    _NO_HOST_SOCKET = socket.socket()
    _NO_HOST_SOCKET.bind(("127.0.0.1", 0))
    return f"http://127.0.0.1:{_NO_HOST_SOCKET.getsockname()[1]}"


_NO_HOST_SOCKET = None
_NO_HOST_URL = None


def free_port():
    """A loopback port free at the moment (for a program that takes its port as given)."""
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def no_host_url():
    global _NO_HOST_URL
    if _NO_HOST_URL is None:
        _NO_HOST_URL = _no_host()
    return _NO_HOST_URL


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run_tests(tests):
    """Runs each test function, prints its result, exits 1 when any failed."""
    failed = 0
    for test in tests:
        name = test.__name__
        started = time.monotonic()
        try:
            test()
            print(f"PASS {name} ({time.monotonic() - started:.1f} s)", flush=True)
        except Exception as e:  # report every failure kind and go on with the next test
            failed += 1
            print(f"FAIL {name}: {type(e).__name__}: {e}", flush=True)
    sys.exit(1 if failed else 0)


def x(*args, check_rc=False, timeout=10):
    """Runs an X tool (xdotool, import, ...) on the test display."""
    r = subprocess.run(list(args), capture_output=True, text=True, timeout=scaled(timeout))
    if check_rc and r.returncode != 0:
        raise Failure(f"{args[0]} failed: {r.stderr.strip()}")
    return r


class GameFolder:
    """A fresh copy of the built game folder in a temporary directory, removed on exit.
    Only the program and its data are copied: none of the player's files that a game run
    in the build's folder (scripts/play) leaves there."""

    def __init__(self, source=None):
        self.source = source or GAME_DIR
        check(os.path.isfile(os.path.join(self.source, "korvana")),
              f"no game in {self.source!r}: build the korvana and korvana_content targets")
        self.root = tempfile.mkdtemp(prefix="korvana_e2e_")
        self.path = os.path.join(self.root, "game")
        skip = {"log.txt", "kv.cfg", "level", "patch.dat", "records.txt", "replays", "unsent", "map_pictures",
                "published_maps.txt"}
        shutil.copytree(self.source, self.path, symlinks=False,
                        ignore=lambda d, names: [n for n in names if d == self.source and n in skip])

    def file(self, *parts):
        return os.path.join(self.path, *parts)

    def read(self, *parts):
        with open(self.file(*parts), "rb") as f:
            return f.read()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.root, ignore_errors=True)


class Game:
    """One run of the game in a GameFolder (or of another program file, from another
    working folder), with the given command line arguments."""
    _runs = 0

    def __init__(self, folder, env=None, args=(), program=None, cwd=None):
        self.folder = folder
        self.stdout_path = os.path.join(folder.root, "stdout.txt")
        self.stderr_path = os.path.join(folder.root, "stderr.txt")
        # The game's status lines (docs/ARCHITECTURE.md): one file per run.
        Game._runs += 1
        self.status_path = os.path.join(folder.root, f"status{Game._runs}.txt")
        full_env = dict(os.environ)
        full_env["KORVANA_STATUS_FILE"] = self.status_path
        # No web host unless the test starts one: whatever host runs on the machine (on
        # the game's built-in port or another) is not this test's.
        full_env["KORVANA_WEB_HOST"] = no_host_url()
        full_env.update(env or {})
        full_env = {k: v for k, v in full_env.items() if v is not None}
        self._out = open(self.stdout_path, "wb")
        self._err = open(self.stderr_path, "wb")
        clear_screen()
        # The pointer off every button and lane: where the last test left it (on Exit, say)
        # the menu would draw that button lit and shaking, or a level an arrow's route.
        x("xdotool", "mousemove", str(POINTER_REST[0]), str(POINTER_REST[1]), check_rc=True)
        self.started = time.monotonic()
        # Its own process group: a message box may run in a child process of the game.
        self.proc = subprocess.Popen([program or folder.file("korvana"), *args], cwd=cwd or folder.path,
                                     env=full_env, stdout=self._out, stderr=self._err, start_new_session=True)
        self.window = None

    def stderr(self):
        with open(self.stderr_path, "r", errors="replace") as f:
            return f.read()

    def timed_status(self):
        """The status lines the game has written so far, as (the game's clock in ms, words)."""
        try:
            with open(self.status_path, "r", errors="replace") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        timed = []
        for line in lines:
            ms, _, words = line.partition(" ")
            if ms.isdigit() and words:  # a line still being written is left for the next read
                timed.append((int(ms), words))
        return timed

    def status(self):
        """The words of the status lines written so far."""
        return [words for _, words in self.timed_status()]

    def mark(self):
        """Where the status lines stand now: wait_status(..., after=mark) waits for a line
        written after this point."""
        return len(self.status())

    def wait_status(self, *lines, after=0, timeout=60.0):
        """Waits until the game writes one of lines (whole lines, or prefixes ending in a
        space) at or after line number after; returns (the line, its number)."""
        def found():
            for i, line in enumerate(self.status()[after:], after):
                if any(line == want or (want.endswith(" ") and line.startswith(want)) for want in lines):
                    return line, i
            return None
        deadline = time.monotonic() + scaled(timeout)
        while True:
            hit = found()
            if hit:
                return hit
            if self.proc.poll() is not None:
                hit = found()
                if hit:
                    return hit
                raise Failure(f"the game ended ({self.proc.returncode}) before {' or '.join(map(repr, lines))};"
                              f" its status lines: {self.status()[after:]}")
            if time.monotonic() > deadline:
                raise Failure(f"{' or '.join(map(repr, lines))} not among the status lines within"
                              f" {scaled(timeout):.0f} s; they are: {self.status()[after:]}")
            time.sleep(0.05)

    def find_window(self, title=WINDOW_TITLE):
        """A mapped window of this title (the game's own, or a message box it shows)."""
        return find_window(title)

    def wait_window(self, title=WINDOW_TITLE, timeout=20.0):
        """Waits until the game shows a window with this title; returns its id."""
        timeout = scaled(timeout)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise Failure(f"game ended with {self.proc.returncode} before its window showed;"
                              f" stderr: {self.stderr()!r}")
            wid = self.find_window(title)
            if wid:
                if title == WINDOW_TITLE:
                    self.window = wid
                return wid
            time.sleep(0.1)
        raise Failure(f"no window {title!r} within {timeout} s; the game still runs; stderr: {self.stderr()!r}")

    def wait_stderr(self, text, timeout=20.0):
        deadline = time.monotonic() + scaled(timeout)
        while time.monotonic() < deadline:
            if text in self.stderr():
                return
            if self.proc.poll() is not None and text not in self.stderr():
                break
            time.sleep(0.05)
        raise Failure(f"{text!r} not on stderr: {self.stderr()!r}")

    def focus(self, window=None):
        # The test display has no window manager: give the keyboard focus directly.
        target = window or self.window
        if target:
            x("xdotool", "windowfocus", target, timeout=5)

    def key(self, *names, window=None):
        self.focus(window)
        for name in names:
            x("xdotool", "key", "--clearmodifiers", name, check_rc=True)
            time.sleep(0.05)

    def move(self, px, py):
        # --sync waits for the pointer to move, so it would wait for ever when the
        # pointer already stands there.
        here = x("xdotool", "getmouselocation", "--shell").stdout
        if f"X={px}\n" in here and f"Y={py}\n" in here:
            return
        x("xdotool", "mousemove", "--sync", str(px), str(py), check_rc=True)

    def click(self, px, py, button=1):
        self.move(px, py)
        time.sleep(0.05)
        x("xdotool", "click", str(button), check_rc=True)

    def wait_exit(self, timeout=15.0):
        timeout = scaled(timeout)
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"game still running after {timeout} s")

    def running(self):
        return self.proc.poll() is None

    def stop(self):
        """Ends a run that a failed test left behind (only this game's own process)."""
        end_process_group(self.proc)
        self._out.close()
        self._err.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def end_process_group(proc):
    """Kills a program started in a session of its own, with its children, and reaps it."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        proc.wait()


def find_window(title):
    """Id of a viewable top-level window with exactly this title, or None. Read from
    xwininfo, which also sees titles stored as UTF-8 (message boxes)."""
    r = x("xwininfo", "-root", "-children")
    for line in r.stdout.splitlines():
        m = re.match(r'\s*(0x[0-9a-f]+) "(.*)":', line)
        if m and m.group(2) == title:
            info = x("xwininfo", "-id", m.group(1)).stdout
            if "IsViewable" in info:
                return m.group(1)
    return None


def clear_screen():
    """Paints the screen black. The test display has no window manager, so the last
    picture of an earlier run would stay on screen until the next game draws."""
    x("display", "-window", "root", "xc:black")


def screenshot(path):
    """The whole screen of the test display as a PNG."""
    x("import", "-window", "root", path, check_rc=True, timeout=20)
    return path


def colour_count(png):
    r = x("identify", "-format", "%k", png, check_rc=True)
    return int(r.stdout.strip())


def is_flat(png):
    return colour_count(png) <= 1


def pixel(png, px, py):
    """(r, g, b) of one pixel, 0..255."""
    r = x("convert", png, "-format", f"%[fx:int(255*p{{{px},{py}}}.r)] %[fx:int(255*p{{{px},{py}}}.g)] "
          f"%[fx:int(255*p{{{px},{py}}}.b)]", "info:", check_rc=True)
    return tuple(int(v) for v in r.stdout.split())


def difference(png_a, png_b):
    """Share of pixels (0..1) that differ between two screenshots."""
    r = x("compare", "-metric", "AE", "-fuzz", "3%", png_a, png_b, "null:")
    count = float((r.stderr or "0").split()[0])
    w, h = (int(v) for v in x("identify", "-format", "%w %h", png_a, check_rc=True).stdout.split())
    return count / (w * h)


def region_difference(png_a, png_b, box):
    """Share of pixels (0..1) that differ inside box (x, y, width, height) of two screenshots."""
    bx, by, bw, bh = box
    crop = f"[{bw}x{bh}+{bx}+{by}]"
    r = x("compare", "-metric", "AE", "-fuzz", "3%", png_a + crop, png_b + crop, "null:")
    return float((r.stderr or "0").split()[0]) / (bw * bh)


def wait_screen(path, predicate, timeout=30.0, message="the expected screen"):
    """Takes screenshots into path until predicate(path) holds; returns path. The game
    draws a few frames a second under the software renderer on a loaded machine, so
    what a step shows is waited for, never slept for."""
    timeout = scaled(timeout)
    deadline = time.monotonic() + timeout
    while True:
        screenshot(path)
        if predicate(path):
            return path
        if time.monotonic() > deadline:
            raise Failure(f"{message} not on screen within {timeout:.0f} s; the screen as last seen: {keep_shot(path)}")
        time.sleep(0.1)


def keep_shot(path):
    """A copy of a screenshot that outlives the test's folder, for the failure message."""
    folder = os.path.join(tempfile.gettempdir(), "korvana-e2e-failures")
    os.makedirs(folder, exist_ok=True)
    kept = os.path.join(folder, f"{time.strftime('%Y%m%d-%H%M%S')}-{os.getpid()}-{os.path.basename(path)}")
    shutil.copyfile(path, kept)
    return kept


def wait_change(reference, path, share, timeout=30.0, message="a change"):
    """Waits until the screen differs from the screenshot reference in more than share of its pixels."""
    return wait_screen(path, lambda p: difference(reference, p) > share, timeout, message)


def end_custom_run(game):
    """Ends a custom run by keys: Tab closes the level card if it still shows (else it only
    turns the overview on), ESC opens the pause menu, and its fourth item, End run, ends a
    custom run at once."""
    game.key("Tab", "Escape", "Down", "Down", "Down", "Return")


def to_main_menu(game, folder):
    """From the start of a run to the main menu: ESC as soon as the game says its logo
    shows (the logo leaves by itself after four seconds, and an ESC that came after that
    would meet the main menu and end the game), then the menu frame. Returns the menu's
    screenshot."""
    game.wait_window()
    game.wait_status("screen logo")
    at = game.mark()
    game.key("Escape")
    game.wait_status("screen main-menu", after=at)
    check(game.running(), "the game ended: the ESC came after the logo had gone")
    # Two screenshots in a row that agree: the menu frame, not a last logo frame still
    # reaching the screen.
    shots = [os.path.join(folder.root, f"to_menu_{i}.png") for i in range(2)]
    screenshot(shots[0])

    def settled(path):
        same = not is_flat(path) and difference(shots[0], path) < 0.01
        if not same:
            shutil.copyfile(path, shots[0])
        return same
    return wait_screen(shots[1], settled, message="the main menu")


def wait_until(predicate, timeout, step=0.1, message="condition"):
    timeout = scaled(timeout)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(step)
    raise Failure(f"{message} not reached within {timeout:.0f} s")
