"""Play from here: a replay watched in the game is handed to the player at the frame it
stands at. From the live game's results panel (level 1 won with a click on its arrow),
Enter at an early frame takes the level over, paused; let run without the click it ends
otherwise, and its replay repeats the original's input up to that frame, plays again
through korvana-sim and, sent with the game in place of the run it came from, is verified
by the host. From the Replays screen the button takes it over as a run of its own: its
replay is written, the player's records are not touched, its panel's Retry takes the
replay over again at the same frame and its Menu goes back to the Replays screen. Taken
over in `korvana --replay` and ended from the pause menu, the program ends with the run
kept in the replays folder."""
import os
import shutil
import sqlite3
import struct
import subprocess
import zlib

from korvana_e2e import BIN_DIR, Game, GameFolder, check, keep_shot, run_tests, scaled, wait_until
from play_screens import CARD_TOP, FIRST_BUTTON, WATCH_BUTTON, Screen, card_heading, pause_item
from test_learning_play import NEUTRAL, start_level_one, win_level_one
from test_menu_flow import FONT2, NAME_MENU, NAME_SEND, REPLAYS, Menu
from test_online_update import Server
from test_replays import ReplayFile, _varint, replay_files, sim_replay
from test_replays_screen import read_double

BUTTON = (822, 651)  # "Play from here", over the viewer's bar at its right
BUTTON_TEXT = (752, 643, "Play from here")
SHOTS = os.path.join(os.environ.get("KORVANA_BUILD_DIR", "build"), "test-shots")


def replay_frames(path):
    """Each frame's input as its bytes in the file (flags, clock step, time scale, clicks),
    and the checks, as docs/replay-format.md lays them out."""
    body = zlib.decompress(open(path, "rb").read()[10:])
    p = ReplayFile(path).result_at
    body_start = _start_of_frames(body)
    frames, q = [], body_start + 4
    for _ in range(struct.unpack_from("<I", body, body_start)[0]):
        first = q
        flags = body[q]
        _, q = _varint(body, q + 1)
        if flags & 1:
            q += 4
        if flags & 2:
            count, q = _varint(body, q)
            for _ in range(count):
                _, q = _varint(body, q)
                _, q = _varint(body, q)
                q += 1
        frames.append(bytes(body[first:q]))
    count = struct.unpack_from("<I", body, q)[0]
    checks = [struct.unpack_from("<I", body, q + 4 + 4 * i)[0] for i in range(count)]
    check(q + 4 + 4 * count == p, f"{path}: frames end at {q}, the result at {p}")
    return frames, checks


def _start_of_frames(body):
    p = 2 + struct.unpack_from("<H", body, 0)[0]
    p += 4 + struct.unpack_from("<I", body, p)[0]
    return p + 33


def clicked_frames(frames):
    return [i for i, f in enumerate(frames) if f[0] & 2]


def take_over_paused_at_an_early_frame(game, s, use_button, shot_name):
    """The viewer paused at the level's start, '.' steps past the card a few frames, then
    Enter (or the button, drawn once a take-over is possible) takes the level over, paused;
    returns the frame of "take-over F". The viewer with its button is kept as
    build/test-shots/SHOT_NAME.png."""
    at = game.mark()
    game.key("p", "Home", "period", "period", "period")
    shot = s.wait_text(BUTTON_TEXT[2], BUTTON_TEXT[1], x0=BUTTON_TEXT[0], name="button")
    os.makedirs(SHOTS, exist_ok=True)
    shutil.copyfile(shot, os.path.join(SHOTS, shot_name + ".png"))
    if use_button:
        game.click(*BUTTON)
        game.move(*NEUTRAL)
    else:
        game.key("Return")
    line, _ = game.wait_status("take-over ", after=at)
    game.wait_status("pause", after=at)
    return int(line.split()[1])


