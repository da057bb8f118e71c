"""scripts/play starts a web host of its own where the game will ask when none answers
there, whatever other hosts run on the machine, and the host ends with the game (quit
from its menu), found by the process id the script names."""
import os
import re
import subprocess

from korvana_e2e import SOURCE_DIR, check, clear_screen, find_window, free_port, run_tests, scaled, wait_until, x


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A process that ended but is not yet reaped by its parent counts as gone.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def status(path):
    """The words of the game's status lines (after its clock)."""
    return [line.partition(" ")[2] for line in read(path).splitlines()]


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def test_play_stops_the_host_it_started():
    clear_screen()
    root = os.environ.get("TMPDIR", "/tmp")
    log_path = os.path.join(root, f"play-script-{os.getpid()}.log")
    status_path = os.path.join(root, f"play-script-{os.getpid()}.status")
    if os.path.exists(status_path):
        os.remove(status_path)
    # The game asks a port nothing answers on: the script must start its host there.
    url = f"http://127.0.0.1:{free_port()}"
    env = dict(os.environ, KORVANA_WEB_HOST=url, KORVANA_STATUS_FILE=status_path)
    log = open(log_path, "w")
    script = subprocess.Popen(["bash", os.path.join(SOURCE_DIR, "scripts", "play")], stdout=log,
                              stderr=subprocess.STDOUT, start_new_session=True, env=env)
    host = None
    try:
        # The script installs and builds first.
        wait_until(lambda: "screen logo" in status(status_path) or script.poll() is not None, 600,
                   step=0.5, message="the game's logo")
        m = re.search(r"started a local web host for the top ten, process (\d+) on (\S+)", read(log_path))
        check(m, f"scripts/play started no web host: {read(log_path)[-800:]!r}")
        host = int(m.group(1))
        check(alive(host), "the host it started is not running")
        check(m.group(2) == url, f"the host runs on {m.group(2)}, the game asks {url}")
        window = find_window("Korvana")
        check(window, "no game window")
        # Past the logo to the main menu, then Escape there quits.
        x("xdotool", "windowfocus", window)
        x("xdotool", "key", "Escape")
        wait_until(lambda: "screen main-menu" in status(status_path), 60, message="the main menu")
        x("xdotool", "windowfocus", window)
        x("xdotool", "key", "Escape")
        check(script.wait(timeout=scaled(60)) == 0, f"scripts/play ended with {script.returncode}")
        wait_until(lambda: not alive(host), 15, message="the host's end")
        server_log = read(os.path.join(SOURCE_DIR, "build", "server-data", "server.log"))
        check("GET /highscore.php" in server_log, f"the game did not ask the host: {server_log[-400:]!r}")
    finally:
        if script.poll() is None:
            os.killpg(script.pid, 9)
            script.wait()
        if host is not None and alive(host):
            os.kill(host, 9)
        log.close()
        if os.path.exists(status_path):
            os.remove(status_path)


if __name__ == "__main__":
    run_tests([test_play_stops_the_host_it_started])
