"""Helpers for end-to-end tests of the editor: gridwright from a copy of the game
folder under the test display, with its own settings folder."""
import os
import subprocess
import time

from korvana_e2e import BIN_DIR, Failure, check, clear_screen, end_process_group, find_window, scaled, x

# The editor's window title for a new map, and the title of its message boxes.
NEW_MAP_TITLE = "gridwright - new map"
BOX_TITLE = "gridwright"


def map_title(name):
    """The window title of the map file NAME."""
    return f"gridwright - {name}"


def compile_map(text_path, out_path):
    """A map file from a text map, with the level tool."""
    r = subprocess.run([os.path.join(BIN_DIR, "korvana-level"), "compile", text_path, out_path],
                       capture_output=True, text=True, timeout=scaled(60))
    check(r.returncode == 0, f"korvana-level compile {text_path}: {r.stderr.strip()}")
    return out_path


def window_origin(wid):
    """The window's upper left corner on the screen."""
    info = x("xwininfo", "-id", wid, check_rc=True).stdout
    left = int(info.split("Absolute upper-left X:")[1].split()[0])
    top = int(info.split("Absolute upper-left Y:")[1].split()[0])
    return left, top


class Editor:
    """One run of gridwright from the game folder, on the X display (not offscreen)."""

    def __init__(self, folder, *args, env=None):
        self.folder = folder
        self.stderr_path = os.path.join(folder.root, "editor_stderr.txt")
        extra = env or {}
        env = dict(os.environ)
        # Settings and autosaves in the test's own folders, never the user's.
        env.update({"QT_QPA_PLATFORM": "xcb", "XDG_CONFIG_HOME": os.path.join(folder.root, "config"),
                    "XDG_DATA_HOME": os.path.join(folder.root, "data")})
        env.update(extra)
        self._err = open(self.stderr_path, "wb")
        clear_screen()
        self.proc = subprocess.Popen([folder.file("gridwright"), *args], cwd=folder.path, env=env,
                                     stdout=subprocess.DEVNULL, stderr=self._err, start_new_session=True)
        self.window = None

    def stderr(self):
        with open(self.stderr_path, "r", errors="replace") as f:
            return f.read()

    def wait_window(self, title, timeout=30.0):
        timeout = scaled(timeout)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise Failure(f"gridwright ended with {self.proc.returncode}; stderr: {self.stderr()!r}")
            wid = find_window(title)
            if wid:
                self.window = wid
                return wid
            time.sleep(0.1)
        raise Failure(f"no window {title!r} within {timeout} s; stderr: {self.stderr()!r}")

    def key(self, *names):
        # No window manager on the test display: give the keyboard focus directly.
        x("xdotool", "windowfocus", self.window, timeout=5)
        for name in names:
            x("xdotool", "key", "--clearmodifiers", name, check_rc=True)
            time.sleep(0.05)

    def stop(self):
        end_process_group(self.proc)
        self._err.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
