// "Gruplar": the toolbar's 👥 and its panel, the fair draw of the children present (sizes,
// absent children, no repeat, a stuck random source), the marks on cards and balloons, the
// legend with its progress, the cheer of a complete group, the groups kept across a restart
// and where they end. Time is Playwright's fake clock where it matters.
'use strict';

const { test, expect } = require('@playwright/test');
const { openBrowserMode, openDesktopMode, failOnPageErrors } = require('./support/page');
const { makeClass, noTransitions, definePageHelpers } = require('./support/activity');
const { stubAudio } = require('./support/audio');

test.describe.configure({ mode: 'parallel', timeout: 120000 });

failOnPageErrors();

const NAMES = ['Kırmızı', 'Mavi', 'Yeşil', 'Sarı', 'Mor', 'Turuncu'];
const SYMBOLS = ['●', '▲', '■', '◆', '★', '✚'];

// Opens a lesson of n students (ids st1 … stN) and starts it with a real click. The random
// source can be set: window.__random is null for the real Math.random, a number for a
// constant. With `clock`, time moves only when a test runs it on.
async function openLesson(page, { n = 6, clock = false, calm = false, desktop = false, cls } = {}) {
  if (calm) await page.emulateMedia({ reducedMotion: 'reduce' });
  await stubAudio(page);
  if (clock) await page.clock.install({ time: 1000000 });
  await page.addInitScript(() => {
    window.__random = null;
    const realRandom = Math.random;
    Math.random = function () {
      return typeof window.__random === 'number' ? window.__random : realRandom();
    };
  });
  const stored = cls || makeClass(n);
  if (desktop) await openDesktopMode(page, { stored, loadState: JSON.stringify(stored) });
  else await openBrowserMode(page, { stored });
  if (clock) await page.clock.pauseAt(1010000);
  await noTransitions(page);
  await page.click('#startBtn');
  await expect(page.locator('#setup')).toHaveClass(/hidden/);
  await definePageHelpers(page);
}

// A draw through the panel, with real taps.
async function draw(page, n) {
  await page.click('#groupBtn');
  await page.click(`#groupPanel [data-groups="${n}"]`);
  await expect(page.locator('#groupPanel')).toBeHidden();
}

// What the board shows of the groups: for each group number, the ids of the waiting cards and
// flying balloons that carry it, and whether each of them shows its mark with the right symbol.
const board = (page) => page.evaluate((symbols) => {
  const byGroup = {};
  let marksRight = true;
  let unmarked = [];
  for (const node of document.querySelectorAll('#waiting > .balloon, #sky > .flying')) {
    const mark = node.querySelector(':scope > .groupMark');
    const g = node.dataset.group;
    if (!g) {
      unmarked.push(node.dataset.id);
      if (mark) marksRight = false;
      continue;
    }
    (byGroup[g] = byGroup[g] || []).push(node.dataset.id);
    if (!mark || mark.textContent !== symbols[Number(g) - 1]) marksRight = false;
  }
  for (const ids of Object.values(byGroup)) ids.sort();
  unmarked = unmarked.sort();
  return { byGroup, unmarked, marksRight };
}, SYMBOLS);

// The grouping as sets of ids, whatever the colours: a text that is equal for equal groupings.
const groupingOf = (byGroup) => Object.values(byGroup).map((ids) => ids.slice().sort().join(',')).sort().join(' | ');

// The legend's items: [data-group, symbol, name, progress, done].
const legend = (page) => page.evaluate(() => {
  const box = el('groupLegend');
  if (box.classList.contains('hidden')) return null;
  return [...box.querySelectorAll('.groupItem')].map((item) => [
    item.dataset.group, item.querySelector('.groupMark').textContent, item.querySelector('.groupName').textContent,
    item.querySelector('.groupProgress').textContent, item.classList.contains('done'),
  ]);
});

const cheer = (page) => page.evaluate(() => (el('groupCheer').classList.contains('hidden') ? null : el('groupCheer').textContent));

// Marks a student absent today (or present again) with a right-click on the card.
async function toggleAbsentByClick(page, id) {
  await page.click(`#waiting .balloon[data-id="${id}"] .balloonImgWrap`, { button: 'right' });
}

