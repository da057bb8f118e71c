// The web host's pages and run viewer in a headless Chromium: a verified campaign game is
// uploaded as the game uploads it, its level replays are watched in the browser through
// the WebAssembly core, and what the page shows is held to korvana-sim and the list request.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, listRequest, startServer, submit, verdict } from './browser.mjs';
import { env, makeReplays, requireWebBuild, seekPoints, sim, tempDir } from './support.mjs';

const WAIT = { timeout: 60000 };
requireWebBuild();
if (!fs.existsSync(env.campaign)) throw new Error(`no campaign archive ${env.campaign}: build the project first`);

let chrome, server, game, gameDir, runId, startDate;

before(async () => {
  startDate = new Date().toISOString().slice(0, 10);
  gameDir = tempDir('game');
  const made = execFileSync(env.makeGame, [env.campaign, path.join(env.levels, 'campaign'), gameDir], { encoding: 'utf8' });
  const m = /score (\d+) replays (\d+)/.exec(made);
  game = { score: Number(m[1]), replays: Number(m[2]), bundle: fs.readFileSync(path.join(gameDir, 'game.kvb')) };
  chrome = await launchBrowser();
  server = await startServer(['--verify']);
  const upload = await submit(server, 'Ann', game.score, game.bundle);
  assert.equal(upload.status, 202, upload.text);
  assert.equal(await verdict(server, upload.job), 'listed');
  // Two listed without replays would be dropped; one waits for its replays.
  await submit(server, 'Bob', 1234, null);
  const home = await (await fetch(server.url + '/')).text();
  runId = /href="\/watch\/([A-Za-z0-9_-]+)"/.exec(home)[1];
});

after(async () => {
  if (server) await server.stop();
  if (chrome) await chrome.close();
  if (gameDir) fs.rmSync(gameDir, { recursive: true, force: true });
});

const replayFile = (k) => path.join(gameDir, `replay${k}.kvr`);

