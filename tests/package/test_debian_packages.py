"""The Debian packages: scripts/package builds korvana, gridwright and korvana-server,
lintian finds no error and no unexplained warning, and in a throwaway Debian 12 root
(debootstrap, kept in the build folder; delete build/package/debian12 to make it anew)
apt installs them; the game started as /usr/games/korvana by a player reaches its main
menu on the test display with the installed data and writes only into the player's
folder; the host runs as its own user with its store in /var/lib/korvana and is not
enabled; apt purge leaves the root's files as they were before the installation."""
import glob
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import debian_root  # noqa: E402
from korvana_e2e import Game, check, pixel, run_tests, screenshot, wait_until  # noqa: E402

SOURCE_DIR = os.environ.get("KORVANA_SOURCE_DIR") or os.path.normpath(os.path.join(HERE, "..", ".."))
BUILD_DIR = os.environ.get("KORVANA_BUILD_DIR") or os.path.join(SOURCE_DIR, "build")
WORK = os.path.join(BUILD_DIR, "package")
DEBS = os.path.join(WORK, "debs")
PACKAGES = ("korvana", "gridwright", "korvana-server")
USER_FOLDER = "home/player/.local/share/korvana"
EDITOR_TITLE = "gridwright - new map"


def log(message):
    print(message, flush=True)


def project_version():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as f:
        return re.search(r"^project\(\w+ VERSION ([0-9.]+)", f.read(), re.M).group(1)


def deb_paths():
    found = [glob.glob(os.path.join(DEBS, f"{p}_{project_version()}_*.deb")) for p in PACKAGES]
    check(all(len(f) == 1 for f in found), f"the packages in {DEBS}: {found}")
    return [f[0] for f in found]


def needs_tools():
    check(os.geteuid() == 0, "the package test needs root (debootstrap, chroot, mount): run the suite as root")
    missing = [t for t in ("dpkg-buildpackage", "dh", "fakeroot", "lintian", "debootstrap") if not shutil.which(t)]
    check(not missing, f"missing {missing}: run scripts/setup-deps (debhelper fakeroot lintian debootstrap)")


def test_packages_build_and_pass_lintian():
    needs_tools()
    started = time.monotonic()
    r = subprocess.run(["bash", os.path.join(SOURCE_DIR, "scripts", "package"), "--no-lint", DEBS],
                       env={**os.environ, "KORVANA_PACKAGE_DIR": WORK}, capture_output=True, text=True, timeout=3000)
    check(r.returncode == 0, f"scripts/package failed ({r.returncode}):\n{r.stdout[-4000:]}\n{r.stderr[-4000:]}")
    log(f"scripts/package took {time.monotonic() - started:.0f} s")
    debs = deb_paths()
    for deb in debs:
        fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Version"], capture_output=True, text=True).stdout
        log(f"{os.path.basename(deb)}: {os.path.getsize(deb)} bytes")
        check(f"Version: {project_version()}\n" in fields, f"{deb} is not version {project_version()}: {fields}")

    lint = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info", "--show-overrides", *debs],
                          capture_output=True, text=True, timeout=1200)
    log("lintian:\n" + (lint.stdout + lint.stderr).strip())
    check(lint.returncode == 0, "lintian found errors or warnings")
    check(not re.search(r"^[EW]: ", lint.stdout, re.M), "lintian printed errors or warnings")
    # Every override says why, on the comment line above it.
    for path in glob.glob(os.path.join(SOURCE_DIR, "debian", "*lintian-overrides")):
        with open(path) as f:
            lines = [line.rstrip("\n") for line in f]
        for i, line in enumerate(lines):
            if line.strip() and not line.startswith("#"):
                check(i > 0 and lines[i - 1].startswith("# ") and len(lines[i - 1]) > 10,
                      f"{os.path.basename(path)}: the override {line!r} has no reason above it")

    contents = subprocess.run(["dpkg-deb", "-c", debs[0]], capture_output=True, text=True).stdout
    for name in ("./usr/games/korvana -> ", "./usr/share/games/korvana/levels/levels.lev",
                 "./usr/share/games/korvana/grafika/logo.bmp", "./usr/share/applications/com.tessark.korvana.desktop"):
        check(name in contents, f"the korvana package has no {name}")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(url):
    try:
        with urllib.request.urlopen(url, timeout=10) as reply:
            return reply.status, reply.read()
    except urllib.error.HTTPError as e:
        return e.code, b""
    except OSError:
        return None, b""


def dependencies(debs):
    """The packages' dependencies on other packages, as one apt satisfy string."""
    depends = set()
    for deb in debs:
        fields = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True, text=True).stdout
        depends |= {d.strip() for d in fields.replace("\n", " ").split(",") if d.strip() and d.split()[0] not in PACKAGES}
    return ", ".join(sorted(depends))


