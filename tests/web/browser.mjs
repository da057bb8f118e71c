// A real korvana-server on loopback and a headless Chromium with a fresh profile, for
// the browser tests. Both are started here and ended by stop().
import { spawn, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { env, tempDir } from './support.mjs';

const require = createRequire(import.meta.url);

function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {}
  }
  throw new Error("no Chromium: install Debian's chromium (scripts/setup-deps, or apt-get install chromium)");
}

function loadPuppeteer() {
  try {
    return require('puppeteer-core');
  } catch {
    throw new Error('no puppeteer-core: run scripts/setup-deps (it runs npm ci in tests/web)');
  }
}

export async function launchBrowser() {
  const puppeteer = loadPuppeteer();
  const executablePath = findChromium();
  const profile = tempDir('chromium');
  const browser = await puppeteer.launch({
    executablePath,
    headless: true,
    userDataDir: profile,
    // Root has no sandbox; the pages are our own, on loopback.
    args: ['--no-sandbox', '--no-first-run', '--disable-gpu', '--disable-dev-shm-usage', '--disable-extensions'],
    protocolTimeout: 120000,
  });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The URI with another database named in it (postgresql://.../NAME?...).
function withDatabase(uri, name) {
  const scheme = uri.indexOf('://');
  if (scheme < 0) return uri;
  const query = uri.indexOf('?', scheme + 3);
  const slash = uri.indexOf('/', scheme + 3);
  const start = slash < 0 || (query >= 0 && slash > query) ? query : slash;
  if (start < 0) return `${uri}/${name}`;
  const end = query < 0 ? uri.length : query;
  return start === query ? `${uri.slice(0, start)}/${name}${uri.slice(start)}` : `${uri.slice(0, start)}/${name}${uri.slice(end)}`;
}

// The store of a test host: an SQLite file, or with KORVANA_WEB_STORE=postgresql a fresh
// database in the test cluster (KORVANA_TEST_POSTGRES, or the URI its file holds).
function storeFor(dir) {
  if (process.env.KORVANA_WEB_STORE !== 'postgresql') return path.join(dir, 'scores.db');
  const uri = process.env.KORVANA_TEST_POSTGRES || fs.readFileSync(process.env.KORVANA_TEST_POSTGRES_FILE, 'utf8').trim();
  const name = 'kw_' + path.basename(dir).toLowerCase().replace(/[^a-z0-9]/g, '');
  execFileSync('psql', [uri, '-q', '-v', 'ON_ERROR_STOP=1', '-c', `CREATE DATABASE ${name}`]);
  return withDatabase(uri, name);
}

// korvana-server on port 0 with its own store; resolves once it says where it listens.
export function startServer(extraArgs = []) {
  const dir = tempDir('server');
  const store = storeFor(dir);
  const args = ['--port', '0', '--db', store, '--files', path.join(dir, 'files'),
                '--campaign', env.campaign, '--web', env.webDir, ...extraArgs];
  const proc = spawn(env.server, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  return new Promise((resolve, reject) => {
    const deadline = setTimeout(() => reject(new Error('korvana-server did not start: ' + out)), 60000);
    proc.on('exit', (code) => reject(new Error(`korvana-server ended (${code}): ${out}`)));
    proc.stderr.on('data', (d) => { out += d; });
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (m) {
        clearTimeout(deadline);
        resolve({
          url: m[1],
          store,
          output: () => out,
          async stop() {
            proc.removeAllListeners('exit');
            const ended = new Promise((r) => proc.on('exit', r));
            proc.kill('SIGTERM');
            await ended;
            fs.rmSync(dir, { recursive: true, force: true });
          },
        });
      }
    });
  });
}

export function digest(name, score) {
  return createHash('sha1').update(`name${name},score${score}`).digest('hex');
}

// The game's Send: the put request, then (under --verify) the game's replays.
export async function submit(server, name, score, bundle) {
  const query = `name=${encodeURIComponent(name)}&score=${score}&hash=${digest(name, score)}`;
  const put = await fetch(`${server.url}/highscore.php?action=put&${query}`);
  if (!put.ok) throw new Error('put refused: ' + (await put.text()));
  if (!bundle) return null;
  const upload = await fetch(`${server.url}/replays.php?${query}`, { method: 'POST', body: bundle });
  const text = (await upload.text()).trim();
  return { status: upload.status, text, job: upload.status === 202 ? Number(/job (\d+)/.exec(text)[1]) : 0 };
}

// Waits until the host has decided a verification job: "listed" or "dropped: why".
export async function verdict(server, job, deadlineMs = 120000) {
  const until = Date.now() + deadlineMs;
  for (;;) {
    const state = (await (await fetch(`${server.url}/verify.php?job=${job}`)).text()).trim();
    if (state !== 'pending' || Date.now() > until) return state;
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The list request as the game sends it: "name|score#" per row.
export async function listRequest(server) {
  const body = await (await fetch(`${server.url}/highscore.php`)).text();
  return body.split('#').filter(Boolean).map((row) => {
    const at = row.lastIndexOf('|');
    return { name: row.slice(0, at), score: Number(row.slice(at + 1)) };
  });
}
