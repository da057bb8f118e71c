#!/usr/bin/env python3
"""Lays out the campaign and the sample maps as text maps (run it from anywhere).

Every map is drawn on a lattice: the cells with two even coordinates are the nodes,
the cell between two neighbouring nodes is the corridor that joins them, and the
cells with two odd coordinates are always wall. So corridors never touch by accident
and every lane that ends in a car is flanked by walls, as the game's car placement
wants. A level is a set of roads from the gate (12, 22) plus the cars at their ends.

Arrows go on the junctions. Unless a level names one, each junction gets the arrow
that serves every direction convicts can come from (found by walking every way from
the gate, as the level checker does), so there is no fork without an arrow and no
arrow that turns a convict into a wall. The grown levels come from seeded random
generators, so every run writes the same maps. korvana-content checks every map
again when it compiles it, and `korvana-content --levels DIR --report` plays them.
"""
import os
import random
import sys
import zlib

N = 25
ROOT = (12, 22)                      # the node above the gate
STEP = {0: (0, 1), 1: (-1, 0), 2: (0, -1), 3: (1, 0)}  # direction codes of the map file
BACK = {0: 2, 1: 3, 2: 0, 3: 1}
# Headings each arrow character allows, and the heading a turnable one shows after the
# game's load turn (what the convicts meet when nobody clicks).
KINDS = {'0': (1, 2, 3), '1': (0, 2, 3), '2': (0, 1, 3), '3': (0, 1, 2), '4': (1, 3), '5': (0, 2),
         '6': (0, 1), '7': (1, 2), '8': (0, 3), '9': (2, 3),
         '^': (2,), '>': (3,), 'v': (0,), '<': (1,)}
LOADED = {'0': 1, '1': 2, '2': 1, '3': 1, '4': 3, '5': 2, '6': 1, '7': 2, '8': 3, '9': 2,
          '^': 2, '>': 3, 'v': 0, '<': 1}
FIXED = {2: '^', 3: '>', 0: 'v', 1: '<'}
TWO_WAY = {frozenset(KINDS[k]): k for k in '456789'}
THREE_WAY = {frozenset(KINDS[k]): k for k in '0123'}
CARS = 'BKGRY'


def jail_block(x, y):
    return 8 <= x <= 16 and 23 <= y <= 24


def node_allowed(x, y):
    """Nodes a road may use: inside the border, not the jail's wall row."""
    if not (2 <= x <= 22 and 2 <= y <= 22):
        return False
    return not (y == 22 and 8 <= x <= 16 and x != 12)


def car_node_allowed(x, y):
    """Cars may also stand on the border nodes, outside the jail block."""
    if x % 2 or y % 2 or not (0 <= x <= 24 and 0 <= y <= 24):
        return False
    return node_allowed(x, y) or ((x in (0, 24) or y in (0, 24)) and not jail_block(x, y))


class DesignError(Exception):
    pass


