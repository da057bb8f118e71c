// The published maps' pages in a headless Chromium: maps put in a host's store as the
// workers publish them, listed newest first or most played first 20 a page, each with its
// picture; a hostile title stays text on every page and in the JSON; the proof plays in
// the viewer as korvana-sim plays it; phone and desktop widths.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer } from './browser.mjs';
import { env, requireWebBuild, sim, tempDir } from './support.mjs';

const WAIT = { timeout: 60000 };
requireWebBuild();
if (!env.seedMaps) throw new Error('KORVANA_SEED_MAPS is not set: run the test through ctest');

// Markup in every field a designer types; within the title rule's 48 characters.
const HOSTILE = {
  title: `<script>window.pwned=1</script><i>&"'`,
  author: '<b onclick=x>Mal</b>',
  hint: '<img src=x onerror="window.pwned=2">',
};

let chrome, server, workDir, proof, ids;

function seed(...args) {
  return execFileSync(env.seedMaps, [server.store, ...args.map(String)], { encoding: 'utf8' });
}

before(async () => {
  workDir = tempDir('maps');
  // Level 1's map and its winning run at hard, recorded by korvana-sim.
  const campaign = path.join(env.levels, 'campaign');
  const source = fs.readdirSync(campaign).filter((f) => f.endsWith('.txt')).sort()[0];
  const lvx = path.join(workDir, 'map.lvx');
  execFileSync(env.level, ['compile', path.join(campaign, source), lvx]);
  proof = path.join(workDir, 'proof.kvr');
  execFileSync(env.sim, [lvx, '--difficulty', '3', '--record-replay', proof, '--clicks',
    path.join(campaign, source.replace(/\.txt$/, '.clicks'))], { cwd: workDir });
  chrome = await launchBrowser();
  // A host that does not verify: the maps' pages are every host's.
  server = await startServer();
  // Map 1 is the oldest; the hostile one the newest.
  ids = {};
  for (let i = 1; i <= 22; ++i)
    ids[`Map ${i}`] = Number(/map (\d+)/.exec(seed('map', lvx, proof, `Map ${i}`, `Designer ${i}`, ''))[1]);
  ids.hostile = Number(/map (\d+)/.exec(seed('map', lvx, proof, HOSTILE.title, HOSTILE.author, HOSTILE.hint))[1]);
  // Most played: Map 5 (two wins), then Map 9 (one).
  seed('run', ids['Map 5'], 'Ann', 40, 6, 3000, proof);
  seed('run', ids['Map 5'], 'Bob', 55, 8, 4000, proof);
  seed('run', ids['Map 9'], 'Cy', 30, 5, 2000, proof);
});

after(async () => {
  if (server) await server.stop();
  if (chrome) await chrome.close();
  if (workDir) fs.rmSync(workDir, { recursive: true, force: true });
});

const listedTitles = (page) => page.$$eval('#maps li.map .title', (hs) => hs.map((h) => h.textContent));

describe('the list of published maps', () => {
  const newest = [HOSTILE.title, ...Array.from({ length: 22 }, (_, i) => `Map ${22 - i}`)];
  const mostPlayed = ['Map 5', 'Map 9', ...newest.filter((t) => t !== 'Map 5' && t !== 'Map 9')];

  test('newest first, 20 a page, Next and Previous; Most played puts the most won first', async () => {
    const page = await chrome.browser.newPage();
    await page.goto(server.url + '/maps');
    assert.deepEqual(await listedTitles(page), newest.slice(0, 20));
    await Promise.all([page.waitForNavigation(), page.click('a[rel=next]')]);
    assert.deepEqual(await listedTitles(page), newest.slice(20));
    assert.equal(await page.$('a[rel=next]'), null);
    await Promise.all([page.waitForNavigation(), page.click('a[rel=prev]')]);
    assert.deepEqual(await listedTitles(page), newest.slice(0, 20));

    await Promise.all([page.waitForNavigation(), page.click('ul.map-orders li:nth-child(2) a')]);
    assert.equal(await page.$eval('a[aria-current=page]', (a) => a.textContent), 'Most played');
    assert.deepEqual(await listedTitles(page), mostPlayed.slice(0, 20));
    const plays = await page.$$eval('#maps li.map .plays', (s) => s.slice(0, 3).map((e) => Number(e.textContent)));
    assert.deepEqual(plays, [2, 1, 0]);
    assert.equal(await page.$eval('#maps li.map .best', (e) => e.textContent), '55');
    await Promise.all([page.waitForNavigation(), page.click('a[rel=next]')]);
    assert.deepEqual(await listedTitles(page), mostPlayed.slice(20));

    // The JSON lists the same, in the same order.
    const json = await (await fetch(server.url + '/api/maps?order=plays')).json();
    assert.deepEqual(json.maps.map((m) => m.title), mostPlayed.slice(0, 20));
    assert.equal(json.total, 23);
    assert.equal(json.pages, 2);
    assert.equal((await page.goto(server.url + '/maps?page=0')).status(), 400);
    await page.close();
  });

  test('every map on a page has its picture, drawn', async () => {
    const page = await chrome.browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto(server.url + '/maps');
    // Lazy pictures load as they come into view.
    const count = await page.$$eval('#maps img', (imgs) => {
      for (const img of imgs) img.scrollIntoView();
      return imgs.length;
    });
    assert.equal(count, 20);
    await page.waitForFunction(() => [...document.querySelectorAll('#maps img')]
      .every((img) => img.complete && img.naturalWidth > 0), WAIT);
    const sources = await page.$$eval('#maps img', (imgs) => imgs.map((i) => i.getAttribute('src')));
    assert.ok(sources.every((s) => /^\/maps\/\d+\.svg$/.test(s)), JSON.stringify(sources));
    await page.close();
  });
});