test.describe('the button and the panel', () => {
  test('a round 👥 after ⏱️; five group counts of finger size, "Grupları kaldır" only while groups exist', async ({ page }) => {
    await openLesson(page);
    const button = await page.evaluate(() => {
      const b = el('groupBtn');
      return { group: [...b.parentElement.children].map((x) => x.id), cls: b.className, type: b.type, title: b.title, text: b.textContent };
    });
    expect(button).toEqual({ group: ['editBtn', 'pickBtn', 'timerBtn', 'groupBtn'], cls: 'round', type: 'button', title: 'Gruplar', text: '👥' });
    await expect(page.locator('#groupPanel')).toBeHidden();
    await page.click('#groupBtn');
    const panel = await page.evaluate(() => ({
      counts: [...el('groupPanel').querySelectorAll('[data-groups]')].map((b) => [b.dataset.groups, b.textContent]),
      heights: [...el('groupPanel').querySelectorAll('button')].filter((b) => b.offsetParent).map((b) => b.getBoundingClientRect().height),
      clear: [el('groupClear').textContent, getComputedStyle(el('groupClear')).display],
    }));
    expect(panel.counts).toEqual([['2', '2 grup'], ['3', '3 grup'], ['4', '4 grup'], ['5', '5 grup'], ['6', '6 grup']]);
    for (const h of panel.heights) expect(h).toBeGreaterThanOrEqual(48);
    expect(panel.clear).toEqual(['Grupları kaldır', 'none']);

    // A tap outside only closes it: nothing launches, no groups are made.
    const card = await page.locator('#waiting .balloon[data-id="st2"] .balloonImgWrap').boundingBox();
    await page.mouse.click(card.x + card.width / 2, card.y + card.height / 2);
    await expect(page.locator('#groupPanel')).toBeHidden();
    expect(await page.evaluate(() => __t.flyingIds())).toEqual([]);
    expect(await legend(page)).toBeNull();

    // Escape closes it, through the page's one keyboard; Space picks nobody while it is open.
    await page.click('#groupBtn');
    await page.keyboard.press('Space');
    await expect(page.locator('#pickBanner')).toBeHidden();
    await page.keyboard.press('Escape');
    await expect(page.locator('#groupPanel')).toBeHidden();

    await draw(page, 2);
    await page.click('#groupBtn');
    await expect(page.locator('#groupClear')).toBeVisible();
    expect((await page.locator('#groupClear').boundingBox()).height).toBeGreaterThanOrEqual(48);
  });
});

