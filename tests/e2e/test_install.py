"""The installed game: cmake --install into a temporary prefix lays out the programs, the
game data, desktop entries, the icon and AppStream metadata, which pass their validators;
the installed game started with a temporary HOME reaches the main menu reading its data
from the prefix, keeps kv.cfg and log.txt in the player's folder, lists the player's own
maps with the shipped ones, and writes nothing into the prefix or where it was started."""
import os
import shutil
import subprocess
import tempfile

from korvana_e2e import GAME_DIR, Game, check, pixel, run_tests, screenshot, wait_until, x, scaled

BUILD_DIR = os.environ.get("KORVANA_BUILD_DIR", "")
APP_IDS = ("com.tessark.korvana", "com.tessark.gridwright")
DEFAULT_OPTIONS = bytes([0x00, 0x04, 0x00, 0x03, 0x1E, 0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00])


class Scratch:
    """A temporary folder with the prefix, the home folder and an empty working folder."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="korvana_install_")
        self.prefix = os.path.join(self.root, "prefix")
        self.home = os.path.join(self.root, "home")
        self.path = os.path.join(self.root, "elsewhere")
        os.makedirs(self.home)
        os.makedirs(self.path)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.root, ignore_errors=True)


def tree(folder):
    """Every file below folder with its size and modification time."""
    found = {}
    for base, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(base, name)
            st = os.lstat(path)
            found[os.path.relpath(path, folder)] = (st.st_size, st.st_mtime_ns)
    return found


def run(*args):
    r = subprocess.run(list(args), capture_output=True, text=True, timeout=scaled(300))
    check(r.returncode == 0, f"{' '.join(args)} failed ({r.returncode}): {r.stdout[-1500:]} {r.stderr[-1500:]}")
    return r


def install(scratch):
    run("cmake", "--install", BUILD_DIR, "--prefix", scratch.prefix)


def wait_for_menu(game, scratch):
    """The loading picture and the logo screen leave the screen black around the logo;
    the menu frame covers it."""
    game.wait_window(timeout=60)
    shots = []

    def menu_shown():
        shots.append(screenshot(os.path.join(scratch.root, f"screen_{len(shots)}.png")))
        return pixel(shots[-1], 100, 100) != (0, 0, 0)

    wait_until(menu_shown, 60, step=0.5, message="the main menu after the logo")


def test_install_lays_out_valid_desktop_files():
    check(BUILD_DIR and os.path.isdir(BUILD_DIR), f"no build folder {BUILD_DIR!r}")
    with Scratch() as s:
        install(s)
        for program in ("korvana", "gridwright", "korvana-level", "korvana-sim"):
            check(os.access(os.path.join(s.prefix, "bin", program), os.X_OK), f"no bin/{program}")
        data = os.path.join(s.prefix, "share", "korvana")
        for name in ("grafika/logo.bmp", "grafika/interface.dat", "sound/siren.wav", "levels/levels.lev"):
            with open(os.path.join(data, name), "rb") as f, open(os.path.join(GAME_DIR, name), "rb") as g:
                check(f.read() == g.read(), f"share/korvana/{name} differs from the game folder's")
        check(any(n.endswith(".ogg") for n in os.listdir(os.path.join(data, "music"))), "no music installed")
        for app in APP_IDS:
            desktop = os.path.join(s.prefix, "share", "applications", app + ".desktop")
            r = run("desktop-file-validate", desktop)
            check(r.stdout.strip() == "", f"desktop-file-validate on {app}: {r.stdout}")
            run("appstreamcli", "validate", "--no-net", os.path.join(s.prefix, "share", "metainfo", app + ".metainfo.xml"))
        run("appstreamcli", "validate-tree", "--no-net", s.prefix)
        icon = os.path.join(s.prefix, "share", "icons", "hicolor", "256x256", "apps", APP_IDS[0] + ".png")
        size = x("identify", "-format", "%w %h %[channels]", icon, check_rc=True).stdout.split()
        check(size[:2] == ["256", "256"] and "a" in size[2], f"the icon is {size}")
        help_text = run(os.path.join(s.prefix, "bin", "gridwright"), "--help").stdout
        check("korvana/levels" in help_text, "gridwright --help says nothing of the player's maps")


def test_installed_game_keeps_the_players_files_at_home():
    with Scratch() as s:
        install(s)
        own = os.path.join(s.home, ".local", "share", "korvana", "levels")
        os.makedirs(own)
        shipped = sorted(n for n in os.listdir(os.path.join(s.prefix, "share", "korvana", "levels"))
                         if n.endswith(".lvx"))
        check(shipped, "no sample maps installed")
        # The player's copy of a shipped map is one row; a map of the player's own is another.
        shutil.copy(os.path.join(s.prefix, "share", "korvana", "levels", shipped[0]), own)
        shutil.copy(os.path.join(s.prefix, "share", "korvana", "levels", shipped[0]), os.path.join(own, "own.lvx"))
        before = tree(s.prefix)
        env = {"HOME": s.home, "XDG_DATA_HOME": None}
        with Game(s, env=env, program=os.path.join(s.prefix, "bin", "korvana")) as game:
            wait_for_menu(game, s)
            game.key("Escape")
            check(game.wait_exit(30) == 0, f"ESC on the main menu ended with {game.proc.returncode}")
        user = os.path.join(s.home, ".local", "share", "korvana")
        with open(os.path.join(user, "kv.cfg"), "rb") as f:
            check(f.read() == DEFAULT_OPTIONS, "kv.cfg in the player's folder is not the first start's")
        with open(os.path.join(user, "log.txt"), "rb") as f:
            log = f.read()
        check(log.startswith(b">>>>> Korvana by Tessark software <<<<<"), f"log.txt starts {log[:80]!r}")
        check(f"Num of custom levels {len(shipped) + 1}\n".encode() in log, f"custom levels in the log: {log!r}")
        check(b"ERROR" not in log and b"WARNING : Height" not in log, f"the log has problems: {log!r}")
        check(tree(s.prefix) == before, "the game wrote into the prefix")
        check(os.listdir(s.path) == [], f"the game wrote where it was started: {os.listdir(s.path)}")


def test_installed_game_follows_xdg_data_home():
    with Scratch() as s:
        install(s)
        xdg = os.path.join(s.root, "xdg")
        with Game(s, env={"HOME": s.home, "XDG_DATA_HOME": xdg}, program=os.path.join(s.prefix, "bin", "korvana")) as game:
            game.wait_window(timeout=60)
            wait_until(lambda: os.path.exists(os.path.join(xdg, "korvana", "log.txt")), 30, message="log.txt")
            game.key("Escape")   # the logo screen goes to the menu
            game.key("Escape")
            check(game.wait_exit(30) == 0, f"the game ended with {game.proc.returncode}")
        check(os.path.exists(os.path.join(xdg, "korvana", "kv.cfg")), "no kv.cfg under XDG_DATA_HOME")
        check(not os.path.exists(os.path.join(s.home, ".local")), "the game wrote into ~/.local despite XDG_DATA_HOME")


if __name__ == "__main__":
    run_tests([test_install_lays_out_valid_desktop_files, test_installed_game_keeps_the_players_files_at_home,
               test_installed_game_follows_xdg_data_home])
