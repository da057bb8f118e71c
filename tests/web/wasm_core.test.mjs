// The core compiled to WebAssembly plays recorded runs exactly as korvana-sim does.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { test } from 'node:test';
import { env, makeReplays, requireWebBuild, seekPoints, sim, tempDir } from './support.mjs';

requireWebBuild();
const require = createRequire(import.meta.url);
const KorvanaCore = require(path.join(env.webDir, 'korvana_core.js'));
// The glue would fetch() the wasm by path under Node; it is handed the bytes instead.
const core = await KorvanaCore({ wasmBinary: fs.readFileSync(path.join(env.webDir, 'korvana_core.wasm')) });
const runs = makeReplays(tempDir('wasm'));

function load(file) {
  const bytes = fs.readFileSync(file);
  const at = core._kv_buffer(bytes.length);
  core.HEAPU8.set(bytes, at);
  return core._kv_load();
}
const text = (ptr) => core.UTF8ToString(ptr);

for (const name of ['won', 'lost', 'long']) {
  test(`${name} run: result line and counters at five frames as korvana-sim gives them`, () => {
    assert.equal(load(runs[name]), 0, text(core._kv_error()));
    const frames = core._kv_frames();
    const points = seekPoints(frames);
    const expected = sim(runs[name], points);
    assert.equal(expected.status, 0);
    assert.equal(expected.counters.length, points.length);
    const counters = [];
    for (const p of points) {
      core._kv_step(p - core._kv_frame());
      assert.equal(core._kv_frame(), p);
      counters.push(text(core._kv_counters()));
    }
    assert.deepEqual(counters, expected.counters);
    assert.equal(core._kv_done(), 1);
    assert.equal(core._kv_reproduced(), 1);
    assert.equal(text(core._kv_result_line()), expected.result);
    assert.equal(text(core._kv_divergence()), '');
    // Seeking is replaying from the start: the same counters again.
    assert.equal(core._kv_restart(), 0);
    core._kv_step(points[2]);
    assert.equal(text(core._kv_counters()), expected.counters[2]);
  });
}

test('the runs end as named', () => {
  assert.match(sim(runs.won).result, /^result won /);
  assert.match(sim(runs.lost).result, /^result lost /);
  assert.match(sim(runs.long).result, /^result won /);
});

test('a doctored replay stops with the divergence korvana-sim reports, never as won', () => {
  assert.equal(load(runs.doctored), 0);
  core._kv_step(1 << 30);
  assert.equal(core._kv_done(), 1);
  assert.equal(core._kv_reproduced(), 0);
  const expected = sim(runs.doctored);
  assert.equal(expected.status, 1);
  assert.match(expected.divergence, /^replay diverges at frame \d+: /);
  assert.equal(text(core._kv_divergence()), expected.divergence);
  assert.equal(text(core._kv_result_line()), expected.result);
});

test('damaged files are refused with a reason, and the world reads back in bounds', () => {
  const good = fs.readFileSync(runs.won);
  for (const bytes of [Buffer.alloc(0), Buffer.from('KVREPLAY'), good.subarray(0, good.length >> 1)]) {
    const at = core._kv_buffer(bytes.length);
    core.HEAPU8.set(bytes, at);
    assert.equal(core._kv_load(), 1);
    assert.notEqual(text(core._kv_error()), '');
    assert.equal(core._kv_step(10), 0);
  }
  assert.equal(load(runs.won), 0);
  core._kv_step(2000);
  const L = layout();
  const at = core._kv_world() >> 2;
  const w = core.HEAP32.subarray(at, at + core._kv_world_size());
  const walking = w[L.header.walking];
  assert.equal(w.length, L.convicts + walking * L.convict.size);
  for (let i = 0; i < walking; ++i) {
    const c = L.convicts + i * L.convict.size;
    assert.ok(w[c + L.convict.x] >= -1000 && w[c + L.convict.x] <= 25000, 'convict x in cells');
    assert.ok(w[c + L.convict.colour] >= 0 && w[c + L.convict.colour] < 5, 'convict colour');
  }
});

// The page reads every offset from kv_layout: the layout must be whole and say what the
// numbers are. Its header read by name gives the counters korvana-sim prints, its cells
// decoded by their bits give the map's walls and arrows, its clicks the replay's clicks.
const layout = () => JSON.parse(text(core._kv_layout()));

test('the layout the module describes reads the world right', () => {
  const L = layout();
  const cellCount = L.grid * L.grid;
  assert.equal(L.convicts, L.cells + cellCount);
  const headerIndexes = Object.values(L.header);
  assert.equal(new Set(headerIndexes).size, headerIndexes.length, 'header fields apart');
  assert.ok(headerIndexes.every((i) => i >= 0 && i < L.cells), 'header fields before the cells');
  for (const part of [L.convict, L.click]) {
    const { size, ...fields } = part;
    assert.deepEqual(Object.values(fields).sort((a, b) => a - b), [...Array(size).keys()]);
  }
  let used = 0;
  for (const [shift, bits] of Object.values(L.cell)) {
    const mask = ((1 << bits) - 1) << shift;
    assert.equal(used & mask, 0, 'cell fields apart');
    used |= mask;
  }

  assert.equal(load(runs.long), 0);
  const frames = core._kv_frames();
  for (const p of seekPoints(frames)) {
    core._kv_step(p - core._kv_frame());
    const at = core._kv_world() >> 2;
    const w = core.HEAP32.subarray(at, at + core._kv_world_size());
    const H = L.header;
    const named = `frame ${w[H.frame]} released ${w[H.released]} jail ${w[H.jail]} walking ${w[H.walking]} ` +
                  `escaped ${w[H.escaped]} dead ${w[H.dead]} target ${w[H.target]} score ${w[H.score]}`;
    assert.equal(named, text(core._kv_counters()));
    assert.equal(w[H.frames], frames);
    assert.equal(w[H.done], p === frames ? 1 : 0);
    assert.equal(w[H.difficulty], 3);
  }
  // Walls and floor where the map has them, and an arrow points in one of the headings it can take.
  const at = core._kv_world() >> 2;
  const w = core.HEAP32.subarray(at, at + core._kv_world_size());
  const field = (cell, name) => (cell >>> L.cell[name][0]) & ((1 << L.cell[name][1]) - 1);
  let arrows = 0, walls = 0, floors = 0;
  for (let i = 0; i < cellCount; ++i) {
    const cell = w[L.cells + i];
    walls += field(cell, 'wall');
    floors += field(cell, 'floor');
    if (field(cell, 'arrow') && field(cell, 'kind') < 10) {
      ++arrows;
      assert.ok(field(cell, 'headings') & (1 << field(cell, 'heading')), `cell ${i}: heading among its headings`);
    }
  }
  assert.ok(arrows > 0 && walls > 0 && floors > 0, 'the hardest level has walls, floor and arrows to turn');
  // The clicks: as many as the replay holds, each on a turning arrow's cell.
  const n = core._kv_click_count(), p = core._kv_clicks() >> 2, C = L.click;
  assert.ok(n > 0);
  for (let i = 0; i < n; ++i) {
    const c = core.HEAP32.subarray(p + i * C.size, p + (i + 1) * C.size);
    assert.ok(c[C.frame] >= 0 && c[C.frame] < frames && [0, 1].includes(c[C.forward]));
    const cell = w[L.cells + c[C.x] * L.grid + c[C.y]];
    assert.equal(field(cell, 'arrow'), 1, `click ${i} on an arrow`);
  }
});
