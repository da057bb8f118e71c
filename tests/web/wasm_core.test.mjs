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
  const at = core._kv_world() >> 2;
  const size = core._kv_world_size();
  const header = 16, cells = 625;
  const walking = core.HEAP32[at + 6];
  assert.equal(size, header + cells + walking * 6);
  for (let i = 0; i < walking; ++i) {
    const c = at + header + cells + i * 6;
    assert.ok(core.HEAP32[c] >= -1000 && core.HEAP32[c] <= 25000, 'convict x in cells');
    assert.ok(core.HEAP32[c + 2] >= 0 && core.HEAP32[c + 2] < 5, 'convict colour');
  }
});
