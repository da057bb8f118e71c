"""A damaged car model that asks for a huge mesh: the game refuses it, says so in its log,
and starts to the main menu as it does with any damaged model."""
import os
import struct

from korvana_e2e import Game, GameFolder, check, difference, run_tests, screenshot, wait_until


def model_object(vertices, faces, frames, animated=0):
    """One object record and its frame 0: untextured, every face on corner 0."""
    record = bytes(64) + struct.pack("<iiiiBBH", vertices, faces, 0, 0, 0, animated, frames) + bytes(16)
    return record + bytes(12 * vertices) + bytes(20 * faces)


def amplifying_model():
    """16 kB that a mesh would repeat 32767 times: a static first object of 32767 frames
    and one corner, then an object of one corner and 800 faces (about 1.5 GB of mesh)."""
    return (b"M" * 25 + struct.pack("<i", 0) + struct.pack("<i", 2)
            + model_object(1, 0, 32767) + model_object(1, 800, 1))


def peak_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def test_car_model_asking_for_a_huge_mesh_is_refused_and_the_menu_shows():
    with GameFolder() as folder:
        with open(folder.file("grafika", "auto.dat"), "wb") as f:
            f.write(amplifying_model())
        with Game(folder) as game:
            game.wait_window(timeout=60)
            game.wait_status("screen logo")
            logo = screenshot(os.path.join(folder.root, "logo.png"))
            # The logo gives way to the menu on its own after 4 s of the game's clock.
            game.wait_status("screen main-menu")
            menu_ms = [ms for ms, words in game.timed_status() if words == "screen main-menu"][0]
            check(menu_ms >= 4000, f"the logo did not stay: the menu came at {menu_ms} ms")
            menu = os.path.join(folder.root, "menu.png")
            wait_until(lambda: difference(logo, screenshot(menu)) > 0.2, 60, step=0.5,
                       message="the main menu after the logo")
            peak = peak_kb(game.proc.pid)
            # A mesh of the whole file would take 1.5 GB; the game needs far less.
            check(0 < peak < 1024 * 1024, f"the game's peak memory is {peak} kB")
            game.key("Escape")  # ends the game only on the main menu
            check(game.wait_exit() == 0, f"ESC on the main menu ended with {game.proc.returncode}")
        log = folder.read("log.txt").decode("latin-1")
        check("WARNING : grafika/auto.dat refused: its mesh would take 1572816 kB" in log,
              f"no refusal in the log: {log[-1500:]!r}")
        check("Model hasn't objects" in log, "the car mesh was built")


if __name__ == "__main__":
    run_tests([test_car_model_asking_for_a_huge_mesh_is_refused_and_the_menu_shows])
