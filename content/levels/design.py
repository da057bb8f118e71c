#!/usr/bin/env python3
"""Lays out the campaign and sample maps as text maps (run from this folder).

The first levels are drawn by hand; the later ones grow a random tree of corridors on
the even cells (seeded, so the same maps come out every run), put an arrow on every
branching cell and a car at the end of every lane. korvana-content checks every map
again when it compiles it.
"""
import os
import random

N = 25
DIRS = {0: (0, 1), 1: (-1, 0), 2: (0, -1), 3: (1, 0)}  # direction codes of the map file
TWO_WAY = {frozenset({1, 3}): '4', frozenset({0, 2}): '5', frozenset({0, 1}): '6',
           frozenset({1, 2}): '7', frozenset({0, 3}): '8', frozenset({2, 3}): '9'}
THREE_WAY = {0: '0', 1: '1', 2: '2', 3: '3'}  # kind by the heading it leaves out
FIXED = {2: '^', 3: '>', 0: 'v', 1: '<'}
MISSING = {'0': 0, '1': 1, '2': 2, '3': 3}


def blank():
    g = [['#'] * N for _ in range(N)]
    for x in range(8, 17):
        for y in (23, 24):
            g[y][x] = 'J'
    g[23][12] = '.'
    return g


def line(g, a, b, ch='.'):
    (x0, y0), (x1, y1) = a, b
    dx = (x1 > x0) - (x1 < x0)
    dy = (y1 > y0) - (y1 < y0)
    x, y = x0, y0
    while True:
        if g[y][x] == '#':
            g[y][x] = ch
        if (x, y) == (x1, y1):
            break
        x += dx
        y += dy


def path(g, *pts):
    for a, b in zip(pts, pts[1:]):
        line(g, a, b)


def put(g, x, y, ch):
    g[y][x] = ch


def write(name, g, convicts, speed, comment):
    rows = [''.join(r) for r in g]
    with open(name, 'w') as f:
        f.write('; %s\n' % comment)
        f.write('convicts %d\nspeed %d\n' % (convicts, speed))
        f.write('\n'.join(rows) + '\n')


# ---- hand-drawn first levels ------------------------------------------------------

def level_one_arrow():
    g = blank()
    path(g, (12, 22), (12, 12))
    path(g, (6, 12), (18, 12))
    put(g, 12, 12, '4')
    put(g, 5, 12, 'B')
    put(g, 19, 12, 'R')
    return g


def level_two_colours():
    g = blank()
    path(g, (12, 22), (12, 16), (6, 16), (6, 8))
    path(g, (3, 8), (10, 8))
    path(g, (12, 16), (18, 16))
    put(g, 12, 16, '4')
    put(g, 6, 8, '4')
    put(g, 2, 8, 'B')
    put(g, 11, 8, 'G')
    put(g, 19, 16, 'G')
    return g


def level_fixed_arrows():
    g = blank()
    path(g, (12, 22), (12, 4))
    path(g, (12, 18), (6, 18), (6, 10), (12, 10))
    path(g, (12, 18), (18, 18))
    path(g, (6, 4), (18, 4))
    put(g, 12, 18, '0')
    put(g, 12, 10, '^')
    put(g, 6, 18, '^')
    put(g, 6, 10, '>')
    put(g, 12, 4, '4')
    put(g, 19, 18, 'R')
    put(g, 5, 4, 'B')
    put(g, 19, 4, 'Y')
    return g


def level_two_and_three_way():
    g = blank()
    path(g, (12, 22), (12, 3))
    path(g, (3, 16), (20, 16))
    path(g, (6, 16), (6, 20))
    path(g, (12, 8), (18, 8))
    path(g, (18, 16), (18, 11))
    put(g, 12, 16, '0')
    put(g, 6, 16, '6')
    put(g, 12, 8, '1')
    put(g, 18, 16, '9')
    put(g, 2, 16, 'G')
    put(g, 6, 21, 'B')
    put(g, 12, 2, 'R')
    put(g, 19, 8, 'Y')
    put(g, 21, 16, 'G')
    put(g, 18, 10, 'B')
    return g


def level_fast_release():
    g = blank()
    path(g, (12, 22), (12, 14))
    path(g, (4, 14), (20, 14))
    path(g, (6, 14), (6, 6))
    path(g, (18, 14), (18, 19))
    put(g, 12, 14, '4')
    put(g, 6, 14, '7')
    put(g, 18, 14, '8')
    put(g, 3, 14, 'R')
    put(g, 6, 5, 'K')
    put(g, 18, 20, 'Y')
    put(g, 21, 14, 'B')
    return g


def level_one_colour_many_cars():
    g = blank()
    path(g, (12, 22), (12, 4))
    for y in (18, 6, 4):
        path(g, (9, y), (15, y))
    path(g, (9, 14), (12, 14))
    path(g, (12, 10), (15, 10))
    put(g, 12, 18, '0')
    put(g, 12, 14, '7')
    put(g, 12, 10, '9')
    put(g, 12, 6, '0')
    put(g, 12, 4, '4')
    for (x, y, c) in ((8, 18, 'G'), (16, 18, 'R'), (8, 14, 'G'), (16, 10, 'G'),
                      (8, 6, 'R'), (16, 6, 'G'), (8, 4, 'G'), (16, 4, 'R')):
        put(g, x, y, c)
    return g


# ---- grown mazes ----------------------------------------------------------------------

def node_ok(x, y):
    if not (2 <= x <= 22 and 2 <= y <= 22):
        return False
    if y == 22 and 8 <= x <= 16 and x != 12:
        return False
    return True


