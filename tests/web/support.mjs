// Shared by the browser build's tests: the tools' paths, recorded runs made with
// korvana-sim, and what the simulator says about them.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const env = {
  sim: process.env.KORVANA_SIM,
  level: process.env.KORVANA_LEVEL,
  doctor: process.env.KORVANA_DOCTOR,
  makeGame: process.env.KORVANA_MAKE_GAME,
  seedMaps: process.env.KORVANA_SEED_MAPS,
  webDir: process.env.KORVANA_WEB_DIR,
  levels: process.env.KORVANA_LEVELS,
  server: process.env.KORVANA_SERVER,
  campaign: process.env.KORVANA_CAMPAIGN,
};

export function requireWebBuild() {
  const js = path.join(env.webDir || '', 'korvana_core.js');
  const wasm = path.join(env.webDir || '', 'korvana_core.wasm');
  if (!fs.existsSync(js) || !fs.existsSync(wasm))
    throw new Error(`no browser build in ${env.webDir}: install emscripten (scripts/setup-deps) and run scripts/web-build ${env.webDir}`);
}

export function tempDir(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `korvana-${name}-`));
}

// The three recorded runs and a doctored one, made in dir:
//   won: level 1 with its winning clicks; lost: level 2 with no clicks;
//   long: the hardest level (the last) with its winning clicks; doctored: long with a click turned.
export function makeReplays(dir) {
  const campaign = path.join(env.levels, 'campaign');
  const maps = fs.readdirSync(campaign).filter((f) => f.endsWith('.txt')).sort();
  const runs = {};
  const record = (name, map, withClicks) => {
    const lvx = path.join(dir, name + '.lvx');
    execFileSync(env.level, ['compile', path.join(campaign, map), lvx]);
    const out = path.join(dir, name + '.kvr');
    const args = [lvx, '--difficulty', '3', '--record-replay', out];
    if (withClicks) args.push('--clicks', path.join(campaign, map.replace(/\.txt$/, '.clicks')));
    execFileSync(env.sim, args, { cwd: dir });
    runs[name] = out;
  };
  record('won', maps[0], true);
  record('lost', maps[1], false);
  record('long', maps[maps.length - 1], true);
  // The first click whose turn changes the run: korvana-sim must refuse the copy.
  for (let n = 0; ; ++n) {
    const out = path.join(dir, 'doctored.kvr');
    const made = spawnSync(env.doctor, [runs.long, out, String(n)]);
    if (made.status !== 0) throw new Error('no click of the long run changes it: ' + made.stderr);
    if (sim(out).status === 1) {
      runs.doctored = out;
      break;
    }
  }
  return runs;
}

// korvana-sim --replay: exit status, result line, divergence text and counters lines.
export function sim(replay, countersAt = []) {
  const args = ['--replay', replay];
  if (countersAt.length) args.push('--counters-at', countersAt.join(','));
  const r = spawnSync(env.sim, args, { encoding: 'utf8', maxBuffer: 64 << 20 });
  const lines = r.stdout.split('\n');
  const prefix = 'korvana-sim: ';
  const err = r.stderr.trim();
  return {
    status: r.status,
    result: lines.find((l) => l.startsWith('result ')),
    divergence: err.startsWith(prefix) ? err.slice(prefix.length) : '',
    counters: lines.filter((l) => l.startsWith('counters ')).map((l) => l.slice('counters '.length)),
  };
}

// Five frames spread over a run of `frames` frames, the first and the last included.
export function seekPoints(frames) {
  return [0, Math.floor(frames / 4), Math.floor(frames / 2), Math.floor((frames * 3) / 4), frames];
}

// The frame count korvana-sim gives for a replay.
export function framesOf(replay) {
  const m = /frames (\d+)/.exec(sim(replay).result || '');
  if (!m) throw new Error('korvana-sim gave no result line for ' + replay);
  return Number(m[1]);
}
