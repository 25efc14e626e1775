// Helpers of the "Kim?" tests: a lesson on a fake clock with a settable random source, what the
// banner shows, picks made in calm mode, and the bag's promises.
'use strict';

const { expect } = require('@playwright/test');
const { openBrowserMode, openDesktopMode } = require('./page');
const { makeClass, noTransitions, definePageHelpers } = require('./activity');
const { stubAudio } = require('./audio');

// The random source of the page: window.__random is null for the real Math.random, a number
// for a constant, or an array used as a queue (the real source once it runs out).
async function settableRandom(page) {
  await page.addInitScript(() => {
    window.__random = null;
    const realRandom = Math.random;
    Math.random = function () {
      const r = window.__random;
      if (typeof r === 'number') return r;
      if (Array.isArray(r) && r.length) return r.shift();
      return realRandom();
    };
  });
}

// Opens a lesson on a page with a fake clock (time moves only when a test runs it on) that
// starts at `time` (ms since 1970, or a Date), and a settable random source. `cls` (or a class
// of n) is the stored class; on the desktop `shelf` gives the fake host's shelf.
async function openLesson(page, { n = 5, cls, calm = false, desktop = false, byScript = false, time = 1000000, shelf } = {}) {
  if (calm) await page.emulateMedia({ reducedMotion: 'reduce' });
  await stubAudio(page);
  const start = time instanceof Date ? time.getTime() : time;
  await page.clock.install({ time: start });
  await settableRandom(page);
  const stored = cls || makeClass(n);
  if (desktop) await openDesktopMode(page, { stored, loadState: JSON.stringify(stored), shelf });
  else await openBrowserMode(page, { stored });
  await page.clock.pauseAt(start + 10000);
  await noTransitions(page);
  // Started by script, the page has seen no gesture of the user yet.
  if (byScript) await page.evaluate(() => el('startBtn').click());
  else await page.click('#startBtn');
  await expect(page.locator('#setup')).toHaveClass(/hidden/);
  await definePageHelpers(page);
}

// What the banner shows: whether it is shown, its data-id (null while rolling), the name,
// and the ids carrying `picked`.
const banner = (page) => page.evaluate(() => {
  const b = el('pickBanner');
  return {
    shown: !b.classList.contains('hidden'),
    id: b.hasAttribute('data-id') ? b.dataset.id : null,
    name: b.querySelector('.pickName').textContent,
    picked: [...document.querySelectorAll('.picked')].map((e) => (e.classList.contains('flying') ? 'flying:' : 'card:') + e.dataset.id),
  };
});

// `count` picks in calm mode (no roll), each closed by a tap on its card before the next,
// made in the page with the button's and the card's own click handlers.
const calmPicks = (page, n) => page.evaluate((count) => {
  const got = [];
  for (let k = 0; k < count; k++) {
    el('pickBtn').click();
    got.push(el('pickBanner').dataset.id);
    el('pickBanner').querySelector('.pickCard').click();
  }
  return got;
}, n);

// Splits a run of picks into rounds of `size` and checks the bag's promises: every round
// holds each of `ids` once, and no pick repeats the one before it.
function expectFair(picks, ids, what) {
  for (let k = 0; k + ids.length <= picks.length; k += ids.length) {
    expect([...picks.slice(k, k + ids.length)].sort(), `${what}: round from pick ${k}`).toEqual([...ids].sort());
  }
  if (ids.length > 1) {
    picks.forEach((id, k) => {
      if (k > 0) expect(id, `${what}: pick ${k} repeats the one before`).not.toBe(picks[k - 1]);
    });
  }
}

// A seeded spread of values in [0, 1).
function seeded(seed, count) {
  const out = [];
  let x = seed;
  for (let k = 0; k < count; k++) {
    x = (x * 1103515245 + 12345) % 2147483648;
    out.push(x / 2147483648);
  }
  return out;
}

// Random sources that push the draw to its edges, and seeded spreads.
const RANDOM_SOURCES = [
  ['always 0', 0],
  ['always just below 1', 0.999999],
  ['seeded', seeded(7, 400)],
  ['another seed', seeded(2024, 400)],
];

module.exports = { settableRandom, openLesson, banner, calmPicks, expectFair, seeded, RANDOM_SOURCES };