def grow(seed, nodes, colours, straightness, fixed_share, three_way_share):
    rng = random.Random(seed)
    root = (12, 22)
    parent = {root: None}
    order = [root]
    children = {root: []}
    tip = root
    while len(order) < nodes:
        # Mostly extend the newest corridor; sometimes branch from an older cell.
        base = tip if rng.random() < straightness else rng.choice(order)
        options = []
        for d, (dx, dy) in DIRS.items():
            nx, ny = base[0] + 2 * dx, base[1] + 2 * dy
            if base == root and d != 2:
                continue  # the gate only leads up
            if node_ok(nx, ny) and (nx, ny) not in parent:
                options.append((d, (nx, ny)))
        if not options:
            tip = rng.choice(order)
            continue
        # Lean towards the far side of the yard so that mazes fill the grid.
        weighted = [o for o in options for _ in range(3 if o[0] == 2 else 1)]
        d, n = rng.choice(weighted)
        parent[n] = base
        children[base].append((d, n))
        children[n] = []
        order.append(n)
        tip = n
    g = blank()
    for n in order:
        if parent[n] is not None:
            line(g, parent[n], n)
    cars = []
    for n in order:
        p = parent[n]
        entry = None
        if p is not None:
            entry = next(d for d, c in children[p] if c == n)
        kids = children[n]
        if n != root and not kids:
            cars.append(n)
            continue
        exits = frozenset(d for d, _ in kids)
        if len(exits) == 3:
            missing = ({0, 1, 2, 3} - exits).pop()
            put(g, n[0], n[1], THREE_WAY[missing])
        elif len(exits) == 2:
            back = (entry + 2) % 4
            ahead_open = entry in exits
            if ahead_open and rng.random() < three_way_share:
                # A three-way arrow whose third heading points back: it lets the convict on.
                put(g, n[0], n[1], THREE_WAY[({0, 1, 2, 3} - exits - {back}).pop()])
            else:
                put(g, n[0], n[1], TWO_WAY[exits])
        elif len(exits) == 1 and n != root:
            (d,) = exits
            if d != entry and rng.random() < fixed_share:
                put(g, n[0], n[1], FIXED[d])
    # The car stands on the lane's last cell, at the lane end.
    rng.shuffle(cars)
    for i, (x, y) in enumerate(cars):
        g[y][x] = colours[i % len(colours)] if i < len(colours) else rng.choice(colours)
    return g, len(cars)


CAMPAIGN = [
    ('01_first_arrow', level_one_arrow, 1, 4000, 'One arrow: send each convict to the car of its colour.'),
    ('02_two_colours', level_two_colours, 2, 3500, 'Two colours, two arrows.'),
    ('03_fixed_arrows', level_fixed_arrows, 2, 3000, 'Grey arrows are fixed: they always point the same way.'),
    ('04_two_and_three_ways', level_two_and_three_way, 1, 3000, 'Arrows with two and with three headings.'),
    ('05_rush_hour', level_fast_release, 2, 1000, 'A fast release: one convict every second.'),
    ('06_green_fleet', level_one_colour_many_cars, 1, 2500, 'Any car of the right colour will do.'),
]

# (name, seed, nodes, colours, convicts, speed, straightness, fixed share, three-way share)
GROWN = [
    ('07_crossroads', 11, 22, 'BRGY', 2, 3000, 0.7, 0.3, 0.4),
    ('08_back_alleys', 12, 28, 'KGRY', 2, 2500, 0.65, 0.3, 0.5),
    ('09_the_yard', 13, 32, 'BKGR', 2, 2500, 0.6, 0.4, 0.5),
    ('10_night_watch', 14, 36, 'BKGRY', 2, 2000, 0.6, 0.3, 0.5),
    ('11_switchbacks', 15, 40, 'BKGRY', 3, 2000, 0.75, 0.4, 0.4),
    ('12_labyrinth', 16, 46, 'BKGRY', 3, 1500, 0.6, 0.3, 0.5),
    ('13_searchlights', 17, 50, 'BKGRY', 3, 1500, 0.55, 0.4, 0.5),
    ('14_lockdown', 18, 56, 'BKGRY', 4, 1000, 0.6, 0.3, 0.5),
    ('15_great_escape', 19, 64, 'BKGRY', 4, 1000, 0.55, 0.4, 0.6),
]

CUSTOM = [
    ('sample_courtyard', 31, 26, 'BGY', 3, 2500, 0.6, 0.3, 0.5),
    ('sample_corridors', 32, 34, 'KR', 4, 2000, 0.8, 0.5, 0.3),
    ('sample_tangle', 33, 44, 'BKGRY', 2, 1500, 0.5, 0.3, 0.6),
    ('sample_marathon', 34, 60, 'BKGRY', 3, 3000, 0.85, 0.5, 0.5),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    os.makedirs(os.path.join(here, 'campaign'), exist_ok=True)
    os.makedirs(os.path.join(here, 'custom'), exist_ok=True)
    for name, fn, convicts, speed, comment in CAMPAIGN:
        write(os.path.join(here, 'campaign', name + '.txt'), fn(), convicts, speed, comment)
    for folder, table in (('campaign', GROWN), ('custom', CUSTOM)):
        for name, seed, nodes, colours, convicts, speed, st, fx, tw in table:
            g, cars = grow(seed, nodes, colours, st, fx, tw)
            write(os.path.join(here, folder, name + '.txt'), g, convicts, speed,
                  '%d cars of %s, %d convicts each, one every %d ms.' % (cars, colours, convicts, speed))


if __name__ == '__main__':
    main()