class Level:
    def __init__(self, name, title, idea, convicts, speed):
        self.name, self.title, self.idea = name, title, idea
        self.convicts, self.speed = convicts, speed
        self.edges = set()      # frozenset({a, b}) of neighbouring nodes
        self.cars = {}          # node -> colour letter
        self.arrows = {}        # node -> arrow character chosen by the designer ('' for none)
        self.prefer_three = 0.5  # chance of a three-way arrow where a two-way one would do as well
        self.fixed_share = 0.0   # chance of trying a fixed arrow on a junction met from several sides

    # ---- drawing ---------------------------------------------------------------
    def road(self, *points):
        """Corridors through the given nodes, each leg straight along a row or column."""
        for a, b in zip(points, points[1:]):
            (x0, y0), (x1, y1) = a, b
            if (x0 != x1 and y0 != y1) or (x0 % 2 or y0 % 2 or x1 % 2 or y1 % 2):
                raise DesignError('%s: leg %s-%s is not straight between nodes' % (self.name, a, b))
            dx = (x1 > x0) - (x1 < x0)
            dy = (y1 > y0) - (y1 < y0)
            x, y = x0, y0
            while (x, y) != (x1, y1):
                n = (x + 2 * dx, y + 2 * dy)
                self.edges.add(frozenset({(x, y), n}))
                x, y = n
        return self

    def car(self, node, colour):
        self.cars[node] = colour
        return self

    def lane(self, colour, *points):
        """A road whose last node holds a car."""
        self.road(*points)
        return self.car(points[-1], colour)

    def arrow(self, node, ch):
        self.arrows[node] = ch
        return self

    # ---- the graph -------------------------------------------------------------
    def neighbours(self, n):
        out = {}
        for d, (dx, dy) in STEP.items():
            m = (n[0] + 2 * dx, n[1] + 2 * dy)
            if frozenset({n, m}) in self.edges:
                out[d] = m
        return out

    def nodes(self):
        return {n for e in self.edges for n in e}

    def validate(self):
        for n in self.nodes():
            if n in self.cars:
                if not car_node_allowed(*n):
                    raise DesignError('%s: car at %s is off the lattice' % (self.name, n))
                if len(self.neighbours(n)) != 1:
                    raise DesignError('%s: car at %s is not at a lane end' % (self.name, n))
            elif not node_allowed(*n):
                raise DesignError('%s: road node %s is outside the yard' % (self.name, n))
            elif n != ROOT and len(self.neighbours(n)) == 1:
                raise DesignError('%s: road ends without a car at %s' % (self.name, n))
        for n in self.cars:
            if n not in self.nodes():
                raise DesignError('%s: car at %s has no road' % (self.name, n))
        if ROOT not in self.nodes():
            raise DesignError('%s: nothing leaves the gate' % self.name)

    def gate_way(self, n):
        """At the first junction on the road from the gate, the direction back to it."""
        prev, cur, d = None, ROOT, 2
        while True:
            nb = self.neighbours(cur)
            if cur != ROOT and len(nb) != 2:
                return BACK[d] if cur == n else None
            (d, nxt), = [(k, m) for k, m in nb.items() if m != prev][:1] or [(None, None)]
            if nxt is None:
                return None
            prev, cur = cur, nxt

    # ---- arrows ----------------------------------------------------------------
    def entries(self, arrows):
        """Directions convicts can enter each node with, over every heading of every arrow."""
        seen = set()
        self.reached = set()
        todo = [(ROOT, 2)]
        while todo:
            n, d = todo.pop()
            if n in self.cars:
                self.reached.add(n)
                continue
            if (n, d) in seen:
                continue
            seen.add((n, d))
            open_ = self.neighbours(n)
            ahead = open_.get(d)
            outs = set()
            hs = KINDS.get(arrows.get(n, ''), ())
            for h in hs or (None,):
                if h is not None and h != d and h != BACK[d]:
                    outs.add(h)
                elif ahead is not None:
                    outs.add(d)
                else:
                    sides = [s for s in ((d + 1) % 4, (d + 3) % 4) if s in open_]
                    if len(sides) == 1:
                        outs.add(sides[0])
            for h in outs:
                if h in open_:
                    todo.append((open_[h], h))
        out = {}
        for n, d in seen:
            out.setdefault(n, set()).add(d)
        return out

    def valid_kind(self, n, kind, entries):
        open_ = set(self.neighbours(n))
        hs = KINDS[kind]
        if any(h not in open_ for h in hs):
            return False
        for d in entries:
            # A heading ahead or back leaves the convict to the walls: a closed way ahead
            # with both sides open would be a fork without an arrow.
            if d not in open_ and any(h in (d, BACK[d]) for h in hs):
                return False
            # Nothing may walk back along the road from the gate.
            if self.gate_way(n) in self.ways(n, kind, d):
                return False
        return True

    def ways(self, n, kind, d):
        """Where a convict entering n with direction d can go over the arrow's headings."""
        open_ = set(self.neighbours(n))
        hs = KINDS[kind]
        out = {h for h in hs if h not in (d, BACK[d])}
        if d in open_ and any(h in (d, BACK[d]) for h in hs):
            out.add(d)
        return out & open_

    def fit(self, n, kind, entries):
        """2: every entry may take every way on; 1: every entry that meets a choice gets
        one; 0: the arrow is merely allowed."""
        open_ = set(self.neighbours(n))
        full = all(self.ways(n, kind, d) == open_ - {BACK[d]} for d in entries)
        useful = all(len(self.ways(n, kind, d)) >= 2 or len(open_ - {BACK[d]}) < 2 for d in entries)
        return 2 if full else 1 if useful else 0

    def choose_arrows(self, rng):
        """An arrow for every junction convicts can reach. The directions seen at each
        junction only ever grow, and an arrow is only replaced when it no longer fits
        them, so the choice settles."""
        arrows = {n: ch for n, ch in self.arrows.items() if ch}
        seen = {}
        for _ in range(50):
            changed = False
            for n, ents in self.entries(arrows).items():
                seen.setdefault(n, set()).update(ents)
            for n in sorted(seen):
                if n in self.arrows or n in self.cars or len(self.neighbours(n)) < 3:
                    continue
                ents = seen[n]
                valid = [k for k in '0123456789' if self.valid_kind(n, k, ents)]
                if not valid:
                    raise DesignError('%s: no arrow fits the junction %s entered %s' % (self.name, n, sorted(ents)))
                if arrows.get(n) in valid:
                    continue
                best = max(self.fit(n, k, ents) for k in valid)
                kinds = [k for k in valid if self.fit(n, k, ents) == best]
                three = [k for k in kinds if k in '0123']
                two = [k for k in kinds if k in '456789']
                pool = three if three and (not two or rng.random() < self.prefer_three) else two
                arrows[n] = rng.choice(sorted(pool))
                changed = True
            if not changed:
                return arrows
        raise DesignError('%s: the arrows do not settle' % self.name)

    def reach_all(self, rng, arrows):
        """Turns arrows to other kinds, one at a time, while that brings more cars within
        reach and keeps every rule."""
        def score(trial):
            try:
                self.settle(trial)
            except DesignError:
                return -1
            return len(self.reached)
        best = score(arrows)
        improved = True
        while improved and best < len(self.cars):
            improved = False
            for n in sorted(arrows):
                if n in self.arrows:
                    continue
                for k in rng.sample('0123456789', 10):
                    trial = dict(arrows)
                    trial[n] = k
                    if not self.valid_kind(n, k, self.entries(trial).get(n, set())):
                        continue
                    got = score(trial)
                    if got > best:
                        arrows, best, improved = trial, got, True
                        break
        return arrows

    def fix_some(self, rng, arrows):
        """Fixed arrows where they keep every car in reach: merges of circuits."""
        for n in sorted(arrows):
            if n in self.arrows or rng.random() >= self.fixed_share:
                continue
            ents = self.entries(arrows).get(n, set())
            if len(ents) < 2:
                continue
            for h in rng.sample(sorted(self.neighbours(n)), len(self.neighbours(n))):
                ch = FIXED[h]
                if not self.valid_kind(n, ch, ents):
                    continue
                trial = dict(arrows)
                trial[n] = ch
                try:
                    self.settle(trial)
                except DesignError:
                    continue
                if self.reached == set(self.cars) and self.no_click_car(trial) is not None:
                    arrows.clear()
                    arrows.update(trial)
                    break
        return arrows

    def settle(self, arrows):
        """Checks a finished set of arrows the way the level checker will."""
        entries = self.entries(arrows)
        for n, ents in entries.items():
            if len(self.neighbours(n)) >= 3 and n not in self.cars:
                ch = arrows.get(n, '')
                if ch and not self.valid_kind(n, ch, ents):
                    raise DesignError('%s: the arrow at %s does not fit' % (self.name, n))
                if not ch and any(d not in self.neighbours(n) for d in ents):
                    raise DesignError('%s: fork without an arrow at %s' % (self.name, n))
        if 0 in entries.get(ROOT, ()):
            raise DesignError('%s: a way leads back into the jail' % self.name)
        return entries

    def no_click_car(self, arrows):
        """Where every convict walks when nobody clicks (all walk the same way)."""
        n, d = ROOT, 2
        seen = set()
        while (n, d) not in seen:
            seen.add((n, d))
            open_ = self.neighbours(n)
            ahead = open_.get(d)
            ch = arrows.get(n, '')
            h = LOADED[ch] if ch else None
            if h is not None and h not in (d, BACK[d]):
                d = h
            elif ahead is None:
                sides = [s for s in ((d + 1) % 4, (d + 3) % 4) if s in open_]
                d = sides[0]
            n = open_[d]
            if n in self.cars:
                return n
        return None

    # ---- the text map ----------------------------------------------------------
    def arrange(self, seed):
        """Arrows for every junction that keep every rule, reach every car and lose the
        level when nobody clicks; the first of a fixed series of tries that works."""
        problem = None
        for attempt in range(12):
            rng = random.Random(seed * 1000 + attempt)
            try:
                arrows = self.fix_some(rng, self.reach_all(rng, self.choose_arrows(rng)))
                self.settle(arrows)
            except DesignError as e:
                problem = str(e)
                continue
            if self.reached != set(self.cars):
                problem = '%s: no way reaches the cars at %s' % (self.name, sorted(set(self.cars) - self.reached))
                continue
            end = self.no_click_car(arrows)
            if end is None:
                problem = '%s: with no clicks the convicts walk in circles' % self.name
                continue
            share = sum(1 for c in self.cars.values() if c == self.cars[end]) / len(self.cars)
            if share >= 0.8:
                problem = '%s: with no clicks %d%% reach their car' % (self.name, share * 100)
                continue
            return arrows
        raise DesignError(problem)

    def render(self, seed):
        self.validate()
        arrows = self.arrange(seed)
        g = [['#'] * N for _ in range(N)]
        for x in range(8, 17):
            for y in (23, 24):
                g[y][x] = 'J'
        g[23][12] = '.'
        for e in self.edges:
            a, b = sorted(e)
            g[a[1]][a[0]] = g[b[1]][b[0]] = '.'
            g[(a[1] + b[1]) // 2][(a[0] + b[0]) // 2] = '.'
        for n, ch in arrows.items():
            g[n[1]][n[0]] = ch
        for n, c in self.cars.items():
            g[n[1]][n[0]] = c
        return g

    def seed(self):
        return zlib.crc32(self.name.encode())

    def text(self):
        g = self.render(self.seed())
        lines = ['; name: ' + self.title, '; hint: ' + self.idea, MARK,
                 'convicts %d' % self.convicts, 'speed %d' % self.speed]
        return '\n'.join(lines + [''.join(r) for r in g]) + '\n'


# ---- generators ------------------------------------------------------------------

def step(n, d, k=1):
    return (n[0] + 2 * k * STEP[d][0], n[1] + 2 * k * STEP[d][1])


def grow(lv, rng, count, straightness=0.6, start=None, allowed=None, lean_up=2):
    """Grows a random tree of `count` new nodes from the level's nodes (or `start`):
    mostly on from the newest node, sometimes branching from an older one."""
    allowed = allowed or node_allowed
    used = lv.nodes() | set(lv.cars)
    order = sorted(start or (lv.nodes() - set(lv.cars)) or {ROOT})
    tip = order[-1]
    added = 0
    tries = 0
    while added < count and tries < 20000:
        tries += 1
        base = tip if rng.random() < straightness else rng.choice(order)
        options = []
        for d in range(4):
            n = step(base, d)
            if base == ROOT and d != 2:
                continue
            if allowed(*n) and n not in used and n not in lv.cars:
                options.append((d, n))
        if not options:
            tip = rng.choice(order)
            continue
        weighted = [o for o in options for _ in range(lean_up if o[0] == 2 else 1)]
        d, n = rng.choice(weighted)
        lv.edges.add(frozenset({base, n}))
        used.add(n)
        order.append(n)
        tip = n
        added += 1
    return lv


def spread(lv, rng, count, reach=3, allowed=None):
    """Grows roads towards random points of the yard, each time from the road node
    nearest to the point, so the roads end up all over the board."""
    allowed = allowed or node_allowed
    free = [(x, y) for x in range(2, 23, 2) for y in range(2, 23, 2) if allowed(x, y)]
    added = 0
    for _ in range(count * 20):
        if added >= count:
            break
        used = lv.nodes()
        target = rng.choice(free)
        if target in used:
            continue
        best = None
        for b in sorted(used - set(lv.cars)):
            for d in range(4):
                n = step(b, d)
                if b == ROOT or not allowed(*n) or n in used:
                    continue
                dist = abs(n[0] - target[0]) + abs(n[1] - target[1])
                if best is None or dist < best[0]:
                    best = (dist, b, d)
        if best is None:
            break
        _, b, d = best
        for _ in range(rng.randint(1, reach)):
            n = step(b, d)
            if not allowed(*n) or n in lv.nodes():
                break
            lv.edges.add(frozenset({b, n}))
            b = n
            added += 1
    return lv


def leaves(lv):
    return sorted(n for n in lv.nodes() if n != ROOT and n not in lv.cars and len(lv.neighbours(n)) == 1)


def reach_border(lv, rng, share=0.5):
    """Runs some lane ends on to the border of the grid, so the cars stand at the edge."""
    nodes = lv.nodes()
    for n in leaves(lv):
        if rng.random() >= share:
            continue
        (d, prev), = lv.neighbours(n).items()
        ahead = BACK[d]
        path = [n]
        m = n
        while True:
            m = step(m, ahead)
            if m in nodes or not (0 <= m[0] <= 24 and 0 <= m[1] <= 24):
                path = []
                break
            path.append(m)
            if car_node_allowed(*m) and not node_allowed(*m):
                break
            if not node_allowed(*m):
                path = []
                break
        if len(path) > 1:
            lv.road(*path)
            nodes |= set(path)


def colour_leaves(lv, rng, colours, weights=None):
    ends = leaves(lv)
    rng.shuffle(ends)
    for i, n in enumerate(ends):
        if i < len(colours):
            lv.car(n, colours[i])
        else:
            lv.car(n, rng.choices(colours, weights)[0] if weights else rng.choice(colours))
    return lv


def add_loops(lv, rng, count):
    """Joins neighbouring road nodes that are not yet joined, making circuits, where
    arrows can still be found that keep every rule."""
    nodes = sorted(lv.nodes() - set(lv.cars))
    pairs = []
    for n in nodes:
        for d in (0, 3):
            m = step(n, d)
            if m in lv.cars or m not in nodes or frozenset({n, m}) in lv.edges or ROOT in (n, m):
                continue
            pairs.append(frozenset({n, m}))
    rng.shuffle(pairs)
    added = 0
    for e in pairs:
        if added == count:
            break
        lv.edges.add(e)
        try:
            lv.arrange(lv.seed())
            added += 1
        except DesignError:
            lv.edges.discard(e)
    return lv


def mirror(lv):
    """Adds the left-right mirror image of every road and car."""
    for e in list(lv.edges):
        lv.edges.add(frozenset((24 - x, y) for x, y in e))
    for (x, y), c in list(lv.cars.items()):
        lv.cars.setdefault((24 - x, y), c)
    return lv


# ---- the campaign: one idea at a time ----------------------------------------------

def first_arrow():
    lv = Level('first_arrow', 'First Arrow', 'One arrow: click it so each convict takes the way to its own colour.',
               2, 4000)
    lv.prefer_three = 0
    lv.road(ROOT, (12, 14))
    lv.lane('B', (12, 14), (4, 14), (4, 4), (0, 4))
    lv.lane('R', (12, 14), (20, 14), (20, 4), (24, 4))
    return lv


def straight_or_turn():
    lv = Level('straight_or_turn', 'Straight On or Turn Off',
               'Bent arrows: each one lets a convict walk on or sends it down the side lane.', 2, 3500)
    lv.prefer_three = 0
    lv.road(ROOT, (12, 18), (20, 18), (20, 4), (4, 4), (4, 18))
    lv.lane('R', (4, 18), (8, 18))
    lv.lane('R', (20, 12), (24, 12))
    lv.lane('B', (12, 4), (12, 0))
    lv.lane('G', (4, 12), (0, 12))
    return lv


def one_way_signs():
    lv = Level('one_way_signs', 'One-Way Signs',
               'Grey arrows are fixed: they join the detours back onto the main road, and cannot be clicked.',
               2, 3500)
    lv.prefer_three = 0
    lv.road(ROOT, (12, 4))
    lv.road((12, 18), (4, 18), (4, 10), (12, 10)).arrow((12, 10), '^')
    lv.road((12, 14), (20, 14), (20, 6), (12, 6)).arrow((12, 6), '^')
    lv.lane('G', (4, 14), (0, 14))
    lv.lane('B', (20, 10), (24, 10))
    lv.lane('B', (12, 4), (0, 4))
    lv.lane('R', (12, 4), (24, 4))
    return lv


def crossroads():
    lv = Level('crossroads', 'Crossroads', 'Three-way arrows: left, straight on or right.', 1, 3000)
    lv.prefer_three = 1
    lv.road(ROOT, (12, 6))
    lv.road((6, 14), (18, 14))
    lv.lane('B', (6, 14), (6, 10), (2, 10), (0, 10))
    lv.lane('G', (6, 14), (0, 14))
    lv.lane('Y', (6, 14), (6, 24))
    lv.lane('R', (18, 14), (18, 10), (22, 10), (24, 10))
    lv.lane('B', (18, 14), (24, 14))
    lv.lane('G', (18, 14), (18, 24))
    lv.lane('R', (12, 6), (8, 6), (8, 0))
    lv.lane('Y', (12, 6), (12, 0))
    lv.lane('G', (12, 6), (16, 6), (16, 0))
    return lv


def green_fleet():
    lv = Level('green_fleet', 'Green Fleet', 'Many cars of one colour: any green car will do for a green convict.',
               2, 3000)
    lv.prefer_three = 0
    lv.road(ROOT, (12, 2))
    for y, side, c in ((18, 0, 'G'), (16, 24, 'R'), (14, 0, 'G'), (12, 24, 'G'), (10, 0, 'B'), (8, 24, 'G'),
                       (6, 0, 'G'), (4, 24, 'G')):
        lv.lane(c, (12, y), (side, y))
    lv.lane('R', (12, 2), (12, 0))
    return lv


def rush_hour():
    lv = Level('rush_hour', 'Rush Hour', 'A convict every second: set the arrows before the next one arrives.',
               1, 1000)
    lv.road(ROOT, (12, 12))
    for x, sign in ((6, -1), (18, 1)):
        lv.road((12, 12), (x, 12))
        for y in (6, 18):
            lv.road((x, 12), (x, y))
            lv.road((x, y), (x + sign * 4, y))
            lv.road((x, y), (x - sign * 4, y))
    for n, c in (((2, 6), 'B'), ((10, 6), 'R'), ((2, 18), 'G'), ((10, 18), 'Y'),
                 ((22, 6), 'G'), ((14, 6), 'Y'), ((22, 18), 'B'), ((14, 18), 'R')):
        lv.car(n, c)
    return lv


def long_way():
    lv = Level('long_way', 'The Long Way', 'A long road: each convict meets the arrows far from the gate, '
               'and the next ones are already on their way.', 2, 2500)
    lv.prefer_three = 0
    lv.road(ROOT, (12, 18), (22, 18), (22, 14), (2, 14), (2, 10), (22, 10), (22, 6), (2, 6), (2, 2), (22, 2))
    lv.lane('B', (22, 2), (24, 2))
    lv.lane('R', (6, 2), (6, 0))
    lv.lane('G', (12, 2), (12, 0))
    lv.lane('R', (18, 2), (18, 0))
    lv.lane('G', (2, 18), (0, 18)).road((12, 18), (2, 18))
    return lv


def crossing_traffic():
    lv = Level('crossing_traffic', 'Crossing Traffic', 'Roads cross without arrows: convicts walk straight over.',
               2, 3000)
    lv.road(ROOT, (12, 0))
    for n in ((12, 12), (12, 8), (16, 8)):
        lv.arrow(n, '')
    lv.road((12, 18), (4, 18), (4, 12), (16, 12), (16, 4))
    lv.road((12, 18), (20, 18), (20, 8), (8, 8), (8, 4))
    lv.lane('B', (16, 4), (16, 0))
    lv.lane('G', (16, 4), (24, 4))
    lv.lane('Y', (8, 4), (8, 0))
    lv.lane('R', (8, 4), (0, 4))
    lv.car((12, 0), 'G')
    return lv


def roundabout():
    lv = Level('roundabout', 'Roundabout', 'A ring road: convicts go round and round until an arrow lets them out.',
               2, 2500)
    lv.road(ROOT, (12, 16))
    lv.road((12, 16), (6, 16), (6, 6), (18, 6), (18, 16), (12, 16)).arrow((12, 16), '<')
    lv.lane('B', (6, 10), (0, 10))
    lv.lane('R', (10, 6), (10, 0))
    lv.lane('Y', (14, 6), (14, 0))
    lv.lane('G', (18, 12), (24, 12))
    lv.lane('B', (16, 16), (16, 20))
    lv.lane('R', (12, 6), (12, 12))
    return lv


def all_five():
    lv = Level('all_five', 'All Five Colours', 'Blue, black, green, red and yellow: one car each.', 1, 3000)
    lv.road(ROOT, (12, 16))
    lv.road((4, 16), (20, 16))
    for x, c in ((4, 'K'), (8, 'G'), (12, 'B'), (16, 'Y'), (20, 'R')):
        lv.lane(c, (x, 16), (x, 0))
    lv.lane('B', (4, 16), (0, 16))
    lv.lane('G', (20, 16), (24, 16))
    return lv


def full_house():
    lv = Level('full_house', 'Full House', 'Three convicts for every car: a crowd to steer.', 3, 3000)
    lv.road(ROOT, (12, 4), (2, 4), (2, 20))
    lv.road((12, 4), (22, 4), (22, 20))
    lv.lane('B', (2, 12), (0, 12))
    lv.lane('R', (2, 20), (2, 24))
    lv.lane('G', (2, 20), (6, 20))
    lv.lane('Y', (22, 12), (24, 12))
    lv.lane('B', (22, 20), (22, 24))
    lv.lane('R', (22, 20), (18, 20))
    lv.lane('G', (12, 4), (12, 0))
    lv.lane('Y', (12, 12), (6, 12), (6, 8))
    return lv


def ladder():
    lv = Level('ladder', 'The Ladder', 'Two rails joined by rungs: a convict can cross over and back.', 2, 2500)
    lv.road(ROOT, (12, 18), (8, 18), (8, 2))
    lv.road((12, 18), (16, 18), (16, 2))
    for y in (14, 8):
        # Rungs lead from the left rail to the right one.
        lv.road((8, y), (16, y)).arrow((8, y), '9').arrow((16, y), '5')
    lv.lane('B', (8, 16), (0, 16))
    lv.lane('G', (8, 10), (0, 10))
    lv.lane('R', (8, 4), (0, 4))
    lv.lane('Y', (16, 12), (24, 12))
    lv.lane('B', (16, 6), (24, 6))
    lv.lane('K', (8, 2), (8, 0))
    lv.lane('G', (16, 2), (16, 0))
    return lv


def spiral():
    lv = Level('spiral', 'The Spiral', 'A road that winds inwards, with shortcuts that grey arrows join on.', 3, 2500)
    lv.road(ROOT, (12, 20), (22, 20), (22, 2), (2, 2), (2, 18), (18, 18), (18, 6), (6, 6), (6, 14), (14, 14),
            (14, 10), (10, 10))
    lv.car((10, 10), 'K')
    lv.lane('B', (22, 10), (24, 10))
    lv.lane('R', (12, 2), (12, 0))
    lv.lane('G', (2, 10), (0, 10))
    lv.lane('Y', (18, 20), (18, 24))
    # Shortcuts from one turn of the spiral to the next.
    lv.road((16, 2), (16, 6)).arrow((16, 6), '<')
    lv.road((2, 14), (6, 14)).arrow((6, 14), '>')
    lv.road((18, 14), (14, 14)).arrow((14, 14), '^')
    return lv


def city_blocks():
    lv = Level('city_blocks', 'City Blocks', 'A grid of streets: many ways lead to every car.', 2, 2500)
    lv.road(ROOT, (12, 4))
    for y in (4, 10, 16):
        lv.road((4, y), (20, y))
    for x in (4, 20):
        lv.road((x, 4), (x, 16))
    for (x, y) in ((4, 4), (12, 4), (20, 4)):
        lv.road((x, y), (x, 0))
    lv.lane('B', (4, 0)).lane('G', (12, 0)).lane('R', (20, 0))
    lv.lane('Y', (4, 10), (0, 10))
    lv.lane('K', (20, 10), (24, 10))
    lv.lane('G', (4, 16), (4, 24))
    lv.lane('B', (20, 16), (20, 24))
    return lv


def grown(name, title, idea, convicts, speed, seed, count, colours, straightness=0.6, loops=0, border=0.5,
          half=False, prefer_three=0.5, fixed_share=0.0, lean_up=2, weights=None, start=(12, 20), wide=False):
    """A random tree of corridors from the gate (mirrored when `half`), its lane ends run
    on to the border now and then, cars of the given colours at the ends, and circuits."""
    lv = Level(name, title, idea, convicts, speed)
    rng = random.Random(seed)
    lv.road(ROOT, start)
    allowed = (lambda x, y: x <= 12 and node_allowed(x, y)) if half else None
    if wide:
        spread(lv, rng, count, allowed=allowed)
    else:
        grow(lv, rng, count, straightness, allowed=allowed, lean_up=lean_up)
    if half:
        mirror(lv)
    reach_border(lv, rng, border)
    colour_leaves(lv, rng, colours, weights)
    add_loops(lv, rng, loops)
    lv.prefer_three = prefer_three
    lv.fixed_share = fixed_share
    return lv


def twin_rings():
    lv = Level('twin_rings', 'Twin Rings', 'Two roundabouts: hold convicts in one while the other empties.', 2, 2000)
    lv.road(ROOT, (12, 14))
    lv.road((12, 14), (4, 14), (4, 4), (10, 4), (10, 14)).arrow((10, 14), '<')
    lv.road((12, 14), (14, 14), (14, 4), (20, 4), (20, 14), (14, 14)).arrow((14, 14), '^')
    lv.lane('B', (4, 8), (0, 8))
    lv.lane('G', (6, 4), (6, 0))
    lv.lane('R', (10, 8), (12, 8), (12, 0))
    lv.lane('Y', (18, 4), (18, 0))
    lv.lane('K', (20, 10), (24, 10))
    lv.lane('B', (4, 12), (4, 20), (2, 20), (2, 24))
    lv.lane('R', (20, 12), (22, 12), (22, 24))
    return lv


def h_tree():
    lv = Level('h_tree', 'The H-Tree', 'Every road splits in two, and the halves split again.', 2, 1500)

    def split(n, d, lengths):
        if not lengths:
            return
        for side in ((d + 1) % 4, (d + 3) % 4):
            m = step(n, side, lengths[0])
            lv.road(n, m)
            split(m, side, lengths[1:])
    lv.road(ROOT, (12, 12))
    split((12, 12), 2, (4, 4, 2))
    colour_leaves(lv, random.Random(7), 'BKGRY')
    return lv


def switchbacks():
    lv = Level('switchbacks', 'Switchbacks', 'A winding road with lanes off every bend, at a fast pace.', 2, 1500)
    lv.road(ROOT, (12, 18), (20, 18), (20, 14), (4, 14), (4, 10), (20, 10), (20, 6), (4, 6), (4, 2), (20, 2))
    lv.lane('B', (20, 2), (24, 2))
    lv.lane('K', (8, 2), (8, 0))
    lv.lane('G', (16, 2), (16, 0))
    lv.lane('R', (4, 4), (0, 4))
    lv.lane('Y', (20, 8), (24, 8))
    lv.lane('G', (4, 12), (0, 12))
    lv.lane('B', (20, 16), (24, 16))
    lv.lane('R', (12, 18), (4, 18), (4, 20), (0, 20))
    lv.lane('K', (12, 10), (12, 12))
    return lv



def grid(lv, xs, ys):
    for y in ys:
        lv.road((xs[0], y), (xs[-1], y))
    for x in xs:
        lv.road((x, ys[0]), (x, ys[-1]))
    return lv


def border_lanes(lv, rng, colours, xs, ys, skip=()):
    """Lanes from the outer streets of a grid to the border, a car at each."""
    ends = []
    for y in ys:
        ends += [((xs[0], y), (0, y)), ((xs[-1], y), (24, y))]
    for x in xs:
        ends.append(((x, ys[0]), (x, 0)))
        if not jail_block(x, 24):
            ends.append(((x, ys[-1]), (x, 24)))
    for i, (a, b) in enumerate(e for e in ends if e[1] not in skip):
        lv.lane(colours[i % len(colours)] if i < len(colours) else rng.choice(colours), a, b)
    return lv


def junction_box():
    lv = Level('junction_box', 'Junction Box', 'Streets cross at every corner: plan each convict a whole route.',
               2, 2000)
    rng = random.Random(51)
    xs, ys = (4, 8, 12, 16, 20), (4, 8, 12, 16)
    lv.road(ROOT, (12, 16))
    grid(lv, xs, ys)
    border_lanes(lv, rng, 'BKGRY', xs, ys, skip={(4, 0), (20, 0), (0, 16), (24, 16), (8, 24), (16, 24)})
    return lv


def orbits():
    lv = Level('orbits', 'Orbits', 'Rings inside rings: convicts circle until a spoke takes them in or out.',
               2, 2000)
    lv.road(ROOT, (12, 20))
    lv.road((12, 20), (2, 20), (2, 2), (22, 2), (22, 20), (12, 20))
    lv.road((6, 16), (6, 6), (18, 6), (18, 16), (6, 16))
    lv.road((10, 12), (10, 10), (14, 10), (14, 12))
    for a, b in (((2, 12), (6, 12)), ((12, 2), (12, 6)), ((18, 12), (22, 12)), ((12, 6), (12, 10))):
        lv.road(a, b)
    lv.lane('B', (2, 8), (0, 8))
    lv.lane('G', (6, 2), (6, 0))
    lv.lane('R', (18, 2), (18, 0))
    lv.lane('Y', (22, 8), (24, 8))
    lv.lane('K', (22, 16), (24, 16))
    lv.lane('G', (2, 16), (0, 16))
    lv.lane('R', (10, 12), (10, 14))
    lv.lane('B', (14, 12), (14, 14))
    lv.lane('Y', (12, 16), (12, 14)).road((6, 16), (12, 16))
    return lv


def pinball():
    lv = Level('sample_pinball', 'Pinball', 'Streets laid like bricks; grey arrows bounce the convicts about, '
               'the green ones decide.', 2, 2000)
    lv.road(ROOT, (12, 16))
    for y in (4, 8, 12, 16):
        lv.road((4, y), (20, y))
    for y0, xs in ((4, (4, 12, 20)), (8, (8, 16)), (12, (4, 12, 20))):
        for x in xs:
            lv.road((x, y0), (x, y0 + 4))
    rng = random.Random(53)
    for y in (4, 8, 12, 16):
        lv.lane(rng.choice(CARS), (4, y), (0, y)).lane(rng.choice(CARS), (20, y), (24, y))
    for x in (8, 16):
        lv.lane(rng.choice(CARS), (x, 4), (x, 0))
    lv.fixed_share = 0.8
    return lv


def diamond():
    lv = Level('sample_diamond', 'Diamond', 'A ring of steps round a crossroads, lanes off every step.', 2, 2500)
    lv.road(ROOT, (12, 20))
    corners = [(12, 20), (20, 12), (12, 4), (4, 12)]
    rim = [(12, 20)]
    for a, b in zip(corners, corners[1:] + corners[:1]):
        x, y = a
        sx = (b[0] > x) - (b[0] < x)
        sy = (b[1] > y) - (b[1] < y)
        while (x, y) != b:
            # Steps leave and reach the gate's corner sideways, never from above.
            if b == (12, 20):
                y += 2 * sy
                rim.append((x, y))
                x += 2 * sx
            else:
                x += 2 * sx
                rim.append((x, y))
                y += 2 * sy
            rim.append((x, y))
    lv.road(*rim)
    lv.road((12, 4), (12, 20))
    lv.road((4, 12), (20, 12))
    lv.arrow((12, 12), '')
    rng = random.Random(54)
    cars = 0
    for n in rim[1::2]:
        if len(lv.neighbours(n)) != 2 or cars == 12:
            continue
        for d in range(4):
            dx, dy = STEP[d]
            if (dx and (n[0] - 12) * dx <= 0) or (dy and (n[1] - 12) * dy <= 0):
                continue  # not away from the middle
            path = [n]
            m = n
            while True:
                m = step(m, d)
                if m in lv.nodes() or not car_node_allowed(*m):
                    path = []
                    break
                path.append(m)
                if not node_allowed(*m):
                    break
            if len(path) > 1:
                lv.lane(CARS[cars % 5] if cars < 5 else rng.choice(CARS), *path)
                cars += 1
                break
    return lv


def staircase():
    lv = Level('staircase', 'Staircase', 'Two flights of steps climb from the gate, with a landing at every turn.',
               2, 2000)
    lv.road(ROOT, (12, 18), (8, 18), (8, 14), (4, 14), (4, 10), (2, 10), (2, 6), (6, 6), (6, 2), (10, 2))
    lv.road((12, 18), (16, 18), (16, 14), (20, 14), (20, 10), (22, 10), (22, 6), (18, 6), (18, 2), (14, 2))
    lv.lane('B', (10, 2), (10, 0)).lane('R', (14, 2), (14, 0))
    lv.lane('G', (8, 18), (4, 18), (4, 24))
    lv.lane('Y', (16, 18), (20, 18), (20, 24))
    lv.lane('K', (4, 14), (0, 14)).lane('B', (20, 14), (24, 14))
    lv.lane('R', (2, 6), (0, 6)).lane('G', (22, 6), (24, 6))
    lv.lane('Y', (8, 14), (8, 8), (10, 8), (10, 12))
    lv.lane('K', (16, 14), (16, 8), (14, 8), (14, 12))
    lv.road((6, 6), (12, 6), (18, 6))
    lv.lane('G', (12, 6), (12, 10))
    return lv


def snake_pit():
    lv = Level('snake_pit', 'Snake Pit', 'Two roads wind side by side; every bend has a lane off it.', 3, 2000)
    lv.road(ROOT, (12, 20))
    lv.road((12, 20), (2, 20), (2, 16), (10, 16), (10, 12), (2, 12), (2, 8), (10, 8), (10, 4), (2, 4))
    lv.road((12, 20), (22, 20), (22, 16), (14, 16), (14, 12), (22, 12), (22, 8), (14, 8), (14, 4), (22, 4))
    lv.lane('B', (2, 4), (2, 0)).lane('R', (22, 4), (22, 0))
    lv.lane('G', (2, 18), (0, 18)).lane('Y', (22, 18), (24, 18))
    lv.lane('K', (2, 10), (0, 10)).lane('G', (22, 10), (24, 10))
    lv.lane('Y', (10, 14), (12, 14), (12, 10))
    lv.lane('B', (14, 6), (12, 6), (12, 2))
    lv.lane('R', (6, 4), (6, 0)).lane('K', (18, 4), (18, 0))
    lv.lane('B', (6, 20), (6, 24)).lane('R', (18, 20), (18, 24))
    return lv


def race():
    lv = Level('sample_race', 'Grand Prix', 'Laps of the track at full speed, until each convict may turn into its pit.',
               2, 1000)
    lv.road(ROOT, (12, 20), (22, 20), (22, 2), (16, 2), (16, 6), (8, 6), (8, 2), (2, 2), (2, 20), (12, 20))
    lv.arrow((12, 20), '>')
    for (a, b, c) in (((22, 14), (18, 14), 'B'), ((22, 8), (18, 8), 'R'), ((2, 14), (6, 14), 'R'),
                      ((2, 8), (6, 8), 'B'), ((12, 6), (12, 12), 'B'), ((16, 20), (16, 16), 'R')):
        lv.lane(c, a, b)
    return lv


def colour_wheel():
    lv = Level('sample_colour_wheel', 'Colour Wheel', 'Five arms, ten cars, every colour twice, and a rim that joins them.',
               2, 2500)
    lv.road(ROOT, (12, 12))
    lv.road((4, 12), (20, 12))
    lv.road((12, 12), (12, 4))
    lv.road((4, 12), (4, 4), (12, 4), (20, 4), (20, 12))
    for (a, b, c) in (((4, 8), (0, 8), 'B'), ((4, 12), (0, 12), 'K'), ((4, 4), (4, 0), 'G'), ((8, 4), (8, 0), 'R'),
                      ((12, 4), (12, 0), 'Y'), ((16, 4), (16, 0), 'B'), ((20, 4), (20, 0), 'K'),
                      ((20, 8), (24, 8), 'G'), ((20, 12), (24, 12), 'R'), ((8, 12), (8, 16), 'Y'),
                      ((16, 12), (16, 16), 'G')):
        lv.lane(c, a, b)
    return lv


def fishbone():
    lv = Level('sample_fishbone', 'Fishbone', 'A spine of crossings with a car at the end of every bone.', 3, 2000)
    lv.prefer_three = 1
    lv.road(ROOT, (12, 2))
    rng = random.Random(61)
    for y in range(18, 1, -4):
        lv.lane(rng.choice(CARS), (12, y), (0, y))
        lv.lane(rng.choice(CARS), (12, y), (24, y))
    lv.lane('Y', (12, 2), (12, 0))
    for y in range(16, 3, -4):
        lv.lane(rng.choice(CARS), (4, y + 2), (4, y))
        lv.lane(rng.choice(CARS), (20, y + 2), (20, y))
    return lv


def butterfly():
    return grown('butterfly', 'Butterfly', 'The same roads on both sides, other cars at their ends.', 2, 2000,
                 41, 18, 'BGRY', half=True, straightness=0.7)


def back_alleys():
    return grown('back_alleys', 'Back Alleys', 'A tangle of narrow alleys.', 2, 2000, 42, 40, 'KGRY',
                 straightness=0.7)


def orchard():
    return grown('orchard', 'The Orchard', 'Rows of trees, and paths that loop between them.', 2, 2000, 43, 44,
                 'BKGRY', straightness=0.5, loops=3, fixed_share=0.5)


def labyrinth():
    return grown('labyrinth', 'Labyrinth', 'A maze that fills the yard.', 3, 1500, 44, 60, 'BKGRY',
                 straightness=0.6)


def crossfire():
    return grown('crossfire', 'Crossfire', 'Roads from all sides meet in the middle, five colours at once.', 2,
                 2000, 49, 44, 'BKGRY', wide=True, loops=5, fixed_share=0.3, border=0.6)


def night_shift():
    return grown('night_shift', 'Night Shift', 'Three to a car, five colours, and roads that meet again.', 3,
                 1500, 45, 50, 'BKGRY', wide=True, loops=4, fixed_share=0.4, border=0.3)


def mirror_maze():
    return grown('mirror_maze', 'Mirror Maze', 'Both halves alike, the circuits too; only the cars differ.', 3,
                 1500, 46, 34, 'BKGRY', half=True, straightness=0.6, loops=2, border=0.3)


def lockdown():
    return grown('lockdown', 'Lockdown', 'Four to a car and a convict every second.', 4, 1000, 47, 56, 'BKGRY',
                 straightness=0.6, loops=3, fixed_share=0.3)


def great_escape():
    return grown('great_escape', 'The Great Escape', 'Everything at once: the whole yard, every colour, '
                 'four to a car, one a second.', 4, 1000, 48, 70, 'BKGRY', straightness=0.5, loops=5,
                 fixed_share=0.4, border=0.6)


# In the order of the difficulty figure of `korvana-content --report` (see README).
CAMPAIGN = [
    first_arrow, straight_or_turn, one_way_signs, long_way, green_fleet, crossroads, crossing_traffic,
    all_five, rush_hour, roundabout, butterfly, full_house, twin_rings, spiral, switchbacks, city_blocks,
    ladder, back_alleys, h_tree, orbits, orchard, staircase, junction_box, crossfire, snake_pit, labyrinth,
    night_shift, mirror_maze, lockdown, great_escape,
]
SAMPLES = [
    lambda: grown('sample_maze', 'Maze', 'A maze over the whole yard, three colours, all the time in the world.',
                  2, 3000, 71, 90, 'BGR', wide=True, border=0.4, prefer_three=0.3),
    race, colour_wheel,
    lambda: grown('sample_big_five', 'Big Five', 'A big map: five colours, three convicts to a car, loops.', 3,
                  1500, 72, 70, 'BKGRY', wide=True, loops=4, fixed_share=0.3, border=0.5),
    pinball, fishbone, diamond,
    lambda: grown('sample_garden', 'Garden', 'A formal garden: the two halves mirror each other.', 2, 2500,
                  73, 30, 'BKGRY', half=True, wide=True, loops=2, border=0.2),
]


MARK = '; laid out by design.py'


def main():
    """Writes every level into content/levels (or into the folder after --out), and
    removes the maps it wrote before under names it no longer uses."""
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[2] if len(sys.argv) == 3 and sys.argv[1] == '--out' else here
    for folder, table, numbered in (('campaign', CAMPAIGN, True), ('custom', SAMPLES, False)):
        path = os.path.join(out, folder)
        os.makedirs(path, exist_ok=True)
        keep = set()
        for i, make in enumerate(table, 1):
            lv = make()
            name = ('%02d_%s' % (i, lv.name)) if numbered else lv.name
            keep.add(name)
            try:
                text = lv.text()
            except DesignError as e:
                sys.exit('design.py: %s' % e)
            with open(os.path.join(path, name + '.txt'), 'w') as f:
                f.write(text)
        for old in sorted(os.listdir(path)):
            stem, ext = os.path.splitext(old)
            if ext != '.txt' or stem in keep:
                continue
            with open(os.path.join(path, old)) as f:
                if MARK not in f.read():
                    continue
            for gone in (old, stem + '.clicks'):
                if os.path.exists(os.path.join(path, gone)):
                    os.remove(os.path.join(path, gone))


if __name__ == '__main__':
    main()