test.describe('the draw', () => {
  // Each row: the class size, who is marked absent before the draw, the count asked for, and
  // the group sizes expected (largest first).
  const rows = [
    { n: 30, absent: [], ask: 6, sizes: [5, 5, 5, 5, 5, 5] },
    { n: 7, absent: [], ask: 3, sizes: [3, 2, 2] },
    { n: 11, absent: [], ask: 4, sizes: [3, 3, 3, 2] },
    { n: 6, absent: ['st2', 'st5'], ask: 2, sizes: [2, 2] },
    { n: 5, absent: ['st1'], ask: 3, sizes: [2, 1, 1] },
    { n: 3, absent: [], ask: 6, sizes: [1, 1, 1] },
    { n: 2, absent: ['st2'], ask: 2, sizes: [1] },
  ];
  for (const row of rows) {
    test(`${row.n} students, ${row.absent.length} absent, ${row.ask} groups asked`, async ({ page }) => {
      await openLesson(page, { n: row.n });
      for (const id of row.absent) await toggleAbsentByClick(page, id);
      await draw(page, row.ask);
      const b = await board(page);
      const sizes = Object.values(b.byGroup).map((ids) => ids.length).sort((x, y) => y - x);
      expect(sizes).toEqual(row.sizes);
      // Group numbers 1 … count, each child present in exactly one, the absent in none.
      expect(Object.keys(b.byGroup).sort()).toEqual(row.sizes.map((_, k) => String(k + 1)));
      expect(b.unmarked).toEqual(row.absent.slice().sort());
      expect(b.marksRight).toBe(true);
      const all = Object.values(b.byGroup).flat();
      expect(new Set(all).size).toBe(all.length);
      expect(all.length).toBe(row.n - row.absent.length);
    });
  }

  test('the cards keep their order and size, and the name tag its text and children', async ({ page }) => {
    await openLesson(page, { n: 12 });
    const cards = () => page.evaluate(() => [...document.querySelectorAll('#waiting > .balloon')].map((c) => {
      const b = c.getBoundingClientRect();
      const tag = c.querySelector(':scope > .name');
      return { id: c.dataset.id, box: [b.left, b.top, b.width, b.height], tag: [tag.textContent, tag.children.length, getComputedStyle(tag).backgroundColor] };
    }));
    const before = await cards();
    await draw(page, 4);
    expect(await cards()).toEqual(before);
  });

  test('a new draw with the same count never repeats the last grouping', async ({ page }) => {
    await openLesson(page, { n: 7 });
    let last = null;
    const seen = new Set();
    for (let k = 0; k < 25; k++) {
      await draw(page, 3);
      const now = groupingOf((await board(page)).byGroup);
      expect(now, `draw ${k + 1}`).not.toBe(last);
      seen.add(now);
      last = now;
    }
    // The shuffle does the work: the draws do not just alternate between two groupings.
    expect(seen.size).toBeGreaterThan(5);
  });

  // Each row: the constant that the random source is stuck at.
  for (const stuck of [0, 0.5, 0.9999]) {
    test(`with a random source stuck at ${stuck}, each draw still differs from the last`, async ({ page }) => {
      await openLesson(page, { n: 9 });
      await page.evaluate((r) => { window.__random = r; }, stuck);
      let last = null;
      for (let k = 0; k < 6; k++) {
        await draw(page, k < 3 ? 4 : 2);
        const b = await board(page);
        const now = groupingOf(b.byGroup);
        const sizes = Object.values(b.byGroup).map((ids) => ids.length).sort((x, y) => y - x);
        expect(sizes, `draw ${k + 1}`).toEqual(k < 3 ? [3, 2, 2, 2] : [5, 4]);
        expect(now, `draw ${k + 1}`).not.toBe(last);
        last = now;
      }
    });
  }

  test('the rule of a draw, case by case, with a random source stuck at 0', async ({ page }) => {
    await openLesson(page, { n: 2 });
    const ids = (n) => Array.from({ length: n }, (_, i) => 'k' + (i + 1));
    // Each row: the children present, the count asked for, the previous grouping ('same' for
    // the one the same call gives), the sizes expected and whether it must differ from it.
    const deals = [
      { present: ids(7), n: 3, previous: null, sizes: [3, 2, 2], differs: false },
      { present: ids(7), n: 3, previous: 'same', sizes: [3, 2, 2], differs: true },
      { present: ids(12), n: 6, previous: 'same', sizes: [2, 2, 2, 2, 2, 2], differs: true },
      { present: ids(2), n: 2, previous: 'same', sizes: [1, 1], differs: false },
      { present: ids(3), n: 6, previous: 'same', sizes: [1, 1, 1], differs: false },
      { present: ids(1), n: 4, previous: null, sizes: [1], differs: false },
      { present: ids(5), n: 9, previous: null, sizes: [1, 1, 1, 1, 1], differs: false },
    ];
    const got = await page.evaluate((table) => {
      window.__random = 0;
      const key = (list) => list.map((g) => g.slice().sort().join(',')).sort().join(' | ');
      return table.map((r) => {
        const plain = dealGroups(r.present, r.n, null);
        const previous = r.previous === 'same' ? plain : r.previous;
        const dealt = dealGroups(r.present, r.n, previous);
        return {
          sizes: dealt.map((g) => g.length),
          all: dealt.flat().sort().join(','),
          differs: previous !== null && key(dealt) !== key(previous),
        };
      });
    }, deals);
    deals.forEach((r, k) => {
      expect(got[k].sizes, `row ${k + 1}`).toEqual(r.sizes);
      expect(got[k].all, `row ${k + 1}`).toBe(r.present.slice().sort().join(','));
      expect(got[k].differs, `row ${k + 1}`).toBe(r.differs);
    });
    // A previous grouping with a child no longer present counts as the grouping of the others.
    const again = await page.evaluate(() => {
      window.__random = 0;
      const present = ['k1', 'k2', 'k3', 'k4'];
      const plain = dealGroups(present, 2, null);
      const withGone = plain.map((g, i) => (i === 0 ? [...g, 'gone'] : g));
      const key = (list) => list.map((g) => g.slice().sort().join(',')).sort().join(' | ');
      return key(dealGroups(present, 2, withGone)) !== key(plain);
    });
    expect(again).toBe(true);
  });

  test('no repeat against the children still present, after an absence or a removed group set', async ({ page }) => {
    await openLesson(page, { n: 5 });
    await page.evaluate(() => { window.__random = 0; });
    await draw(page, 2);
    const first = (await board(page)).byGroup;
    // One child marked absent: the same sets of the four others would look the same.
    const gone = first['1'][0];
    await toggleAbsentByClick(page, gone);
    await page.click('#groupBtn');
    await page.click('#groupClear');
    expect((await board(page)).byGroup).toEqual({});
    await draw(page, 2);
    const strip = (byGroup) => groupingOf(Object.fromEntries(Object.entries(byGroup).map(([g, ids]) => [g, ids.filter((id) => id !== gone)])));
    expect(groupingOf((await board(page)).byGroup)).not.toBe(strip(first));
  });

  test('only one grouping exists: each child alone, the draw still works', async ({ page }) => {
    await openLesson(page, { n: 3 });
    await page.evaluate(() => { window.__random = 0; });
    for (let k = 0; k < 3; k++) {
      await draw(page, 3);
      expect(Object.values((await board(page)).byGroup).map((ids) => ids.length)).toEqual([1, 1, 1]);
    }
  });

  test('a pick stays among all present children, and its banner shows the group', async ({ page }) => {
    await openLesson(page, { n: 6, calm: true });
    await draw(page, 3);
    const b = await board(page);
    const seen = new Set();
    for (let k = 0; k < 6; k++) {
      await page.click('#pickBtn');
      const shown = await page.evaluate(() => {
        const card = el('pickBanner').querySelector('.pickCard');
        const mark = card.querySelector('.groupMark');
        return { id: el('pickBanner').dataset.id, group: mark && mark.dataset.group, symbol: mark && mark.textContent };
      });
      const group = Object.keys(b.byGroup).find((g) => b.byGroup[g].includes(shown.id));
      expect(shown.group).toBe(group);
      expect(shown.symbol).toBe(SYMBOLS[Number(group) - 1]);
      seen.add(shown.id);
      await page.locator('#pickBanner .pickCard').click();
    }
    expect(seen.size).toBe(6);
  });
});

