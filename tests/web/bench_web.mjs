// The browser build measured: the module's size (raw and gzip) and the time to play the
// hardest level's winning replay to its end, in headless Chromium through the WebAssembly
// core and with korvana-sim, in the same run. Prints one line per figure.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchBrowser, startServer } from './browser.mjs';
import { env, makeReplays, requireWebBuild, tempDir } from './support.mjs';

requireWebBuild();
const ROUNDS = 15;
for (const name of ['korvana_core.wasm', 'korvana_core.js', 'viewer.js']) {
  const bytes = fs.readFileSync(path.join(env.webDir, name));
  console.log(`${name}: ${bytes.length} bytes, gzip ${zlib.gzipSync(bytes, { level: 9 }).length} bytes`);
}
const dir = tempDir('bench');
const runs = makeReplays(dir);
const replay = fs.readFileSync(runs.long);

const simTimes = [];
for (let i = 0; i < ROUNDS; ++i) {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(env.sim, ['--replay', runs.long], { encoding: 'utf8', maxBuffer: 64 << 20 });
  simTimes.push(Number(process.hrtime.bigint() - t0) / 1e6);
  if (r.status !== 0) throw new Error('korvana-sim refused the replay');
}

const server = await startServer();
const chrome = await launchBrowser();
const page = await chrome.browser.newPage();
await page.goto(server.url + '/');
const browser = await page.evaluate(async (bytes, rounds) => {
  const script = document.createElement('script');
  script.src = '/web/korvana_core.js';
  await new Promise((ok) => { script.onload = ok; document.head.appendChild(script); });
  const t0 = performance.now();
  const core = await KorvanaCore();
  const load = performance.now() - t0;
  const data = new Uint8Array(bytes);
  const times = [];
  let frames = 0, result = '';
  for (let i = 0; i < rounds; ++i) {
    const s = performance.now();
    core.HEAPU8.set(data, core._kv_buffer(data.length));
    core._kv_load();
    frames = core._kv_step(1 << 30);
    result = core.UTF8ToString(core._kv_result_line());
    times.push(performance.now() - s);
  }
  return { load, times, frames, result };
}, Array.from(replay), ROUNDS);
await chrome.close();
await server.stop();
fs.rmSync(dir, { recursive: true, force: true });

const median = (a) => [...a].sort((x, y) => x - y)[a.length >> 1];
console.log(`hardest level replay: ${browser.frames} frames, ${browser.result}`);
console.log(`module download and compile in the browser: ${browser.load.toFixed(1)} ms`);
console.log(`play to the end, browser (wasm): median ${median(browser.times).toFixed(1)} ms of ${ROUNDS}`);
console.log(`play to the end, korvana-sim (process, events printed): median ${median(simTimes).toFixed(1)} ms of ${ROUNDS}`);
console.log(`ratio browser / korvana-sim: ${(median(browser.times) / median(simTimes)).toFixed(2)}`);