def compare_runs(original, taken, frame):
    a, a_checks = replay_frames(original)
    b, b_checks = replay_frames(taken)
    check(a[:frame] == b[:frame], f"the take-over's first {frame} frames are not the original's")
    check(a_checks[:frame // 64] == b_checks[:frame // 64], "the checks before the take-over differ")
    check(a[frame:] != b[frame:], "the take-over repeats the original after its frame")
    # The game clock goes on from the watched one: the first new step is a frame's, not the
    # time the moment stood paused nor a jump to the real clock.
    step, _ = _varint(b[frame], 1)
    check(step < 1000, f"the first frame after the take-over steps the clock by {step} ms")
    return a, b


def test_take_over_from_the_results_panel_stands_in_for_the_run_and_is_verified():
    with GameFolder() as folder:
        s = Screen(folder)
        with Server(folder.root, ["--verify", "--campaign", folder.file("levels", "levels.lev")]) as server:
            with Menu(folder, server.env) as m:
                start_level_one(m, easy=True)
                s.wait_text(card_heading(1), CARD_TOP + 20, name="card")
                m.game.move(*NEUTRAL)
                m.game.key("Return")
                win_level_one(m.game, s)
                original = ReplayFile(replay_files(folder)[-1])
                original_path = replay_files(folder)[-1]
                check(original.end == 1, f"the run kept last did not win: {original_path}")
                m.game.click(*WATCH_BUTTON)
                m.game.move(*NEUTRAL)
                wait_until(lambda: read_double(s.shot("viewer"), folder.file(FONT2), 10, 10, 6) == "Replay", 60,
                           message="the viewer's 'Replay'")
                frame = take_over_paused_at_an_early_frame(m.game, s, use_button=False, shot_name="take-over-viewer")
                before, _ = replay_frames(original_path)
                clicks = clicked_frames(before)
                check(clicks and 0 < frame < clicks[0], f"took over at {frame}, the original clicked at {clicks}")
                # Paused on the moment taken over; P lets it run, without the click this time.
                at = m.game.mark()
                m.game.key("p")
                m.game.wait_status("resume", after=at)
                end, _ = m.game.wait_status("level-end ", after=at, timeout=240)
                s.wait_text("Next" if end == "level-end won" else "Retry", FIRST_BUTTON[1],
                            x0=FIRST_BUTTON[0] - 20 if end == "level-end won" else FIRST_BUTTON[0] - 25, name="panel")
                files = replay_files(folder)
                taken_path = [f for f in files if f != original_path][-1]
                taken = ReplayFile(taken_path)
                check(taken.clicks == 0, f"the run taken over before the click has clicks: {taken.clicks}")
                # Level 1 on easy is won by the convicts alone too; without the click its
                # convicts go otherwise, and the run ends otherwise.
                check((taken.end, taken.dead, taken.frames) != (original.end, original.dead, original.frames),
                      f"the same ending: {taken.end} {taken.dead} {taken.frames}")
                compare_runs(original_path, taken_path, frame)
                for path in (original_path, taken_path):
                    code, out, err = sim_replay(path)
                    check(code == 0, f"{os.path.basename(path)} does not reproduce: {out[-300:]} {err[-300:]}")
                # The game goes on from the new run: Menu, the name, Send. The host verifies
                # a game of one level 1 (the run taken over), not two.
                m.game.key("Escape")
                m.wait_text(451, 200, "your score :")
                m.game.key("shift+n", "e", "w")
                m.wait_text(390, 270, "New")
                m.click(*NAME_SEND)
                score = taken.score
                wait_until(lambda: f"verified New {score}" in server.log(), 120, step=0.5,
                           message=f"the game verified; the host said {server.log()[-600:]!r}")
            # The game the host kept holds the run taken over alone, not the one it replaced.
            with sqlite3.connect(os.path.join(folder.root, "scores.db")) as db:
                bundle = b"".join(row[0] for row in db.execute("SELECT bytes FROM job_parts ORDER BY job_id, seq"))
            check(bundle[:8] == b"KVBUNDLE", f"no game kept by the host: {bundle[:16]!r}")
            count, length = struct.unpack_from("<II", bundle, 10)
            check(count == 1 and bundle[18:18 + length] == open(taken_path, "rb").read(),
                  f"the game sent holds {count} runs, not the run taken over alone")


def test_take_over_from_the_replays_screen_is_a_run_of_its_own():
    with GameFolder() as folder:
        s = Screen(folder)
        with Menu(folder) as m:
            start_level_one(m, easy=True)
            s.wait_text(card_heading(1), CARD_TOP + 20, name="card")
            m.game.move(*NEUTRAL)
            m.game.key("Return")
            win_level_one(m.game, s)
            m.game.key("Escape")  # Menu: the name entry
            m.wait_text(451, 200, "your score :")
            m.click(*NAME_MENU)
            m.wait_main_menu()
            original_path = replay_files(folder)[-1]
            records = folder.read("records.txt")
            at = m.game.mark()
            m.click(*REPLAYS)
            m.game.wait_status("screen replays", after=at)
            m.game.key("Return")  # Watch the newest run
            wait_until(lambda: read_double(s.shot("viewer"), folder.file(FONT2), 10, 10, 6) == "Replay", 60,
                       message="the viewer's 'Replay'")
            frame = take_over_paused_at_an_early_frame(m.game, s, use_button=True, shot_name="take-over-viewer-button")
            at = m.game.mark()
            m.game.key("p")
            m.game.wait_status("level-end ", after=at, timeout=240)
            panel = s.wait_text("Retry", FIRST_BUTTON[1], x0=FIRST_BUTTON[0] - 25, name="own_panel")
            check(not s.shows("Next", FIRST_BUTTON[1], x0=FIRST_BUTTON[0] - 20, png=panel),
                  f"a stand-alone run offers a next level: {keep_shot(panel)}")
            taken_path = [f for f in replay_files(folder) if f != original_path][-1]
            compare_runs(original_path, taken_path, frame)
            # Its Retry takes the replay over again at the same frame.
            at = m.game.mark()
            m.game.key("Return")
            again, _ = m.game.wait_status("take-over ", after=at)
            check(again == f"take-over {frame}", f"retried as {again!r}, taken over at {frame}")
            m.game.wait_status("pause", after=at)
            m.game.key("p")
            m.game.wait_status("level-end ", after=at, timeout=240)
            s.wait_text("Retry", FIRST_BUTTON[1], x0=FIRST_BUTTON[0] - 25, name="own_panel2")
            at = m.game.mark()
            m.game.key("Escape")  # Menu: back to the Replays screen, no name entry
            m.game.wait_status("screen replays", after=at)
            check("screen name-entry" not in m.game.status()[at:], f"a name entry: {m.game.status()[at:]}")
            runs = [f for f in replay_files(folder) if f not in (original_path, taken_path)]
            check(len(runs) == 1, f"the retried run's replay: {runs}")
            compare_runs(original_path, runs[0], frame)
            for path in (taken_path, runs[0]):
                code, out, err = sim_replay(path)
                check(code == 0, f"the stand-alone run does not reproduce: {out[-300:]} {err[-300:]}")
            check(folder.read("records.txt") == records, "a stand-alone run changed the player's records")
            m.game.key("Escape")
            m.exits_on_escape()


def test_take_over_of_korvana_replay_ends_the_program_with_the_run_kept():
    with GameFolder() as folder:
        s = Screen(folder)
        watched = os.path.join(folder.root, "run.kvr")
        r = subprocess.run([os.path.join(BIN_DIR, "korvana-sim"), folder.file("levels", "sample_garden.lvx"),
                            "--frames", "600", "--record-replay", watched],
                           capture_output=True, text=True, timeout=scaled(120))
        check(r.returncode == 0 and os.path.isfile(watched), f"korvana-sim: {r.stderr}")
        with Game(folder, args=["--replay", watched]) as game:
            game.wait_window(timeout=30)
            game.move(*NEUTRAL)
            frame = take_over_paused_at_an_early_frame(game, s, use_button=False, shot_name="take-over-viewer-command-line")
            at = game.mark()
            game.key("p")  # a few frames of its own, then the pause menu
            game.wait_status("resume", after=at)
            game.key("Escape")
            game.wait_status("overlay pause-menu", after=at)
            game.click(*pause_item(3))  # End run: no question, no name entry, the program ends
            check(game.wait_exit(timeout=30) == 0, f"End run ended with {game.proc.returncode}")
        runs = replay_files(folder)
        check(len(runs) == 1, f"the run taken over is not the one replay kept: {runs}")
        compare_runs(watched, runs[0], frame)
        code, out, err = sim_replay(runs[0])
        check(code == 0, f"the run kept does not reproduce: {out[-300:]} {err[-300:]}")


if __name__ == "__main__":
    run_tests([test_take_over_from_the_results_panel_stands_in_for_the_run_and_is_verified,
               test_take_over_from_the_replays_screen_is_a_run_of_its_own,
               test_take_over_of_korvana_replay_ends_the_program_with_the_run_kept])
