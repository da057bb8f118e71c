"""Sound in the running game: OpenAL Soft renders into a wave file (its wave backend,
chosen by a configuration file of the test), and the test reads what was played.
Sounds other than the one under test are replaced by silence or switched off."""
import os
import struct
import subprocess
import time
import wave

from korvana_e2e import BIN_DIR, Failure, GameFolder, check, run_tests, wait_change, scaled
from play_screens import Screen, pause_item
from test_menu_flow import BACK, CUSTOM_GAME, HUD, NAME_MENU, NEW_GAME, OPTIONS, PLAY, Menu, list_row

# kv.cfg: 1024 x 768, camera 30, then sound, music, particles, resolution index 1, no name.
def options(sound, music):
    return bytes([0x00, 0x04, 0x00, 0x03, 0x1E, 0x00, sound, music, 0x01, 0x01, 0x00, 0x00, 0x00])


def silent_wav(path, seconds=0.2):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(b"\0\0" * int(22050 * seconds))


def wave_backend(folder):
    out = os.path.join(folder.root, "out.wav")
    conf = os.path.join(folder.root, "alsoft.conf")
    with open(conf, "w") as f:
        f.write(f"[general]\ndrivers = wave\nfrequency = 22050\nchannels = stereo\nsample-type = int16\n"
                f"[wave]\nfile = {out}\n")
    return out, {"ALSOFT_CONF": conf}


