// A published map's page as a player's sent run left it, in a headless Chromium: the run's
// name in Best score, the plays, and its Watch link played to the end with the result
// line korvana-sim gives for the player's own replay. For the game's end-to-end tests:
//   node watch_map.mjs HOST_URL MAP_ID NAME PLAYS REPLAY
// (KORVANA_SIM names korvana-sim.) Prints "watched RESULT" and exits 0, or throws.
import assert from 'node:assert/strict';
import { launchBrowser } from './browser.mjs';
import { env, sim } from './support.mjs';

const WAIT = { timeout: 120000 };
const [url, id, name, plays, replay] = process.argv.slice(2);
if (!replay) throw new Error('usage: node watch_map.mjs HOST_URL MAP_ID NAME PLAYS REPLAY');
if (!env.sim) throw new Error('KORVANA_SIM is not set');

const expected = sim(replay);
assert.equal(expected.status, 0, `korvana-sim --replay ${replay}: ${expected.divergence}`);
const chrome = await launchBrowser();
try {
  const page = await chrome.browser.newPage();
  await page.goto(`${url}/maps/${id}`);
  const records = await page.$$eval('#records tbody tr', (trs) => trs.map((tr) => ({
    what: tr.querySelector('th').textContent, name: tr.querySelector('.name')?.textContent || '',
    watch: tr.querySelector('a')?.getAttribute('href') || '' })));
  const best = records.find((r) => r.what === 'Best score');
  assert.ok(best, `no Best score on /maps/${id}: ${JSON.stringify(records)}`);
  assert.equal(best.name, name, JSON.stringify(records));
  assert.match(best.watch, /^\/watch\/m\d+$/);
  assert.equal(await page.$eval('.plays', (e) => e.textContent), plays, 'the plays on the page');

  await Promise.all([page.waitForNavigation(), page.click('#records tbody a')]);
  await page.waitForFunction(() => document.getElementById('viewer')?.dataset.loaded === '1', WAIT);
  await page.evaluate(() => {
    const bar = document.getElementById('seek');
    bar.value = String(1 << 30);
    bar.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.waitForFunction(() => document.getElementById('viewer').dataset.state === 'ended', WAIT);
  const result = await page.$eval('#result', (e) => e.textContent);
  assert.equal(result, expected.result);
  console.log(`watched ${result}`);
} finally {
  await chrome.close();
}