test.describe('the legend and the cheer', () => {
  test('one item per group in order with its symbol, name and "U / P"; flights and absences count', async ({ page }) => {
    await openLesson(page, { n: 6, clock: true });
    await draw(page, 3);
    const b = await board(page);
    expect(await legend(page)).toEqual([1, 2, 3].map((g) => [String(g), SYMBOLS[g - 1], NAMES[g - 1], '0 / 2', false]));
    const [a1, a2] = b.byGroup['1'];
    const [b1, b2] = b.byGroup['2'];
    await page.evaluate((id) => __t.tap(id), a1);
    expect((await legend(page))[0]).toEqual(['1', '●', 'Kırmızı', '1 / 2', false]);
    // Marked absent after the draw: the child keeps the group and leaves its P.
    await toggleAbsentByClick(page, b1);
    expect((await legend(page))[1]).toEqual(['2', '▲', 'Mavi', '0 / 1', false]);
    expect((await board(page)).byGroup['2']).toContain(b1);
    await page.evaluate((id) => __t.tap(id), b2);
    expect((await legend(page))[1]).toEqual(['2', '▲', 'Mavi', '1 / 1', true]);
    // The flying balloon carries its group too.
    const flying = await page.evaluate((id) => {
      const f = __t.flyingEl(id);
      return [f.dataset.group, f.querySelector(':scope > .groupMark').textContent];
    }, a1);
    expect(flying).toEqual(['1', '●']);
    await page.evaluate((id) => __t.tap(id), a2);
    expect((await legend(page))[0]).toEqual(['1', '●', 'Kırmızı', '2 / 2', true]);
  });

  test('a complete group is cheered for about 3 s with a short chime; it is cheered again only after a return', async ({ page }) => {
    await openLesson(page, { n: 6, clock: true });
    await draw(page, 3);
    const b = await board(page);
    const [m1, m2] = b.byGroup['2'];
    // Real taps on the cards: the page has seen a gesture, so it may sound.
    const tapCard = async (id) => {
      const box = await page.locator(`#waiting .balloon[data-id="${id}"] .balloonImgWrap`).boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    };
    await tapCard(m1);
    expect(await cheer(page)).toBeNull();
    const notesBefore = await page.evaluate(() => __audio.notes.length);
    await tapCard(m2);
    expect(await cheer(page)).toBe('Mavi grup tamam! 🎉');
    const notes = await page.evaluate((k) => __audio.notes.slice(k), notesBefore);
    expect(notes.filter((x) => x.type === 'triangle').length, 'the chime').toBeGreaterThanOrEqual(2);
    expect(await page.evaluate(() => el('groupCheer').dataset.group)).toBe('2');
    await page.clock.runFor(2800);
    expect(await cheer(page), 'still shown at 2.8 s').not.toBeNull();
    await page.clock.runFor(600);
    expect(await cheer(page), 'gone by 3.4 s').toBeNull();
    expect((await legend(page))[1][4], 'the group stays done').toBe(true);

    // Another launch elsewhere does not cheer Mavi again; after a return and a new launch it is.
    await tapCard(b.byGroup['1'][0]);
    expect(await cheer(page)).toBeNull();
    await page.evaluate((id) => returnBalloon(id), m2);
    expect((await legend(page))[1]).toEqual(['2', '▲', 'Mavi', '1 / 2', false]);
    await tapCard(m2);
    expect(await cheer(page)).toBe('Mavi grup tamam! 🎉');
  });

  test('the last group up gets its cheer beside "Herkes uçtu!"; with sound off nothing sounds', async ({ page }) => {
    await openLesson(page, { n: 4, clock: true });
    await page.click('#editBtn');
    await page.click('#soundBtn');
    await page.click('#startBtn');
    await draw(page, 2);
    for (const id of ['st1', 'st2', 'st3', 'st4']) {
      const box = await page.locator(`#waiting .balloon[data-id="${id}"] .balloonImgWrap`).boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    }
    await expect(page.locator('#celebration')).toBeVisible();
    expect(await cheer(page)).toMatch(/^(Kırmızı|Mavi) grup tamam! 🎉$/);
    expect(await page.evaluate(() => __audio.notes)).toEqual([]);
    // Both banners are on the sky at once without covering each other.
    const apart = await page.evaluate(() => {
      const a = el('groupCheer').getBoundingClientRect();
      const c = document.querySelector('.celebrationBanner').getBoundingClientRect();
      return a.top >= c.bottom || a.bottom <= c.top;
    });
    expect(apart).toBe(true);
  });

  test('calm mode shows the cheer without motion', async ({ page }) => {
    await openLesson(page, { n: 4, clock: true, calm: true });
    await draw(page, 2);
    const b = await board(page);
    for (const id of b.byGroup['1']) await page.evaluate((x) => __t.tap(x), id);
    expect(await cheer(page)).toBe('Kırmızı grup tamam! 🎉');
    expect(await page.evaluate(() => el('groupCheer').getAnimations().length)).toBe(0);
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    for (const id of b.byGroup['2']) await page.evaluate((x) => __t.tap(x), id);
    expect(await cheer(page)).toBe('Mavi grup tamam! 🎉');
    expect(await page.evaluate(() => el('groupCheer').getAnimations().length)).toBeGreaterThan(0);
  });

  // Each row: a window size at which the legend of six groups must leave the counter, the
  // toolbar and the waiting area uncovered.
  for (const [w, h] of [[1280, 800], [1920, 1080]]) {
    test(`at ${w} × ${h} the legend covers neither the counter, nor the toolbar, nor the waiting area`, async ({ page }) => {
      await page.setViewportSize({ width: w, height: h });
      await openLesson(page, { n: 30 });
      await draw(page, 6);
      const boxes = await page.evaluate(() => {
        const r = (node) => { const b = node.getBoundingClientRect(); return { l: b.left, t: b.top, r: b.right, b: b.bottom }; };
        return {
          legend: r(el('groupLegend')),
          others: [
            ['counter', r(el('upCounter'))],
            ...[...document.querySelectorAll('.toolbar button')].map((b) => [b.id, r(b)]),
            ['waiting', r(el('waiting'))],
            ...[...document.querySelectorAll('#waiting .balloon')].map((c) => ['card ' + c.dataset.id, r(c)]),
          ],
        };
      });
      expect(boxes.legend.b - boxes.legend.t).toBeGreaterThan(6 * 30);
      for (const [what, o] of boxes.others) {
        const overlap = boxes.legend.l < o.r && o.l < boxes.legend.r && boxes.legend.t < o.b && o.t < boxes.legend.b;
        expect(overlap, what).toBe(false);
      }
      expect(await page.locator('#groupLegend .groupItem').count()).toBe(6);
    });

    test(`at ${w} × ${h} the cheer covers neither the timer, nor the picked name, nor the legend`, async ({ page }) => {
      await page.setViewportSize({ width: w, height: h });
      await openLesson(page, { n: 30, calm: true });
      await draw(page, 6);
      await page.click('#timerBtn');
      await page.click('#timerPanel [data-minutes="5"]');
      await page.click('#pickBtn');
      await expect(page.locator('#pickBanner')).toHaveClass(/settled/);
      for (const id of (await board(page)).byGroup['3']) await page.evaluate((x) => __t.tap(x), id);
      expect(await cheer(page)).toBe('Yeşil grup tamam! 🎉');
      const boxes = await page.evaluate(() => {
        const r = (node) => { const b = node.getBoundingClientRect(); return { l: b.left, t: b.top, r: b.right, b: b.bottom }; };
        return {
          cheer: r(el('groupCheer')),
          others: [['timer', r(el('timer'))], ['picked name', r(document.querySelector('#pickBanner .pickCard'))],
            ['legend', r(el('groupLegend'))], ['counter', r(el('upCounter'))], ['waiting', r(el('waiting'))]],
        };
      });
      for (const [what, o] of boxes.others) {
        const overlap = boxes.cheer.l < o.r && o.l < boxes.cheer.r && boxes.cheer.t < o.b && o.t < boxes.cheer.b;
        expect(overlap, what).toBe(false);
      }
    });
  }
});

