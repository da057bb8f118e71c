"""The game starts: log and options of a first start, logo, menu, ESC paths, the logo
check and a missing texture bitmap."""
import os
import time

from korvana_e2e import (Failure, Game, GameFolder, check, difference, is_flat, pixel,
                         run_tests, screenshot, wait_until)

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
        shown = time.monotonic()
        time.sleep(1.0)
        logo = screenshot(os.path.join(folder.root, "logo.png"))
        check(not is_flat(logo), "the logo screen is one flat colour")
        check(pixel(logo, 100, 100) == (0, 0, 0), "the logo screen is not black around the picture")
        # The menu frame follows after about 4 s.
        time.sleep(max(0.0, shown + 2.5 - time.monotonic()))
        still_logo = screenshot(os.path.join(folder.root, "still_logo.png"))
        check(difference(logo, still_logo) < 0.01, "the logo screen changed before 4 s")
        time.sleep(max(0.0, shown + 5.0 - time.monotonic()))
        menu = screenshot(os.path.join(folder.root, "menu.png"))
        check(not is_flat(menu), "the menu frame is one flat colour")
        check(difference(logo, menu) > 0.2, "no menu frame after the logo")
        game.key("Escape")
        check(game.wait_exit() == 0, f"ESC on the main menu ended with {game.proc.returncode}")
    # Files are checked on the folder after the run.
        log = folder.read("log.txt")
        check(log.startswith(LOG_HEADER), f"log.txt starts {log[:100]!r}")
        check(FIRST_START_OPTIONS in log, f"no first-start options section in {log[:600]!r}")
        check(folder.read("kv.cfg") == DEFAULT_OPTIONS, f"kv.cfg is {folder.read('kv.cfg').hex()}")


def test_escape_during_logo_goes_to_the_menu():
    with GameFolder() as folder, Game(folder) as game:
        game.wait_window()
        shown = time.monotonic()
        time.sleep(0.7)
        logo = screenshot(os.path.join(folder.root, "logo.png"))
        game.key("Escape")
        time.sleep(0.5)
        menu = screenshot(os.path.join(folder.root, "menu.png"))
        check(time.monotonic() - shown < 3.5, "too slow to tell the menu from the logo's end")
        check(difference(logo, menu) > 0.2, "ESC during the logo did not show the menu")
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
        test_missing_texture_bitmap_shows_its_message_and_ends,
    ])
