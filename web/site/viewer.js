// The run viewer of /watch/ID: plays a verified run's replays through the game's own
// rules (korvana_core compiled to WebAssembly) and draws the map top-down on a canvas, as
// the editor shows it: x to the right, y downward, the jail at the bottom.
'use strict';

(function () {
  const CELL = 24;  // canvas pixels per cell
  const SPEEDS = [1, 2, 4, 8];
  const SEEK_STEP_MS = 5000;

  // The cars' colours and the pattern each carries, as the game and the editor draw them:
  // Blue horizontal stripes, Black dots, Green chevrons, Red diagonal stripes, Yellow checks.
  const CAR_BODY = ['rgb(30,80,210)', 'rgb(22,22,22)', 'rgb(30,150,45)', 'rgb(205,30,30)', 'rgb(235,210,30)'];
  const CAR_ACCENT = ['rgb(140,180,255)', 'rgb(190,190,190)', 'rgb(170,240,150)', 'rgb(255,170,150)', 'rgb(150,120,10)'];
  const COLOUR_NAMES = ['blue', 'black', 'green', 'red', 'yellow'];
  const GROUND = 'rgb(64,104,52)', FLOOR = 'rgb(196,186,158)', WALL = 'rgb(128,112,92)', WALL_EDGE = 'rgb(84,72,58)';
  const ARROW_CELL = 'rgb(232,214,140)';
  const JAIL = 'rgb(150,150,150)', JAIL_BARS = 'rgb(90,90,90)', ROAD = 'rgb(150,150,150)';
  // Heading codes: 0 down (y + 1), 1 left, 2 up, 3 right.
  const DIR = [[0, 1], [-1, 0], [0, -1], [1, 0]];

  function isJail(x, y) { return x >= 8 && x <= 16 && y >= 23 && y <= 24 && !(x === 12 && y === 23); }

  // Where kv_world and kv_clicks put each number, as the module describes it (kv_layout):
  // offsets by name, and for a cell's number each field's bits as a reader function.
  const NEEDED = {
    header: ['frame', 'done', 'walking', 'escaped', 'dead', 'jail', 'target', 'score', 'elapsed'],
    convict: ['size', 'x', 'y', 'colour', 'alpha', 'alive'],
    click: ['size', 'frame', 'x', 'y', 'forward'],
    cell: ['floor', 'wall', 'arrow', 'car', 'colour', 'heading', 'kind', 'headings'],
  };
  function readLayout(core) {
    const layout = JSON.parse(core.UTF8ToString(core._kv_layout()));
    for (const [part, names] of Object.entries(NEEDED))
      for (const name of names)
        if (!layout[part] || !(name in layout[part])) throw new Error(`the module's layout has no ${part} field ${name}`);
    layout.cellField = {};
    for (const [name, [shift, bits]] of Object.entries(layout.cell)) {
      const mask = bits >= 32 ? -1 : (1 << bits) - 1;
      layout.cellField[name] = (cell) => (cell >>> shift) & mask;
    }
    return layout;
  }

  class Viewer {
    constructor(root, core) {
      this.root = root;
      this.core = core;
      this.layout = readLayout(core);
      this.grid = this.layout.grid;
      this.playing = false;
      this.speedIndex = 0;
      this.playMs = 0;  // the replay's clock the playing has reached
      this.lastTick = 0;
      this.build();
    }

    text(ptr) { return this.core.UTF8ToString(ptr); }

    build() {
      const r = this.root;
      r.innerHTML = '';
      const el = (tag, attrs = {}, parent = r) => {
        const e = document.createElement(tag);
        for (const [k, v] of Object.entries(attrs)) {
          if (k === 'text') e.textContent = v; else e.setAttribute(k, v);
        }
        parent.appendChild(e);
        return e;
      };
      this.levelPick = el('p', { class: 'levels' });
      this.canvas = el('canvas', { width: this.grid * CELL, height: this.grid * CELL, id: 'board', role: 'img',
                                   'aria-label': 'The map from above, the jail at the bottom' });
      this.ctx = this.canvas.getContext('2d');
      const hud = el('dl', { class: 'hud', id: 'counters' });
      this.hud = {};
      for (const [key, label] of [['level', 'Level'], ['time', 'Time'], ['escaped', 'Escaped'], ['dead', 'Dead'],
                                  ['jail', 'In jail'], ['score', 'Score']]) {
        el('dt', { text: label }, hud);
        this.hud[key] = el('dd', { id: 'hud-' + key }, hud);
      }
      const controls = el('div', { class: 'controls' });
      this.playButton = el('button', { type: 'button', id: 'play', text: 'Play', 'aria-keyshortcuts': 'P Space' }, controls);
      this.playButton.addEventListener('click', () => this.setPlaying(!this.playing));
      const speeds = el('fieldset', { class: 'speeds' }, controls);
      el('legend', { text: 'Speed (F)' }, speeds);
      this.speedInputs = SPEEDS.map((s, i) => {
        const label = el('label', {}, speeds);
        const input = el('input', { type: 'radio', name: 'speed', value: String(s), id: 'speed-' + s }, label);
        label.appendChild(document.createTextNode(' ' + s + 'x'));
        input.addEventListener('change', () => this.setSpeed(i));
        return input;
      });
      this.speedInputs[0].checked = true;
      const step = el('button', { type: 'button', id: 'step', text: 'Frame +1', 'aria-keyshortcuts': '.' }, controls);
      step.addEventListener('click', () => this.stepOne());
      const seekLabel = el('label', { class: 'seek', for: 'seek', text: 'Frame ' }, controls);
      this.seekText = el('span', { id: 'frame-text' }, seekLabel);
      this.seek = el('input', { type: 'range', id: 'seek', min: '0', max: '0', value: '0', step: '1' }, controls);
      this.seek.addEventListener('input', () => this.seekTo(Number(this.seek.value)));
      this.result = el('p', { id: 'result', class: 'result', 'aria-live': 'polite' });
      this.help = el('p', { class: 'keys', text: 'Keys: P or Space play and pause, F changes the speed, ' +
                                                 '. steps one frame, Left and Right go 5 seconds back and on.' });
      document.addEventListener('keydown', (e) => this.key(e));
    }

    // The file of the run (a replay or a bundle of the game's replays).
    load(bytes) {
      const at = this.core._kv_buffer(bytes.length);
      this.core.HEAPU8.set(bytes, at);
      if (this.core._kv_load() !== 0) return this.fail('This run cannot be played: ' + this.text(this.core._kv_error()));
      const count = this.core._kv_replay_count();
      this.levelPick.innerHTML = '';
      if (count > 1) {
        const label = document.createElement('label');
        label.textContent = 'Replay ';
        label.setAttribute('for', 'replay-pick');
        const pick = document.createElement('select');
        pick.id = 'replay-pick';
        for (let i = 0; i < count; ++i) {
          const o = document.createElement('option');
          o.value = String(i);
          o.textContent = (i + 1) + ' of ' + count;
          pick.appendChild(o);
        }
        pick.addEventListener('change', () => this.select(Number(pick.value)));
        this.levelPick.append(label, pick);
        this.pick = pick;
      }
      const wanted = Number(new URLSearchParams(location.search).get('replay') || '1') - 1;
      return this.select(wanted >= 0 && wanted < count ? wanted : 0);
    }

    select(index) {
      this.setPlaying(false);
      if (this.core._kv_select(index) !== 0) return this.fail('This replay cannot be played: ' + this.text(this.core._kv_error()));
      if (this.pick) this.pick.value = String(index);
      const n = this.core._kv_click_count(), p = this.core._kv_clicks() >> 2, C = this.layout.click;
      this.clicks = [];
      for (let i = 0; i < n; ++i) {
        const c = this.core.HEAP32.subarray(p + i * C.size, p + (i + 1) * C.size);
        this.clicks.push({ frame: c[C.frame], x: c[C.x], y: c[C.y], forward: c[C.forward] === 1 });
      }
      this.frames = this.core._kv_frames();
      this.seek.max = String(this.frames);
      this.levelName = this.text(this.core._kv_level_name());
      this.playMs = 0;
      this.update();
      this.root.dataset.loaded = String(index + 1);
      return true;
    }

    fail(message) {
      this.result.textContent = message;
      this.result.className = 'result diverged';
      this.root.dataset.state = 'error';
      return false;
    }

    frame() { return this.core._kv_frame(); }

    setPlaying(on) {
      if (on && this.core._kv_done()) this.seekTo(0);
      this.playing = on;
      this.playButton.textContent = on ? 'Pause' : 'Play';
      this.playButton.setAttribute('aria-pressed', on ? 'true' : 'false');
      if (on) {
        this.playMs = this.core._kv_elapsed_at(this.frame());
        this.lastTick = performance.now();
        requestAnimationFrame((t) => this.tick(t));
      }
    }

    setSpeed(i) {
      this.speedIndex = i;
      this.speedInputs[i].checked = true;
      this.root.dataset.speed = String(SPEEDS[i]);
    }

    tick(now) {
      if (!this.playing) return;
      const dt = Math.min(250, Math.max(0, now - this.lastTick));
      this.lastTick = now;
      this.playMs += dt * SPEEDS[this.speedIndex];
      // Frames whose clock the playing has passed; a slow machine skips drawing, never rules.
      while (!this.core._kv_done() && this.core._kv_elapsed_at(this.frame() + 1) <= this.playMs) this.core._kv_step(1);
      this.update();
      if (this.core._kv_done()) this.setPlaying(false);
      else requestAnimationFrame((t) => this.tick(t));
    }

    stepOne() {
      this.setPlaying(false);
      this.core._kv_step(1);
      this.update();
    }

    // Seeking plays the run again from its start to the frame: the rules have no way back.
    seekTo(frame) {
      const target = Math.max(0, Math.min(this.frames, frame));
      if (target < this.frame()) this.core._kv_restart();
      this.core._kv_step(target - this.frame());
      this.playMs = this.core._kv_elapsed_at(this.frame());
      this.update();
    }

    // The frame whose clock is ms away from the current one's.
    frameAtOffset(ms) {
      const goal = this.core._kv_elapsed_at(this.frame()) + ms;
      let lo = 0, hi = this.frames;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (this.core._kv_elapsed_at(mid) < goal) lo = mid + 1; else hi = mid;
      }
      return lo;
    }

    key(e) {
      if (e.altKey || e.ctrlKey || e.metaKey) return;
      const t = e.target;
      if (t && (t.tagName === 'SELECT' || (t.tagName === 'INPUT' && t.type !== 'range' && t.type !== 'radio'))) return;
      const k = e.key;
      // A focused button takes Space and Enter itself, a radio button its arrows.
      if (t && t.tagName === 'BUTTON' && (k === ' ' || k === 'Enter')) return;
      if (t && t.type === 'radio' && k.startsWith('Arrow')) return;
      if (k === 'p' || k === 'P' || k === ' ') this.setPlaying(!this.playing);
      else if (k === 'f' || k === 'F') this.setSpeed((this.speedIndex + 1) % SPEEDS.length);
      else if (k === '.') this.stepOne();
      else if (k === 'ArrowLeft') this.seekTo(this.frameAtOffset(-SEEK_STEP_MS));
      else if (k === 'ArrowRight') this.seekTo(this.frameAtOffset(SEEK_STEP_MS));
      else return;
      e.preventDefault();
    }

    update() {
      const core = this.core;
      const at = core._kv_world() >> 2;
      const w = core.HEAP32.subarray(at, at + core._kv_world_size());
      const H = this.layout.header;
      this.draw(w);
      const f = w[H.frame];
      this.seek.value = String(f);
      this.seekText.textContent = f + ' of ' + this.frames;
      const secs = Math.floor(w[H.elapsed] / 1000);
      this.hud.level.textContent = this.levelName;
      this.hud.time.textContent = Math.floor(secs / 60) + ':' + String(secs % 60).padStart(2, '0');
      this.hud.escaped.textContent = w[H.escaped] + ' of ' + w[H.target];
      this.hud.dead.textContent = String(w[H.dead]);
      this.hud.jail.textContent = String(w[H.jail]);
      this.hud.score.textContent = String(w[H.score]);
      // The counters as korvana-sim --counters-at prints them, for whoever compares runs.
      this.root.dataset.counters = this.text(core._kv_counters());
      this.root.dataset.frame = String(f);
      if (w[H.done]) {
        const divergence = this.text(core._kv_divergence());
        if (divergence) {
          this.result.textContent = divergence;
          this.result.className = 'result diverged';
          this.root.dataset.state = 'diverged';
        } else {
          this.result.textContent = this.text(core._kv_result_line());
          this.result.className = 'result';
          this.root.dataset.state = 'ended';
        }
      } else {
        this.result.textContent = '';
        this.result.className = 'result';
        this.root.dataset.state = this.playing ? 'playing' : 'paused';
      }
    }

    draw(w) {
      const g = this.ctx;
      g.save();
      g.clearRect(0, 0, this.canvas.width, this.canvas.height);
      const L = this.layout, H = L.header, P = L.convict, grid = this.grid;
      for (let x = 0; x < grid; ++x)
        for (let y = 0; y < grid; ++y) this.drawCell(g, x, y, w[L.cells + x * grid + y]);
      this.drawJail(g);
      this.drawClicks(g, w[H.frame]);
      for (let i = 0; i < w[H.walking]; ++i) {
        const c = L.convicts + i * P.size;
        this.drawConvict(g, w[c + P.x] / 1000, w[c + P.y] / 1000, w[c + P.colour], w[c + P.alpha], w[c + P.alive]);
      }
      g.restore();
    }

    drawCell(g, x, y, cell) {
      const px = x * CELL, py = y * CELL;
      const F = this.layout.cellField;
      if (F.car(cell)) {
        g.fillStyle = ROAD;
        g.fillRect(px, py, CELL, CELL);
        this.drawCar(g, px, py, F.colour(cell));
      } else if (F.wall(cell)) {
        g.fillStyle = WALL;
        g.fillRect(px, py, CELL, CELL);
        // Courses of stones; the mortar keeps clear of the cell's middle.
        g.fillStyle = WALL_EDGE;
        g.fillRect(px, py, CELL, 2);
        g.fillRect(px, py + CELL - 2, CELL, 2);
        g.fillRect(px + 5, py + 2, 1, 6);
        g.fillRect(px + 17, py + CELL - 8, 1, 6);
      } else if (F.floor(cell)) {
        g.fillStyle = FLOOR;
        g.fillRect(px, py, CELL, CELL);
        g.strokeStyle = 'rgba(0,0,0,0.12)';
        g.strokeRect(px + 0.5, py + 0.5, CELL - 1, CELL - 1);
        if (F.arrow(cell)) {
          const kind = F.kind(cell);
          // Arrows that clicks turn stand out from the paving.
          if (kind < 16) {
            g.fillStyle = ARROW_CELL;
            g.fillRect(px + 1, py + 1, CELL - 2, CELL - 2);
          }
          this.drawArrow(g, px, py, F.heading(cell), kind, F.headings(cell));
        }
      } else {
        g.fillStyle = GROUND;
        g.fillRect(px, py, CELL, CELL);
      }
    }

    // The heading it points in, solid; the other headings it can be turned to, faint.
    drawArrow(g, px, py, heading, kind, headings) {
      const cx = px + CELL / 2, cy = py + CELL / 2;
      const reach = CELL / 2 - 2;
      g.lineCap = 'round';
      for (let h = 0; h < 4; ++h) {
        if (!(headings & (1 << h)) || h === heading) continue;
        g.strokeStyle = 'rgba(40,40,40,0.4)';
        g.lineWidth = 2.5;
        g.beginPath();
        g.moveTo(cx, cy);
        g.lineTo(cx + DIR[h][0] * reach, cy + DIR[h][1] * reach);
        g.stroke();
      }
      if (heading > 3) return;
      const [dx, dy] = DIR[heading];
      const fixed = kind >= 16;
      g.strokeStyle = 'rgb(20,20,20)';
      g.fillStyle = 'rgb(20,20,20)';
      g.lineWidth = 3.5;
      g.beginPath();
      g.moveTo(fixed ? cx - dx * reach : cx, fixed ? cy - dy * reach : cy);
      g.lineTo(cx + dx * (reach - 6), cy + dy * (reach - 6));
      g.stroke();
      g.beginPath();
      g.moveTo(cx + dx * reach, cy + dy * reach);
      g.lineTo(cx + dx * (reach - 8) - dy * 6, cy + dy * (reach - 8) + dx * 6);
      g.lineTo(cx + dx * (reach - 8) + dy * 6, cy + dy * (reach - 8) - dx * 6);
      g.closePath();
      g.fill();
      if (!fixed) {
        g.beginPath();
        g.arc(cx, cy, 3, 0, Math.PI * 2);
        g.fill();
      }
    }

    // Seen from above: the body, its pattern over it, a windscreen at the front edge.
    drawCar(g, px, py, colour) {
      if (colour > 4) colour = 0;
      const x0 = px + 3, y0 = py + 2, wd = CELL - 6, ht = CELL - 4;
      g.fillStyle = 'rgb(10,10,10)';
      g.fillRect(x0 - 1, y0 + 3, 2, 5);
      g.fillRect(x0 + wd - 1, y0 + 3, 2, 5);
      g.fillRect(x0 - 1, y0 + ht - 8, 2, 5);
      g.fillRect(x0 + wd - 1, y0 + ht - 8, 2, 5);
      g.fillStyle = CAR_BODY[colour];
      g.fillRect(x0, y0, wd, ht);
      g.fillStyle = CAR_ACCENT[colour];
      switch (colour) {
        case 0:  // horizontal stripes
          for (let y = y0 + 1; y < y0 + ht; y += 3) g.fillRect(x0, y, wd, 1);
          break;
        case 1:  // dots
          for (let y = y0 + 1; y < y0 + ht; y += 3)
            for (let x = x0 + (((y - y0) / 3) % 2 ? 1 : 2); x < x0 + wd; x += 3) g.fillRect(x, y, 1, 1);
          break;
        case 2:  // chevrons
          for (let x = x0 - 4; x < x0 + wd; x += 5)
            for (let y = y0; y < y0 + ht; ++y) {
              const off = Math.round(3 * (1 - Math.abs(y - (y0 + ht / 2)) / (ht / 2)));
              if (x + off >= x0 && x + off < x0 + wd) g.fillRect(x + off, y, 1, 1);
            }
          break;
        case 3:  // diagonal stripes
          for (let y = y0; y < y0 + ht; ++y)
            for (let x = x0 + ((y0 + ht - y) % 4); x < x0 + wd; x += 4) g.fillRect(x, y, 1, 1);
          break;
        case 4:  // checks
          for (let y = y0; y < y0 + ht; y += 2)
            for (let x = x0 + (((y - y0) / 2) % 2) * 2; x < x0 + wd; x += 4) g.fillRect(x, y, 2, 2);
          break;
      }
      g.fillStyle = 'rgb(190,225,245)';
      g.fillRect(x0 + 2, y0 + 1, wd - 4, 3);
      g.strokeStyle = 'rgb(0,0,0)';
      g.lineWidth = 1;
      g.strokeRect(x0 + 0.5, y0 + 0.5, wd - 1, ht - 1);
    }

    drawJail(g) {
      for (let x = 8; x <= 16; ++x)
        for (let y = 23; y <= 24; ++y) {
          if (!isJail(x, y)) continue;
          g.fillStyle = JAIL;
          g.fillRect(x * CELL, y * CELL, CELL, CELL);
          g.fillStyle = JAIL_BARS;
          for (let b = 3; b < CELL; b += 6) g.fillRect(x * CELL + b, y * CELL, 2, CELL);
        }
      g.strokeStyle = 'rgb(60,60,60)';
      g.lineWidth = 2;
      g.strokeRect(8 * CELL + 1, 23 * CELL + 1, 9 * CELL - 2, 2 * CELL - 2);
    }

    // A ring where a click turned an arrow, widening and fading for half a second.
    drawClicks(g, frame) {
      for (const c of this.clicks) {
        const age = frame - 1 - c.frame;
        if (age < 0 || age >= 35) continue;
        const k = age / 35;
        g.strokeStyle = c.forward ? `rgba(255,255,255,${1 - k})` : `rgba(255,170,0,${1 - k})`;
        g.lineWidth = 3;
        g.beginPath();
        g.arc(c.x * CELL + CELL / 2, c.y * CELL + CELL / 2, CELL * (0.35 + 0.45 * k), 0, Math.PI * 2);
        g.stroke();
      }
    }

    drawConvict(g, x, y, colour, alpha, alive) {
      if (colour < 0 || colour > 4 || alpha <= 0) return;
      const cx = x * CELL + CELL / 2, cy = y * CELL + CELL / 2;
      g.globalAlpha = Math.min(1, alpha / 255);
      g.fillStyle = CAR_BODY[colour];
      g.strokeStyle = colour === 1 ? 'rgb(230,230,230)' : 'rgb(0,0,0)';
      g.lineWidth = 1.5;
      g.beginPath();
      g.arc(cx, cy, CELL * 0.28, 0, Math.PI * 2);
      g.fill();
      g.stroke();
      if (!alive) {
        g.strokeStyle = 'rgb(255,40,40)';
        g.lineWidth = 2.5;
        g.beginPath();
        g.moveTo(cx - 6, cy - 6); g.lineTo(cx + 6, cy + 6);
        g.moveTo(cx + 6, cy - 6); g.lineTo(cx - 6, cy + 6);
        g.stroke();
      }
      g.globalAlpha = 1;
    }
  }

  async function start() {
    const root = document.getElementById('viewer');
    if (!root) return;
    root.dataset.state = 'loading';
    try {
      const [core, reply] = await Promise.all([KorvanaCore(), fetch(root.dataset.run)]);
      if (!reply.ok) throw new Error('the host answered ' + reply.status);
      const bytes = new Uint8Array(await reply.arrayBuffer());
      const viewer = new Viewer(root, core);
      window.korvanaViewer = viewer;
      viewer.load(bytes);
    } catch (e) {
      root.dataset.state = 'error';
      root.textContent = 'The run cannot be shown: ' + e.message;
    }
  }
  window.KorvanaColours = { body: CAR_BODY, accent: CAR_ACCENT, names: COLOUR_NAMES, wall: WALL };
  start();
})();