def samples(path):
    """Interleaved 16-bit samples, channel count and rate of the rendered output (the wave
    backend writes the extensible header, which Python's wave module does not read)."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:4] == b"RIFF" and data[8:12] == b"WAVE", f"no wave output at {path}")
    pos, ch, rate, bits = 12, 0, 0, 0
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = pos + 8
        if tag == b"fmt ":
            ch, rate = struct.unpack("<HI", data[body + 2:body + 8])
            bits = struct.unpack("<H", data[body + 14:body + 16])[0]
        elif tag == b"data":
            end = len(data) if size == 0 or body + size > len(data) else body + size
            check(bits == 16, f"{bits}-bit output")
            pcm = data[body:end - ((end - body) % 2)]
            return struct.unpack(f"<{len(pcm) // 2}h", pcm), ch, rate
        pos = body + size + (size & 1)
    raise Failure(f"no sound data in {path}")


def peak(path, begin=None, end=None):
    """Loudest sample between begin and end seconds; negative times count from the end."""
    s, ch, rate = samples(path)
    n = len(s) // ch
    def frame(t, default):
        if t is None:
            return default
        return max(0, min(n, int((n + t * rate) if t < 0 else t * rate)))
    a, z = frame(begin, 0), frame(end, n)
    return max((abs(v) for v in s[a * ch:z * ch]), default=0)


def seconds_written(path):
    """How much sound the output holds so far, in seconds."""
    try:
        s, ch, rate = samples(path)
    except Failure:
        return 0.0
    return len(s) / ch / rate if ch and rate else 0.0


def prepare(folder, sound, music, silence=()):
    with open(folder.file("kv.cfg"), "wb") as f:
        f.write(options(sound, music))
    for name in silence:
        silent_wav(folder.file("sound", name))


def heard_within(out, seconds, loud=2000):
    """Peak of the output so far, polled while the game runs until it is loud or time is up.
    The output is read while the game runs, so how the run ends does not matter."""
    heard = 0
    deadline = time.monotonic() + scaled(seconds)
    while time.monotonic() < deadline:
        time.sleep(0.3)
        try:
            heard = peak(out)
        except Failure:
            continue
        if heard > loud:
            break
    return heard


def test_a_level_start_sounds_the_siren():
    with GameFolder() as folder:
        prepare(folder, 1, 0, silence=("gunfire.wav", "checkbox.wav"))
        out, env = wave_backend(folder)
        with Menu(folder, env) as m:
            m.click(*NEW_GAME)
            m.wait_text(292, 250, "level1")
            m.click(*list_row(0))  # level 1, chosen already on entry
            m.click(*PLAY)
            m.wait_text(*HUD, "Level - 1     Score - 0")
            # The siren stands at the origin, far from the camera, so it is heard quietly;
            # everything else is silent, so any sound at all is the siren.
            heard = heard_within(out, 8.0, loud=20)
        check(heard > 20, f"no siren in the output (peak {heard})")


def test_a_shot_sounds_the_gunfire():
    with GameFolder() as folder:
        prepare(folder, 1, 0, silence=("siren.wav", "checkbox.wav"))
        # A lane up from the gate ends in a blue car; a red car stands aside, so every
        # red convict walks up to the blue car and is shot there.
        rows = []
        for y in range(25):
            r = ["#"] * 25
            if 17 <= y <= 22:
                r[12] = "."
            if y == 16:
                r[12] = "B"
            if y == 20:
                r[11] = "R"
            if y >= 23:
                r[8:17] = ["J"] * 9
                if y == 23:
                    r[12] = "."
            rows.append("".join(r))
        text = os.path.join(folder.root, "shot.txt")
        with open(text, "w") as f:
            f.write("convicts 3\nspeed 1000\n" + "\n".join(rows) + "\n")
        subprocess.run([os.path.join(BIN_DIR, "korvana-level"), "compile", text,
                        folder.file("levels", "0shot.lvx")], check=True)
        out, env = wave_backend(folder)
        with Menu(folder, env) as m:
            m.click(*CUSTOM_GAME)
            m.wait_text(292, 250, "0shot")  # a map without a stored title: its file name
            m.click(*list_row(0))
            m.click(*PLAY)
            m.wait_text(*HUD, "0shot     Score - 0")  # the HUD names the map
            # The first red convict reaches the blue car some seconds after the banner.
            # The output is read while the game runs, so the level's end does not matter.
            heard = 0
            deadline = time.monotonic() + scaled(30)
            while heard <= 2000 and time.monotonic() < deadline:
                time.sleep(0.5)
                try:
                    heard = peak(out)
                except Failure:
                    pass
        check(heard > 2000, f"no gunfire in the output (peak {heard})")


def open_options(m):
    """Options from the main menu; one more click if a loaded machine missed the first."""
    m.click(*OPTIONS)
    try:
        m.wait_text(590, 350, "far", timeout=4.0)  # the options screen shows
        return
    except Failure:
        check(m.game.running(), f"the game ended: {m.game.stderr()[-2000:]!r}")
    m.click(*OPTIONS)
    m.wait_text(590, 350, "far")


def click_sound_run(sound):
    with GameFolder() as folder:
        prepare(folder, sound, 0, silence=("siren.wav", "gunfire.wav"))
        out, env = wave_backend(folder)
        with Menu(folder, env) as m:
            open_options(m)
            m.click(650, 258)  # the particle effects box, by its label
            return heard_within(out, 8.0 if sound else 1.5)


def test_the_check_box_clicks_only_with_sound_on():
    on, off = click_sound_run(1), click_sound_run(0)
    check(on > 2000, f"no click with sound on (peak {on})")
    check(off < 50, f"a sound with sound off (peak {off})")


def test_music_streams_and_falls_silent_after_set_unticks_it():
    with GameFolder() as folder:
        prepare(folder, 0, 1)
        out, env = wave_backend(folder)
        with Menu(folder, env) as m:
            music = heard_within(out, 8.0, loud=1000)
            check(music > 1000, f"no music at start-up (peak {music})")
            open_options(m)
            m.click(248, 258)  # the music box
            # Measured in the output's own time: the mixer may run behind the clock on a
            # loaded machine, but it cannot run ahead of what it has written.
            at_set = seconds_written(out)
            m.click(370, 605)  # Set
            deadline = time.monotonic() + scaled(20)
            while seconds_written(out) < at_set + 2.2 and time.monotonic() < deadline:
                time.sleep(0.2)
            tail = peak(out, at_set + 1.0, at_set + 2.0)
        check(tail < 50, f"music still playing a second after Set (peak {tail})")


def test_without_any_audio_device_the_game_plays():
    with GameFolder() as folder:
        conf = os.path.join(folder.root, "none.conf")
        with open(conf, "w") as f:
            f.write("[general]\ndrivers = no-such-backend\n")
        with Menu(folder, {"ALSOFT_CONF": conf}) as m:
            m.click(*NEW_GAME)
            m.wait_text(292, 250, "level1")
            m.click(*list_row(0))  # level 1, chosen already on entry
            m.click(*PLAY)
            m.wait_text(*HUD, "Level - 1     Score - 0")
            # The banner ends and convicts walk: the level is played without a sound device.
            wait_change(m.shot(), m.path(), 0.0005, message="the level moving")
            # The pause menu's End run, yes: the name entry.
            m.game.key("Escape")
            Screen(folder).wait_text("End run", pause_item(3)[1] - 8, name="menu")
            m.game.key("Down", "Down", "Down", "Return", "Left", "Return")
            m.wait_text(451, 200, "your score :")
            m.click(*NAME_MENU)
            m.exits_on_escape()
        log = folder.read("log.txt").decode("latin-1")
        check(log.count("WARNING : No audio device") == 1, f"log: {log!r}")


if __name__ == "__main__":
    run_tests([
        test_a_level_start_sounds_the_siren,
        test_a_shot_sounds_the_gunfire,
        test_the_check_box_clicks_only_with_sound_on,
        test_music_streams_and_falls_silent_after_set_unticks_it,
        test_without_any_audio_device_the_game_plays,
    ])
