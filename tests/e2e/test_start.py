"""The game starts: log and options of a first start, logo, menu, ESC paths, the logo
check and a missing texture bitmap."""
import os

from korvana_e2e import (Game, GameFolder, check, is_flat, pixel, run_tests, screenshot,
                         to_main_menu, wait_change, wait_screen, wait_until)

DEFAULT_OPTIONS = bytes([0x00, 0x04, 0x00, 0x03, 0x1E, 0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00])
LOG_HEADER = b">>>>> Korvana by Tessark software <<<<<\n\n"
FIRST_START_OPTIONS = (b"\nLoading options\n"
             b">> WARNING : can't open kv.cfg\n"
             b">> set default value\n"
             b">> save default value\n"
             b"\n")


def test_first_start_logo_menu_and_escape():
    with GameFolder() as folder, Game(folder) as game:
        game.wait_window()
        game.wait_status("screen logo")
        logo = wait_screen(os.path.join(folder.root, "logo.png"), lambda p: not is_flat(p), message="the logo")
        check(pixel(logo, 100, 100) == (0, 0, 0), "the logo screen is not black around the picture")
        # The menu frame follows on its own after 4 s of logo, by the game's own clock
        # (which starts before the logo's four seconds do), however slowly it is watched.
        game.wait_status("screen main-menu")
        (logo_ms, _), = [(ms, w) for ms, w in game.timed_status() if w == "screen logo"]
        (menu_ms, _), = [(ms, w) for ms, w in game.timed_status() if w == "screen main-menu"]
        check(menu_ms >= 4000 and menu_ms > logo_ms, f"the menu came at {menu_ms} ms, the logo at {logo_ms} ms")
        menu = wait_change(logo, os.path.join(folder.root, "menu.png"), 0.2, message="the menu frame after the logo")
        check(not is_flat(menu), "the menu frame is one flat colour")
        game.key("Escape")
        check(game.wait_exit() == 0, f"ESC on the main menu ended with {game.proc.returncode}")
    # Files are checked on the folder after the run.
        log = folder.read("log.txt")
        check(log.startswith(LOG_HEADER), f"log.txt starts {log[:100]!r}")
        check(FIRST_START_OPTIONS in log, f"no first-start options section in {log[:600]!r}")
        check(folder.read("kv.cfg") == DEFAULT_OPTIONS, f"kv.cfg is {folder.read('kv.cfg').hex()}")


def test_escape_during_logo_goes_to_the_menu():
    with GameFolder() as folder, Game(folder) as game:
        # The menu that ESC brings: had the logo ended on its own first, the ESC would
        # have met the main menu and ended the game.
        to_main_menu(game, folder)
        check(game.running(), "ESC during the logo ended the game")
        game.key("Escape")
        check(game.wait_exit() == 0, f"ESC on the main menu ended with {game.proc.returncode}")


def test_changed_logo_byte_ends_at_once_without_window():
    with GameFolder() as folder:
        logo = bytearray(folder.read("grafika", "logo.bmp"))
        logo[len(logo) // 2] ^= 0x01
        with open(folder.file("grafika", "logo.bmp"), "wb") as f:
            f.write(logo)
        with Game(folder) as game:
            seen = []

            def ended():
                if game.find_window():
                    seen.append(True)
                return not game.running()
            wait_until(ended, 10, step=0.02, message="exit after a changed logo")
            check(game.proc.returncode == 0, f"exit code {game.proc.returncode}")
            check(not seen, "a window was shown")
        check(folder.read("log.txt") == LOG_HEADER,
              f"log.txt is {folder.read('log.txt')!r}")
        check(not os.path.exists(folder.file("kv.cfg")), "options were written")


def test_without_a_display_the_game_says_so_and_ends():
    # SDL would otherwise draw into memory: a game running where nobody can see it.
    free = next(n for n in range(500, 600) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
    with GameFolder() as folder:
        with Game(folder, env={"DISPLAY": f":{free}", "WAYLAND_DISPLAY": None, "SDL_VIDEODRIVER": None}) as game:
            code = game.wait_exit(timeout=60)
            check(code == 1, f"exit code {code}")
            check(f"no display to open a window on (DISPLAY=:{free})" in game.stderr(),
                  f"stderr: {game.stderr()!r}")


def missing_bitmap_run(name, screenshot_box):
    with GameFolder() as folder:
        os.remove(folder.file("grafika", name))
        with Game(folder) as game:
            game.wait_stderr(f"Failed to open DIB file grafika/{name}.")
            box = game.wait_window("Error")
            if screenshot_box:
                shot = screenshot(os.path.join(folder.root, "box.png"))
                check(not is_flat(shot), "the message box is not on screen")
            game.key("Return", window=box)
            check(game.wait_exit() == 0, f"exit code {game.proc.returncode}")


def test_missing_texture_bitmap_shows_its_message_and_ends():
    # An interface picture, and a model's picture loaded later in the sequence.
    missing_bitmap_run("box.bmp", True)
    missing_bitmap_run("jail.bmp", False)


if __name__ == "__main__":
    run_tests([
        test_first_start_logo_menu_and_escape,
        test_escape_during_logo_goes_to_the_menu,
        test_changed_logo_byte_ends_at_once_without_window,
        test_without_a_display_the_game_says_so_and_ends,
        test_missing_texture_bitmap_shows_its_message_and_ends,
    ])
