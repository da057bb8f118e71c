"""The Map view (Tab) of a level with blue and red convicts walking, held still by P: each
convict shows as a marker of its colour with a light rim, about two thirds of a cell
across, at the place the game says the convict stands; the level's banner and "Paused"
stand in the margin beside the maze, none of their pixels over it. The convicts walk a
ring for ever, so the level cannot end however slowly the machine lets the test look."""
import os
import subprocess

from editor_e2e import compile_map
from korvana_e2e import SOURCE_DIR, Game, GameFolder, check, difference, keep_shot, run_tests, scaled, wait_until
from play_screens import CARD_TOP, Screen, pause_item
from test_play_controls import text_pixels

MAP = os.path.join(SOURCE_DIR, "tests", "e2e", "maps", "ring.txt")
NEUTRAL = (960, 600)  # the pointer on the grass right of the maze, clear of the HUD

# The overview on the 1024 x 768 screen: 45 degrees of view upright, the eye above the
# grid's middle (18, 21) at 23 * 1.12 / tan 22.5 degrees. The markers lie at height -1.4;
# the maze's walls reach up to about 1.
EYE = 23.0 * 1.12 / 0.41421356


def overview_point(wx, wz, plane):
    per_unit = 384.0 / ((EYE - plane) * 0.41421356)
    return 512 + (wx - 18.0) * per_unit, 384 + (wz - 21.0) * per_unit


CELL = overview_point(1.5, 0, -1.4)[0] - overview_point(0, 0, -1.4)[0]  # a cell's width at the markers
MAZE = tuple(round(v) for v in overview_point(-1, -1, 1.0) + overview_point(37, 37, 1.0))
ARROW = overview_point(1.5 * 12, 1.5 * 13, -1.2)  # the one arrow, orange like the big font
# The cars' row: a car half drawn (the picture is made sharp over a few frames) may come
# near the big font's colours, and the markers' blue and red.
CARS_ROW = overview_point(0, 1.5 * 1, -1.2)[1]

COLOURS = {
    "blue": lambda r, g, b: b > 200 and r < 90 and g < 150,
    "red": lambda r, g, b: r > 200 and g < 80 and b < 80,
}


def is_rim(r, g, b):
    return min(r, g, b) > 215


class Picture:
    """One screenshot's pixels."""

    def __init__(self, png):
        self.png = png
        self.raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                                  timeout=scaled(30)).stdout
        self.width = 1024

    def where(self, box, test):
        """The points of box (left, top, right, bottom) whose pixel passes test."""
        left, top, right, bottom = (max(0, int(v)) for v in box)
        found = []
        for y in range(top, min(bottom, 768)):
            row = self.raw[3 * self.width * y:3 * self.width * (y + 1)]
            for x in range(left, min(right, self.width)):
                if test(row[3 * x], row[3 * x + 1], row[3 * x + 2]):
                    found.append((x, y))
        return found


def around(x, y, reach):
    return (x - reach, y - reach, x + reach + 1, y + reach + 1)


def notices_beside_the_maze(pic, rows):
    """The big font's pixels: some on each of rows (top y of a line of text) left of the
    maze, none inside the maze off the arrow's cell and the cars' row."""
    inside = [p for p in pic.where(MAZE, lambda r, g, b: r > 150 and g > 90 and b < 80)
              if abs(p[1] - CARS_ROW) > CELL and (abs(p[0] - ARROW[0]) > CELL or abs(p[1] - ARROW[1]) > CELL)]
    check(not inside, f"notice pixels over the maze at {inside[:5]}: {keep_shot(pic.png)}")
    for y in rows:
        beside = len(pic.where((0, y, MAZE[0], y + 32), lambda r, g, b: r > 150 and g > 90 and b < 80))
        check(beside > 100, f"no notice at y {y} beside the maze ({beside} pixels): {keep_shot(pic.png)}")


def convicts_said(line):
    """[(colour, column, row)] of a status line "convicts blue@12.00,5.76 ...", the walking ones."""
    out = []
    for item in line.split()[1:]:
        colour, _, place = item.partition("@")
        if place.endswith("(shot)"):
            continue
        col, row = place.split(",")
        out.append((colour, float(col), float(row)))
    return out