def root_with_dependencies(debs, archives):
    """A fresh Debian 12 root with the packages' dependencies installed beforehand, so
    that its files before and after purge differ only by what the packages themselves
    do. The root with the dependencies is kept for the next run with the same ones."""
    pristine = debian_root.DebianRoot(os.path.join(WORK, "debian12"))
    pristine.ensure(log, archives)
    depends = dependencies(debs)
    kept = debian_root.DebianRoot(os.path.join(WORK, "debian12-deps"))
    run_folder = os.path.join(WORK, "debian12-run")
    started = time.monotonic()
    if os.path.exists(kept.file(".korvana-deps")):
        with open(kept.file(".korvana-deps")) as f:
            if f.read() == depends:
                root = kept.fresh_copy(run_folder)
                log(f"a fresh root with the dependencies (kept) took {time.monotonic() - started:.0f} s")
                return root
    for attempt in (1, 2):
        root = pristine.fresh_copy(run_folder)
        try:
            with debian_root.Mounts(root, archives):
                root.apt("satisfy", depends)
            break
        except debian_root.RootError:
            if attempt == 2:
                raise
            log("the dependencies could not be installed: fresh package lists, then once more")
            pristine.update(archives)
    debian_root.remove_tree(kept.path)
    # Copied while nothing is mounted in it.
    debian_root.run(["cp", "-a", "--reflink=auto", root.path, kept.path], timeout=1200)
    with open(kept.file(".korvana-deps"), "w") as f:
        f.write(depends)
    log(f"a fresh root with the dependencies took {time.monotonic() - started:.0f} s")
    return root


def difference(before, after):
    lines = []
    for path in sorted(set(before) | set(after)):
        if before.get(path) != after.get(path):
            lines.append(f"{path}: {before.get(path)} -> {after.get(path)}")
    return lines


