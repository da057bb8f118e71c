"""scripts/play leaves nothing running: the web host it started ends with the game (quit
from its menu), found by the host's process id."""
import os
import subprocess
import sys
import time

from korvana_e2e import SOURCE_DIR, Failure, check, clear_screen, find_window, wait_until, x


def host_pids():
    r = subprocess.run(["pgrep", "-x", "korvana-server"], capture_output=True, text=True)
    return {int(p) for p in r.stdout.split()}


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A process that ended but is not yet reaped by its parent counts as gone.
    with open(f"/proc/{pid}/stat") as f:
        return f.read().split(")")[-1].split()[0] != "Z"


def test_play_stops_the_host_it_started():
    before = host_pids()
    if before:
        print(f"SKIP a web host already runs ({sorted(before)}): scripts/play would not start its own", flush=True)
        sys.exit(77)
    clear_screen()
    log = open(os.path.join(os.environ.get("TMPDIR", "/tmp"), f"play-script-{os.getpid()}.log"), "w")
    script = subprocess.Popen(["bash", os.path.join(SOURCE_DIR, "scripts", "play")], stdout=log,
                              stderr=subprocess.STDOUT, start_new_session=True)
    try:
        wait_until(lambda: find_window("Korvana"), 600, step=0.5, message="the game's window")
        started = host_pids() - before
        check(started, "scripts/play started no web host")
        window = find_window("Korvana")
        time.sleep(0.5)
        # Past the logo to the main menu, then Escape there quits.
        deadline = time.monotonic() + 60
        while script.poll() is None and time.monotonic() < deadline:
            x("xdotool", "windowfocus", window)
            x("xdotool", "key", "Escape")
            time.sleep(1.0)
        check(script.wait(timeout=60) == 0, f"scripts/play ended with {script.returncode}")
        wait_until(lambda: not any(alive(p) for p in started), 15, message="the host's end")
    finally:
        if script.poll() is None:
            os.killpg(script.pid, 9)
        for p in host_pids() - before:
            try:
                os.kill(p, 9)
            except ProcessLookupError:
                pass
        log.close()


if __name__ == "__main__":
    from korvana_e2e import run_tests
    run_tests([test_play_stops_the_host_it_started])