async function openRun(k) {
  const page = await chrome.browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${server.url}/watch/${runId}?replay=${k}`);
  await page.waitForFunction((n) => {
    const v = document.getElementById('viewer');
    return v && (v.dataset.loaded === String(n) || v.dataset.state === 'error');
  }, WAIT, k);
  assert.deepEqual(errors, []);
  return page;
}

// Seeks as a person drags the bar: the input event with the bar at frame.
async function seek(page, frame) {
  await page.evaluate((f) => {
    const bar = document.getElementById('seek');
    bar.value = String(f);
    bar.dispatchEvent(new Event('input', { bubbles: true }));
  }, frame);
  return page.$eval('#viewer', (v) => v.dataset.counters);
}

describe('watching the runs of a verified game', () => {
  // Replay 1 won level 1, replay 2 lost level 2, the last one won the hardest level.
  const cases = [['won', () => 1], ['lost', () => 2], ['long on the hardest level', () => game.replays]];
  for (const [name, which] of cases) {
    test(`${name}: counters at five seek points and the result line are korvana-sim's`, async () => {
      const k = which();
      const frames = Number(/frames (\d+)/.exec(sim(replayFile(k)).result)[1]);
      const points = seekPoints(frames);
      const expected = sim(replayFile(k), points);
      assert.equal(expected.status, 0);
      const page = await openRun(k);
      const shown = [];
      for (const [i, p] of points.entries()) {
        shown.push(await seek(page, p));
        // What a person reads beside the board says the same.
        const hud = await page.$$eval('#counters dd', (dds) => Object.fromEntries(dds.map((d) => [d.id, d.textContent])));
        const n = (key) => /(?:^| )KEY (-?\d+)/.source.replace('KEY', key);
        const want = (key) => new RegExp(n(key)).exec(expected.counters[i])[1];
        assert.equal(hud['hud-escaped'], `${want('escaped')} of ${want('target')}`);
        assert.equal(hud['hud-dead'], want('dead'));
        assert.equal(hud['hud-jail'], want('jail'));
        assert.equal(hud['hud-score'], want('score'));
      }
      assert.deepEqual(shown, expected.counters);
      await page.waitForFunction(() => document.getElementById('viewer').dataset.state === 'ended', WAIT);
      assert.equal(await page.$eval('#result', (e) => e.textContent), expected.result);
      const hud = await page.$eval('#hud-score', (e) => e.textContent);
      assert.equal(hud, /score (-?\d+)/.exec(expected.result)[1]);
      await page.close();
    });
  }

  test('the keys play at 8x to the end, step a frame and go back and on', async () => {
    const page = await openRun(1);
    const expected = sim(replayFile(1));
    for (const k of ['f', 'f', 'f']) await page.keyboard.press(k);
    assert.equal(await page.$eval('#viewer', (v) => v.dataset.speed), '8');
    await page.keyboard.press('.');
    assert.equal(await page.$eval('#viewer', (v) => v.dataset.frame), '1');
    await page.keyboard.press('ArrowRight');
    // 5 s of the replay's clock on from frame 1, at 70 frames a second.
    const on = Number(await page.$eval('#viewer', (v) => v.dataset.frame));
    assert.ok(on >= 340 && on <= 360, `ArrowRight went to frame ${on}`);
    await page.keyboard.press('ArrowLeft');
    // Back 5 s from 5 s: the level's start, where the clock of frames 0 and 1 stands.
    assert.ok(Number(await page.$eval('#viewer', (v) => v.dataset.frame)) <= 1);
    await page.keyboard.press('p');
    await page.waitForFunction(() => document.getElementById('viewer').dataset.state === 'playing', WAIT);
    await page.waitForFunction(() => document.getElementById('viewer').dataset.state === 'ended', WAIT);
    assert.equal(await page.$eval('#result', (e) => e.textContent), expected.result);
    await page.close();
  });

  test('a doctored replay shows the divergence korvana-sim gives, never "won"', async () => {
    const dir = tempDir('doctored');
    try {
      const runs = makeReplays(dir);
      const expected = sim(runs.doctored);
      assert.equal(expected.status, 1);
      const page = await chrome.browser.newPage();
      // The kept run's bytes come back changed, as from a tampered store.
      await page.setRequestInterception(true);
      page.on('request', (req) => {
        if (req.url().includes('/runs/')) req.respond({ status: 200, contentType: 'application/octet-stream', body: fs.readFileSync(runs.doctored) });
        else req.continue();
      });
      await page.goto(`${server.url}/watch/${runId}`);
      await page.waitForFunction(() => document.getElementById('viewer')?.dataset.loaded === '1', WAIT);
      await seek(page, 1 << 30);
      await page.waitForFunction(() => document.getElementById('viewer').dataset.state === 'diverged', WAIT);
      const result = await page.$eval('#result', (e) => e.textContent);
      assert.equal(result, expected.divergence);
      assert.doesNotMatch(result, /won/);
      await page.close();
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test("frame 0 of level 1: each car's colour at its cell's centre and walls where the map has walls", async () => {
    const rows = fs.readFileSync(path.join(env.levels, 'campaign', fs.readdirSync(path.join(env.levels, 'campaign'))
      .filter((f) => f.endsWith('.txt')).sort()[0]), 'utf8').split('\n').filter((l) => /^[.#0-9BKGRY^>v<J]{25}$/.test(l));
    assert.equal(rows.length, 25);
    const page = await openRun(1);
    await seek(page, 0);
    const { pixels, colours } = await page.evaluate(() => {
      const c = document.getElementById('board');
      const g = c.getContext('2d');
      const cell = c.width / 25;
      const px = [];
      for (let y = 0; y < 25; ++y)
        for (let x = 0; x < 25; ++x) px.push(Array.from(g.getImageData(x * cell + cell / 2, y * cell + cell / 2, 1, 1).data.slice(0, 3)));
      return { pixels: px, colours: window.KorvanaColours };
    });
    const rgb = (css) => css.match(/\d+/g).map(Number);
    const wall = rgb(colours.wall);
    let cars = 0, walls = 0;
    for (let y = 0; y < 25; ++y)
      for (let x = 0; x < 25; ++x) {
        const got = pixels[y * 25 + x];
        const ch = rows[y][x];
        const colour = 'BKGRY'.indexOf(ch);
        if (colour >= 0) {
          ++cars;
          const allowed = [rgb(colours.body[colour]), rgb(colours.accent[colour])];
          assert.ok(allowed.some((a) => a.join() === got.join()), `car ${ch} at ${x},${y} shows ${got}`);
        } else if (ch === '#') {
          ++walls;
          assert.deepEqual(got, wall, `wall at ${x},${y}`);
        } else {
          assert.notDeepEqual(got, wall, `no wall at ${x},${y}`);
        }
      }
    assert.ok(cars >= 2 && walls > 100);
    await page.close();
  });
});

describe('the pages', () => {
  test('/ lists the same ten as the list request, in order; a pending score shows as pending', async () => {
    const listed = await listRequest(server);
    assert.ok(listed.some((r) => r.name === 'Ann'));
    const page = await chrome.browser.newPage();
    await page.goto(server.url + '/');
    const rows = await page.$$eval('#top-ten tbody tr', (trs) => trs.map((tr) => ({
      rank: Number(tr.children[0].textContent), name: tr.querySelector('.name').textContent,
      score: Number(tr.querySelector('.score').textContent), date: tr.querySelector('.date').textContent,
      watch: tr.querySelector('a')?.getAttribute('href') || '' })));
    assert.deepEqual(rows.map(({ name, score }) => ({ name, score })), listed);
    assert.deepEqual(rows.map((r) => r.rank), listed.map((_, i) => i + 1));
    assert.equal(rows.find((r) => r.name === 'Ann').watch, `/watch/${runId}`);
    // Listed today (UTC); the run may have passed midnight.
    const dates = [startDate, new Date().toISOString().slice(0, 10)];
    assert.ok(rows.every((r) => dates.includes(r.date)), JSON.stringify(rows));
    const pending = await page.$$eval('#pending-scores li', (lis) => lis.map((li) => li.textContent));
    assert.deepEqual(pending, ['Bob 1234 (pending)']);
    assert.ok(!rows.some((r) => r.name === 'Bob'));
    assert.equal(await page.title(), 'Korvana - top ten');
    await page.close();
  });

  test('a level page has its title, its map from above and its records section; unknown ones are 404', async () => {
    const page = await chrome.browser.newPage();
    const reply = await page.goto(server.url + '/levels/1');
    assert.equal(reply.status(), 200);
    assert.match(await page.$eval('h1', (h) => h.textContent), /^Level 1: First Arrow$/);
    assert.equal(await page.$$eval('svg.level-map rect', (r) => r.length > 600), true);
    assert.equal((await page.goto(server.url + '/levels/999')).status(), 404);
    assert.equal((await page.goto(server.url + '/watch/nosuchrun')).status(), 404);
    await page.close();
  });

  test("a level's records name the player, and each record's run plays as korvana-sim plays it", async () => {
    const page = await chrome.browser.newPage();
    await page.goto(server.url + '/levels/1');
    const records = await page.$$eval('#records tbody tr', (trs) => trs.map((tr) => ({
      what: tr.querySelector('th').textContent, name: tr.querySelector('.name').textContent,
      watch: tr.querySelector('a')?.getAttribute('href') || '' })));
    assert.deepEqual(records.map((r) => r.what), ['Best score', 'Fewest clicks', 'Shortest time']);
    assert.ok(records.every((r) => r.name === 'Ann' && /^\/watch\/r\d+$/.test(r.watch)), JSON.stringify(records));
    // Level 1 was won once in the game: every record is that run.
    const expected = sim(replayFile(1));
    await page.goto(server.url + records[0].watch);
    await page.waitForFunction(() => document.getElementById('viewer')?.dataset.loaded === '1', WAIT);
    assert.equal(await page.$$eval('#replay-pick', (s) => s.length), 0);
    await seek(page, 1 << 30);
    await page.waitForFunction(() => document.getElementById('viewer').dataset.state === 'ended', WAIT);
    assert.equal(await page.$eval('#result', (e) => e.textContent), expected.result);
    await page.close();
  });

  test('pages are cached per change: 304 while nothing changed, a new page after a put', async () => {
    const first = await fetch(server.url + '/');
    const etag = first.headers.get('etag');
    assert.ok(etag);
    assert.equal((await fetch(server.url + '/', { headers: { 'If-None-Match': etag } })).status, 304);
    await submit(server, 'Cid', 999, null);
    const changed = await fetch(server.url + '/', { headers: { 'If-None-Match': etag } });
    assert.equal(changed.status, 200);
    assert.match(await changed.text(), /Cid/);
  });

  test('phone and desktop widths: nothing wider than the screen, everything reachable by Tab', async () => {
    const page = await chrome.browser.newPage();
    for (const width of [360, 1280]) {
      await page.setViewport({ width, height: 800 });
      for (const url of ['/', '/levels/1', `/watch/${runId}`]) {
        await page.goto(server.url + url);
        if (url.startsWith('/watch'))
          await page.waitForFunction(() => document.getElementById('viewer').dataset.loaded === '1', WAIT);
        const scroll = await page.evaluate(() => document.documentElement.scrollWidth);
        assert.ok(scroll <= width, `${url} at ${width}px is ${scroll}px wide`);
      }
    }
    // The viewer's controls are reached with Tab alone.
    const reached = new Set();
    for (let i = 0; i < 20; ++i) {
      await page.keyboard.press('Tab');
      reached.add(await page.evaluate(() => document.activeElement.id || document.activeElement.tagName));
    }
    for (const id of ['play', 'step', 'seek']) assert.ok(reached.has(id), `Tab never reaches #${id}`);
    await page.close();
  });

  test('a host without verification lists its top ten without Watch links', async () => {
    const plain = await startServer();
    try {
      await submit(plain, 'Dee', 500, null);
      const home = await (await fetch(plain.url + '/')).text();
      assert.match(home, /Dee/);
      assert.doesNotMatch(home, /Watch/);
      assert.doesNotMatch(home, /pending/);
    } finally {
      await plain.stop();
    }
  });
});