def test_map_view_marks_convicts_and_keeps_notices_off_the_maze():
    with GameFolder() as folder:
        s = Screen(folder)
        level = compile_map(MAP, os.path.join(folder.root, "two_cars.lvx"))
        with Game(folder, args=["--map", level]) as game:
            game.wait_window()
            game.wait_status("overlay card")
            s.wait_text("Custom map", CARD_TOP + 20, name="card")
            # Held at the start (Return, as Space would set off sparks): the Map view puts
            # the banner, while it lasts, and "Paused" in the margin.
            at = game.mark()
            game.key("Return", "p")
            game.wait_status("pause", after=at)
            game.key("Tab")
            game.wait_status("overview on", after=at)
            game.move(*NEUTRAL)
            wait_until(lambda: text_pixels(s.shot("held"), (0, 350, MAZE[0], 382)) > 100, 30, step=0.2,
                       message="the banner or \"Paused\" beside the maze")
            notices_beside_the_maze(Picture(s.last), (350,))

            # Running until both colours walk the ring, then held again; held where one
            # colour's convicts all stand under the other's markers, it runs on a while.
            ring = (MAZE[0], CARS_ROW + CELL / 2, MAZE[2], MAZE[3])
            for attempt in range(5):
                at = game.mark()
                game.key("p")
                game.wait_status("resume", after=at)
                wait_until(lambda: all(len(Picture(s.shot("walking")).where(ring, COLOURS[c])) > 60 for c in COLOURS),
                           120, step=0.2, message="blue and red convicts on the ring")
                game.key("p")
                _, paused_at = game.wait_status("pause", after=at)
                said, _ = game.wait_status("convicts ", after=paused_at)
                # The line lists them in the order they are drawn: one that a later one
                # stands on (on a loaded machine two can leave the jail a frame apart) is
                # under its marker.
                out = convicts_said(said)
                convicts = [c for i, c in enumerate(out)
                            if all(abs(c[1] - d[1]) + abs(c[2] - d[2]) >= 1.0 for d in out[i + 1:])]
                if {c for c, _, _ in convicts} == set(COLOURS):
                    break
            check({c for c, _, _ in convicts} == set(COLOURS), f"the convicts in sight are {convicts} of {said!r}")
            # The frame that first shows the pause may still be reaching the screen.
            s.shot("paused")
            wait_until(lambda: difference(s.last, s.shot("settled")) == 0, 30, step=0.2,
                       message="a settled paused picture")
            pic = Picture(s.last)
            notices_beside_the_maze(pic, (350,))
            for colour, col, row in convicts:
                x, y = overview_point(1.5 * col, 1.5 * row, -1.4)
                where = f"the {colour} convict at {col:.2f},{row:.2f} ({x:.0f}, {y:.0f}) of {said!r}"
                # Its colour, a good blob of it, and nothing of it farther than a cell away.
                own = pic.where(around(x, y, CELL), COLOURS[colour])
                check(len(own) >= 40, f"{where}: {len(own)} pixels of its colour: {keep_shot(pic.png)}")
                xs, ys = [p[0] for p in own], [p[1] for p in own]
                middle = ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2)
                check(abs(middle[0] - x) <= 0.2 * CELL and abs(middle[1] - y) <= 0.2 * CELL,
                      f"{where}: its marker's middle is at {middle}: {keep_shot(pic.png)}")
                # About two thirds of a cell across with its rim: big enough to see, inside its cell.
                # The lane's light stone starts beyond half a cell from its middle.
                rim = pic.where(around(x, y, CELL / 2), is_rim)
                check(len(rim) >= 20, f"{where}: no light rim ({len(rim)} pixels): {keep_shot(pic.png)}")
                span = max(max(p[0] for p in rim + own) - min(p[0] for p in rim + own),
                           max(p[1] for p in rim + own) - min(p[1] for p in rim + own)) + 1
                check(0.55 * CELL <= span <= 0.8 * CELL,
                      f"{where}: the marker is {span} pixels across, a cell {CELL:.1f}: {keep_shot(pic.png)}")
            game.key("Escape")
            game.wait_status("overlay pause-menu", after=paused_at)
            s.wait_text("End run", pause_item(3)[1] - 8, name="menu")
            game.click(*pause_item(3))
            check(game.wait_exit(30) == 0, f"the game ended with {game.proc.returncode}")
        log = folder.read("log.txt")
        check(b"ERROR" not in log, f"the log has errors: {log[-400:]!r}")


if __name__ == "__main__":
    run_tests([test_map_view_marks_convicts_and_keeps_notices_off_the_maze])