def check_host(root):
    """The host's unit as installed: not enabled; run as it says (on a free port), as its
    own user, it answers and keeps its store in /var/lib/korvana."""
    unit = root.file("lib/systemd/system/korvana-server.service")
    check(os.path.exists(unit), "no korvana-server.service")
    check(not glob.glob(root.file("etc/systemd/system/*.wants/korvana-server.service")),
          "the host's service is enabled at installation")
    user = root.chroot("getent", "passwd", "korvana").stdout.strip().split(":")
    check(user[5] == "/var/lib/korvana" and user[6].endswith("nologin") and int(user[2]) < 1000,
          f"the host's user: {user}")
    st = os.stat(root.file("var/lib/korvana"))
    check(st.st_uid == int(user[2]) and oct(st.st_mode & 0o777) == "0o750",
          f"/var/lib/korvana is {st.st_uid} {oct(st.st_mode)}")
    with open(unit) as f:
        text = f.read()
    command = re.search(r"^ExecStart=(.*)$", text, re.M).group(1).split()
    check(re.search(r"^User=korvana$", text, re.M) is not None, "the unit does not run as korvana")
    port = free_port()
    proc = subprocess.Popen(["chroot", f"--userspec={user[2]}:{user[3]}", root.path, "/usr/bin/env", "-i",
                             "PATH=/usr/bin:/bin", "/bin/sh", "-c", 'cd /var/lib/korvana && exec "$@"', "sh",
                             *command, "--port", str(port)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        replies = {}

        def answers():
            replies["/"] = get(f"http://127.0.0.1:{port}/")
            return replies["/"][0] is not None

        wait_until(answers, 60, step=0.2, message="the host's answer")
        check(replies["/"][0] == 200, f"GET / answered {replies['/'][0]}")
        status, wasm = get(f"http://127.0.0.1:{port}/web/korvana_core.wasm")
        check(status == 200 and wasm[:4] == b"\0asm", f"GET /web/korvana_core.wasm answered {status}")
        stores = [n for n in os.listdir(root.file("var/lib/korvana")) if n.startswith("scores.db")]
        check(stores, "no scores.db in /var/lib/korvana")
        check(os.stat(root.file("var/lib/korvana/scores.db")).st_uid == int(user[2]), "scores.db is not korvana's")
    finally:
        os.killpg(proc.pid, 9)
        out = proc.communicate()[0]
    log("korvana-server in the root: " + out.decode(errors="replace").strip()[-600:])


class PrivateDisplay:
    """An X server of the test's own (Xvfb, no TCP), so the package test holds no shared
    display while it builds and installs for minutes: only its game and editor use it."""

    def __enter__(self):
        for n in range(180, 260):
            if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
                continue
            # -noreset: the server would reset as the game (its only client) ends, and
            # refuse the editor that connects at that moment.
            self.proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-ac",
                                          "-noreset"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # Another server may take the same number first: this one then ends, try the next.
            wait_until(lambda: self.proc.poll() is not None or os.path.exists(f"/tmp/.X11-unix/X{n}"),
                       60, step=0.1, message="Xvfb's socket")
            if self.proc.poll() is None:
                self.saved = os.environ.get("DISPLAY")
                os.environ["DISPLAY"] = f":{n}"
                return f":{n}"
        raise RuntimeError("no free X display number for Xvfb in :180-:259")

    def __exit__(self, *exc):
        if self.saved is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = self.saved
        self.proc.terminate()
        try:
            self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Scratch:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="korvana_package_")
        self.path = self.root


def check_game(root):
    """/usr/games/korvana, started by the player from the home folder under the test
    display, reaches the main menu with the installed data and ends with ESC, and
    /usr/games/gridwright opens its window; only the player's folder (and Mesa's shader cache in the player's cache folder) gets files.
    Returns what the game added."""
    with PrivateDisplay() as display:
        return check_game_on(root, display)


def check_game_on(root, display):
    help_text = root.chroot("/usr/games/korvana", "--help").stdout
    check("usage: korvana" in help_text, f"/usr/games/korvana --help: {help_text!r}")
    editor_help = root.chroot("/usr/games/gridwright", "--help").stdout
    check("usage: gridwright" in editor_help, f"/usr/games/gridwright --help: {editor_help!r}")
    before = root.snapshot()
    scratch = Scratch()
    env = ["HOME=/home/player", "USER=player", f"DISPLAY={display}", "ALSOFT_DRIVERS=null",
           "PATH=/usr/local/bin:/usr/bin:/bin:/usr/games"]
    args = [f"--userspec={debian_root.PLAYER_ID}:{debian_root.PLAYER_ID}", root.path, "/usr/bin/env", "-i", *env,
            "/bin/sh", "-c", "cd /home/player && exec korvana"]
    with Game(scratch, program="chroot", args=args) as game:
        game.wait_window(timeout=120)
        shots = []

        def menu_shown():
            shots.append(screenshot(os.path.join(scratch.root, f"screen_{len(shots)}.png")))
            return pixel(shots[-1], 100, 100) != (0, 0, 0)

        wait_until(menu_shown, 120, step=0.5, message="the main menu after the logo")
        game.key("Escape")
        check(game.wait_exit(60) == 0, f"ESC on the main menu ended with {game.proc.returncode}: {game.stderr()}")
    # The editor opens its window: Qt's X11 platform plugin comes with the package.
    editor_args = args[:-1] + ["cd /home/player && exec gridwright"]
    with Game(scratch, program="chroot", args=editor_args) as editor:
        editor.wait_window(title=EDITOR_TITLE, timeout=120)
    with open(root.file(USER_FOLDER + "/log.txt"), "rb") as f:
        text = f.read()
    check(b"Num of custom levels" in text and b"ERROR" not in text, f"the game's log: {text!r}")
    check(os.stat(root.file(USER_FOLDER + "/kv.cfg")).st_uid == debian_root.PLAYER_ID, "kv.cfg is not the player's")
    after = root.snapshot()
    changed = [path for path in set(before) | set(after) if before.get(path) != after.get(path)]
    # The player's folder, the editor's own (its autosave of unsaved work), and Mesa's
    # shader cache in the player's cache folder (the GL driver's own, as for every GL
    # program of the player).
    editor_folder = "home/player/.local/share/gridwright"
    allowed = ("home/player/.local", "home/player/.local/share", USER_FOLDER, editor_folder, "home/player/.cache",
               "home/player/.cache/mesa_shader_cache")
    outside = sorted(p for p in changed if p not in allowed and not p.startswith(USER_FOLDER + "/") and
                     not p.startswith(editor_folder + "/") and
                     not p.startswith("home/player/.cache/mesa_shader_cache/"))
    check(not outside, "the game wrote outside the player's folder:\n" + "\n".join(outside))
    check(all(p not in before for p in changed), f"the game changed files that were there: {changed}")
    return changed


def install_run_and_purge(root, debs):
    before = root.snapshot()
    inside = debian_root.copy_debs(root, debs)
    names = " ".join("./" + os.path.basename(d) for d in inside)
    r = root.chroot("/bin/sh", "-c", f"cd /debs && apt install -y -q {names}")
    check(all(f"Setting up {p} " in r.stdout for p in PACKAGES), f"apt install: {r.stdout[-3000:]}")
    check_host(root)
    players_files = check_game(root)
    root.apt("purge", *PACKAGES)
    # What the game made in the player's home is the player's: no package removes it.
    after = {path: value for path, value in root.snapshot().items() if path not in players_files}
    for p in PACKAGES:
        status = root.chroot("dpkg-query", "-W", "-f=${Status}", p, check=False).stdout
        check(not status.startswith("install"), f"{p} still {status}")
    check(root.chroot("getent", "passwd", "korvana", check=False).returncode != 0, "the user korvana is left")
    check(root.chroot("getent", "group", "korvana", check=False).returncode != 0, "the group korvana is left")
    changes = difference(before, after)
    check(not changes, "apt purge left the root changed:\n" + "\n".join(changes[:60]))
    log(f"install, run and purge: {len(before)} paths in the root, the same before and after")


def test_packages_install_run_and_purge():
    needs_tools()
    debs = deb_paths()
    archives = os.path.join(WORK, "apt-archives")
    root = root_with_dependencies(debs, archives)
    with debian_root.Mounts(root, archives):
        install_run_and_purge(root, debs)
    # A failed run's root stays for a look inside; a passed one goes.
    debian_root.remove_tree(root.path)


if __name__ == "__main__":
    run_tests([test_packages_build_and_pass_lintian, test_packages_install_run_and_purge])