describe('a hostile title', () => {
  test('is text on the list, on its page, in its picture and in the JSON; nothing it holds runs', async () => {
    const page = await chrome.browser.newPage();
    const id = ids.hostile;
    await page.goto(server.url + '/maps');
    const first = await page.$eval('#maps li.map', (li) => ({
      title: li.querySelector('.title').textContent, author: li.querySelector('.author').textContent,
      elements: li.querySelector('.title').querySelectorAll('*').length,
    }));
    assert.deepEqual(first, { title: HOSTILE.title, author: HOSTILE.author, elements: 1 });  // the link alone

    await page.goto(`${server.url}/maps/${id}`);
    assert.equal(await page.$eval('h1', (h) => h.textContent), HOSTILE.title);
    assert.equal(await page.title(), `${HOSTILE.title} - Korvana`);
    assert.equal(await page.$eval('.author', (a) => a.textContent), HOSTILE.author);
    assert.equal(await page.$eval('#hint', (h) => h.textContent), HOSTILE.hint);
    assert.equal(await page.$eval('svg.level-map', (s) => s.getAttribute('aria-label')),
      `The map ${HOSTILE.title} from above, the jail at the bottom`);
    for (const url of ['/maps', `/maps/${id}`]) {
      await page.goto(server.url + url);
      const injected = await page.evaluate(() => ({
        scripts: document.scripts.length, foreign: document.querySelectorAll('main i, main b, #hint img').length,
        pwned: window.pwned ?? null,
      }));
      assert.deepEqual(injected, { scripts: 0, foreign: 0, pwned: null }, url);
    }
    const json = await (await fetch(server.url + '/api/maps')).json();
    assert.deepEqual({ title: json.maps[0].title, author: json.maps[0].author, hint: json.maps[0].hint }, HOSTILE);
    const raw = await (await fetch(server.url + '/api/maps')).text();
    assert.doesNotMatch(raw, /[<>&]/);
    await page.close();
  });
});

describe("a map's page", () => {
  test("its proof plays to the end with korvana-sim's result line; its records' runs are watched", async () => {
    const page = await chrome.browser.newPage();
    await page.goto(`${server.url}/maps/${ids['Map 5']}`);
    const records = await page.$$eval('#records tbody tr', (trs) => trs.map((tr) => ({
      what: tr.querySelector('th').textContent, name: tr.querySelector('.name').textContent,
      watch: tr.querySelector('a')?.getAttribute('href') || '' })));
    assert.deepEqual(records.map((r) => [r.what, r.name]),
      [['Best score', 'Bob'], ['Fewest clicks', 'Ann'], ['Shortest time', 'Ann']]);
    assert.ok(records.every((r) => /^\/watch\/m\d+$/.test(r.watch)), JSON.stringify(records));
    const expected = sim(proof);
    assert.equal(expected.status, 0);
    for (const target of ['#watch-proof', '#records tbody a']) {
      await page.goto(`${server.url}/maps/${ids['Map 5']}`);
      await Promise.all([page.waitForNavigation(), page.click(target)]);
      await page.waitForFunction(() => document.getElementById('viewer')?.dataset.loaded === '1', WAIT);
      await page.evaluate(() => {
        const bar = document.getElementById('seek');
        bar.value = String(1 << 30);
        bar.dispatchEvent(new Event('input', { bubbles: true }));
      });
      await page.waitForFunction(() => document.getElementById('viewer').dataset.state === 'ended', WAIT);
      assert.equal(await page.$eval('#result', (e) => e.textContent), expected.result, target);
    }
    // The download is the map file, named by its number.
    const download = await fetch(`${server.url}/maps/${ids['Map 5']}.lvx`);
    assert.equal(download.headers.get('content-disposition'), `attachment; filename="map${ids['Map 5']}.lvx"`);
    await page.close();
  });

  test('phone and desktop widths: nothing wider than the screen, the words readable', async () => {
    const page = await chrome.browser.newPage();
    for (const width of [360, 1280]) {
      await page.setViewport({ width, height: 800 });
      for (const url of ['/maps', '/maps?order=plays&page=2', `/maps/${ids.hostile}`, `/maps/${ids['Map 5']}`]) {
        await page.goto(server.url + url);
        const look = await page.evaluate(() => ({
          scroll: document.documentElement.scrollWidth,
          smallest: Math.min(...[...document.querySelectorAll('main p, main h1, main h2, main td, main th')]
            .map((e) => parseFloat(getComputedStyle(e).fontSize))),
        }));
        assert.ok(look.scroll <= width, `${url} at ${width}px is ${look.scroll}px wide`);
        assert.ok(look.smallest >= 14, `${url} at ${width}px has ${look.smallest}px text`);
      }
    }
    await page.close();
  });
});