test.describe('how long groups last', () => {
  test('kept in local storage with the class name, and back after a restart; never in the class or the state file', async ({ page }) => {
    await openLesson(page, { n: 8, desktop: true });
    await draw(page, 3);
    const before = (await board(page)).byGroup;
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('mirvoGroups')));
    expect(stored.className).toBe('1-H');
    expect(stored.groups.map((g) => g.slice().sort())).toEqual(['1', '2', '3'].map((g) => before[g]));

    // Nothing about groups in what the page saves or exports.
    await page.click('#editBtn');
    await page.click('#exportBtn');
    await page.click('#startBtn');
    const written = await page.evaluate(() => __fakeHost.calls.filter((c) => c.cmd === 'save_state' || c.cmd === 'export_class_file')
      .map((c) => c.args.contents));
    expect(written.length).toBeGreaterThan(1);
    for (const text of written) expect(text).not.toMatch(/group|grup/i);

    await page.reload();
    await page.click('#startBtn');
    await definePageHelpers(page);
    expect((await board(page)).byGroup).toEqual(before);
    expect((await legend(page)).map((item) => item[3])).toEqual(['0 / 3', '0 / 3', '0 / 2']);
  });

  test('a child added after the draw is in no group; a deleted one leaves its group', async ({ page }) => {
    await openLesson(page, { n: 6 });
    await draw(page, 2);
    const before = (await board(page)).byGroup;
    await page.click('#editBtn');
    await page.fill('#studentName', 'Yeni');
    await page.press('#studentName', 'Enter');
    const gone = before['1'][0];
    const row = await page.evaluate((id) => state.students.findIndex((s) => s.id === id), gone);
    await page.locator('#students .student').nth(row).locator('.del').click();
    await page.click('#startBtn');
    const after = await board(page);
    expect(after.byGroup['1']).toEqual(before['1'].filter((id) => id !== gone));
    expect(after.byGroup['2']).toEqual(before['2']);
    expect(after.unmarked.length).toBe(1);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('mirvoGroups')).groups.flat());
    expect(stored).not.toContain(gone);
    expect((await legend(page)).map((item) => item[3])).toEqual(['0 / 2', '0 / 3']);
  });

  // Each row: how the groups end, and whether the board is still on the sky afterwards.
  const enders = [
    ['"Grupları kaldır"', async (page) => { await page.click('#groupBtn'); await page.click('#groupClear'); }],
    ['"Listeyi temizle"', async (page) => { await page.click('#editBtn'); await page.click('#clearBtn'); await page.click('#startBtn'); }],
    ['an import', async (page) => {
      await page.click('#editBtn');
      await page.setInputFiles('#importFile', {
        name: 'b.sinif', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(makeClass(6, { className: '2-B' }))),
      });
      await expect.poll(() => page.evaluate(() => state.className)).toBe('2-B');
      await page.click('#startBtn');
    }],
  ];
  for (const [what, end] of enders) {
    test(`${what} ends the groups, on the board and in storage`, async ({ page }) => {
      page.on('dialog', (d) => d.accept());
      await openLesson(page, { n: 6 });
      await draw(page, 3);
      expect(Object.keys((await board(page)).byGroup).length).toBe(3);
      await end(page);
      const b = await board(page);
      expect(b.byGroup).toEqual({});
      expect(await legend(page)).toBeNull();
      expect(await page.evaluate(() => localStorage.getItem('mirvoGroups'))).toBeNull();
      await page.reload();
      await page.click('#startBtn');
      expect((await board(page)).byGroup).toEqual({});
    });
  }

  test('groups of another class are not taken up at a restart', async ({ page }) => {
    await page.addInitScript(() => {
      if (!sessionStorage.getItem('__groupsSeeded')) {
        localStorage.setItem('mirvoGroups', JSON.stringify({ className: '4-C', groups: [['st1', 'st2'], ['st3', 'st4']] }));
        sessionStorage.setItem('__groupsSeeded', '1');
      }
    });
    await openLesson(page, { n: 4 });
    expect((await board(page)).byGroup).toEqual({});
    expect(await page.evaluate(() => localStorage.getItem('mirvoGroups'))).toBeNull();
  });

  // Each row: the class in the state file, whose reply replaces the one from local storage at
  // start-up, and whether the stored groups (of class 1-H) are still on the board after it.
  const syncs = [
    { what: 'the same class', file: makeClass(4), kept: true },
    { what: 'another class', file: makeClass(4, { className: '2-B' }), kept: false },
  ];
  for (const c of syncs) {
    test(`on the desktop, a state file holding ${c.what} ${c.kept ? 'keeps' : 'ends'} the stored groups`, async ({ page }) => {
      await page.addInitScript(() => {
        if (!sessionStorage.getItem('__groupsSeeded')) {
          localStorage.setItem('mirvoGroups', JSON.stringify({ className: '1-H', groups: [['st1', 'st3'], ['st2', 'st4']] }));
          sessionStorage.setItem('__groupsSeeded', '1');
        }
      });
      await openDesktopMode(page, { stored: makeClass(4), loadState: 'defer' });
      await page.evaluate((text) => __fakeHost.resolveLoad(text), JSON.stringify(c.file));
      await expect.poll(() => page.evaluate(() => window.mirvoPageReady === true)).toBe(true);
      await page.click('#startBtn');
      expect((await board(page)).byGroup).toEqual(c.kept ? { 1: ['st1', 'st3'], 2: ['st2', 'st4'] } : {});
      expect(await page.evaluate(() => localStorage.getItem('mirvoGroups') !== null)).toBe(c.kept);
    });
  }

  test('the class name typed in the panel goes with the groups', async ({ page }) => {
    await openLesson(page, { n: 4 });
    await draw(page, 2);
    const before = (await board(page)).byGroup;
    await page.click('#editBtn');
    await page.fill('#className', '3-A');
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('mirvoGroups')).className)).toBe('3-A');
    await page.reload();
    await page.click('#startBtn');
    expect((await board(page)).byGroup).toEqual(before);
  });
});
