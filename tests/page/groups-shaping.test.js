// "Gruplar" as the teacher shapes them: pairs of children kept apart ("Ayrı tut", its pair
// mode on the cards), draws that keep them apart and bring children together anew, and a child
// carried by hand onto a group's item of the legend, by mouse and by finger.
'use strict';

const { test, expect } = require('@playwright/test');
const { openBrowserMode, failOnPageErrors } = require('./support/page');
const { makeClass, noTransitions, definePageHelpers } = require('./support/activity');
const { stubAudio } = require('./support/audio');
const { touchScreen } = require('./support/touch');

test.use({ hasTouch: true });
test.describe.configure({ mode: 'parallel', timeout: 120000 });

failOnPageErrors();

// Opens a lesson of n students (ids st1 … stN, names "Öğrenci 1" …) and starts it. The random
// source can be stuck: window.__random is null for the real Math.random, a number for a
// constant. Returns the touch screen.
async function openLesson(page, { n = 6 } = {}) {
  await stubAudio(page);
  await page.addInitScript(() => {
    window.__random = null;
    const realRandom = Math.random;
    Math.random = function () {
      return typeof window.__random === 'number' ? window.__random : realRandom();
    };
  });
  await openBrowserMode(page, { stored: makeClass(n) });
  await noTransitions(page);
  await page.click('#startBtn');
  await expect(page.locator('#setup')).toHaveClass(/hidden/);
  await definePageHelpers(page);
  return touchScreen(page);
}

// A point on the balloon picture of a waiting card, a third of the way down.
const cardPoint = (page, id) => page.evaluate((cardId) => {
  const r = __t.card(cardId).getBoundingClientRect();
  return [r.left + r.width / 2, r.top + r.height / 3];
}, id);

const centre = async (page, selector) => {
  const box = await page.locator(selector).first().boundingBox();
  return [box.x + box.width / 2, box.y + box.height / 2];
};

const cardBox = (page, id) => page.evaluate((cardId) => {
  const r = __t.card(cardId).getBoundingClientRect();
  return [r.left, r.top, r.width, r.height];
}, id);

// A draw through the panel, with real clicks.
async function draw(page, n) {
  await page.click('#groupBtn');
  await page.click(`#groupPanel [data-groups="${n}"]`);
}

// The groups on the board, read from the marks of the cards and balloons: group -> sorted ids.
const board = (page) => page.evaluate(() => {
  const byGroup = {};
  for (const node of document.querySelectorAll('#waiting > .balloon, #sky > .flying')) {
    if (node.dataset.group) (byGroup[node.dataset.group] = byGroup[node.dataset.group] || []).push(node.dataset.id);
  }
  for (const ids of Object.values(byGroup)) ids.sort();
  return byGroup;
});

const groupingOf = (byGroup) => Object.values(byGroup).map((ids) => ids.join(',')).sort().join(' | ');

// The pairs of children sharing a group, as "a+b" texts.
const pairsOf = (byGroup) => new Set(Object.values(byGroup).flatMap((ids) => ids.flatMap((a, i) => ids.slice(i + 1).map((b) => a + '+' + b))));

const together = (byGroup, a, b) => Object.values(byGroup).some((ids) => ids.includes(a) && ids.includes(b));

// The legend's items: [group, "U / P", done].
const legend = (page) => page.evaluate(() => [...document.querySelectorAll('#groupLegend .groupItem')].map((item) => [
  item.dataset.group, item.querySelector('.groupProgress').textContent, item.classList.contains('done'),
]));

const pairItems = (page) => page.evaluate(() => [...document.querySelectorAll('#groupPairs .pairItem')].map((item) => item.textContent));

const chosen = (page) => page.evaluate(() => [...document.querySelectorAll('#waiting .balloon.pairChosen')].map((c) => c.dataset.id));

// Makes each pair by finger taps in pair mode, from the panel's "Ayrı tut", and ends with "Tamam".
async function makePairs(page, touch, pairs) {
  await touch.tap(...(await centre(page, '#groupBtn')));
  await touch.tap(...(await centre(page, '#groupApart')));
  for (const [a, b] of pairs) {
    await touch.tap(...(await cardPoint(page, a)));
    await touch.tap(...(await cardPoint(page, b)));
  }
  await touch.tap(...(await centre(page, '#groupApartDone')));
  await page.keyboard.press('Escape');
  await expect(page.locator('#groupPanel')).toBeHidden();
}

test.describe('pair mode', () => {
  test('tap and tap make a pair; no launch and no absent mark; the pair is listed and stored', async ({ page }) => {
    const touch = await openLesson(page, { n: 6 });
    await touch.tap(...(await centre(page, '#groupBtn')));
    await expect(page.locator('#groupApart')).toHaveText('Ayrı tut');
    await expect(page.locator('#groupApartNote')).toBeHidden();
    await touch.tap(...(await centre(page, '#groupApart')));
    await expect(page.locator('#groupApartNote')).toBeVisible();
    await expect(page.locator('#groupApartDone')).toHaveText('Tamam');
    await expect(page.locator('#groupPanel')).toBeVisible();

    // The first tap chooses, drawn for the room; the same card again lets it go.
    const before = await cardBox(page, 'st1');
    await touch.tap(...(await cardPoint(page, 'st1')));
    expect(await chosen(page)).toEqual(['st1']);
    const lifted = await cardBox(page, 'st1');
    expect(lifted[2]).toBeGreaterThan(before[2] * 1.05);
    expect(await page.evaluate(() => getComputedStyle(__t.card('st1').querySelector('.balloonImgWrap')).outlineStyle)).toBe('solid');
    await touch.tap(...(await cardPoint(page, 'st1')));
    expect(await chosen(page)).toEqual([]);

    await touch.tap(...(await cardPoint(page, 'st1')));
    await touch.tap(...(await cardPoint(page, 'st3')));
    expect(await chosen(page)).toEqual([]);
    expect(await pairItems(page)).toEqual(['Öğrenci 1 ↔ Öğrenci 3✕']);
    // The same pair made again, the other way round, is not listed twice.
    await touch.tap(...(await cardPoint(page, 'st3')));
    await touch.tap(...(await cardPoint(page, 'st1')));
    expect(await pairItems(page)).toHaveLength(1);

    // A long press, a mouse right-click and the touch service's right-click mark nobody absent.
    await touch.down({ 1: await cardPoint(page, 'st2') });
    await page.waitForTimeout(900);
    await touch.up([1]);
    await touch.tap(...(await cardPoint(page, 'st2')));
    const [x4, y4] = await cardPoint(page, 'st4');
    await page.mouse.click(x4, y4, { button: 'right' });
    await page.evaluate(() => __t.card('st5').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
    expect(await page.evaluate(() => __t.absentIds())).toEqual([]);
    expect(await page.evaluate(() => __t.flyingIds())).toEqual([]);
    expect(await chosen(page)).toEqual([]);

    // A mouse click chooses too (once the web view's echo of the last finger there is over);
    // then Escape ends pair mode and leaves the panel open.
    await page.waitForTimeout(700);
    const [x2, y2] = await cardPoint(page, 'st2');
    await page.mouse.click(x2, y2);
    await page.mouse.click(...(await cardPoint(page, 'st6')));
    expect(await pairItems(page)).toEqual(['Öğrenci 1 ↔ Öğrenci 3✕', 'Öğrenci 2 ↔ Öğrenci 6✕']);
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('mirvoGroupRules')))).toEqual({ '1-H': [['st1', 'st3'], ['st2', 'st6']] });
    await page.keyboard.press('Escape');
    await expect(page.locator('#groupApartNote')).toBeHidden();
    await expect(page.locator('#groupPanel')).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(page.locator('#groupPanel')).toBeHidden();

    // Out of pair mode a tap launches again, and ✕ takes a pair away.
    await touch.tap(...(await cardPoint(page, 'st5')));
    expect(await page.evaluate(() => __t.flyingIds())).toEqual(['st5']);
    await page.click('#groupBtn');
    await page.click('#groupPairs .pairItem:first-child .pairRemove');
    expect(await pairItems(page)).toEqual(['Öğrenci 2 ↔ Öğrenci 6✕']);
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('mirvoGroupRules')))).toEqual({ '1-H': [['st2', 'st6']] });
  });

  // Each row: how pair mode ends. The panel stays, the chosen card is let go, and the cards
  // take their own taps again after the panel closes.
  const enders = [
    ['"Tamam"', (page, touch) => centre(page, '#groupApartDone').then((p) => touch.tap(...p))],
    ['Escape', (page) => page.keyboard.press('Escape')],
    ['a tap outside the panel', (page, touch) => touch.tap(640, 300)],
  ];
  for (const [what, end] of enders) {
    test(`${what} ends pair mode and nothing else`, async ({ page }) => {
      const touch = await openLesson(page, { n: 4 });
      await touch.tap(...(await centre(page, '#groupBtn')));
      await touch.tap(...(await centre(page, '#groupApart')));
      await touch.tap(...(await cardPoint(page, 'st2')));
      await end(page, touch);
      await expect(page.locator('#groupApartNote')).toBeHidden();
      await expect(page.locator('#groupPanel')).toBeVisible();
      await expect(page.locator('#groupApart')).toBeVisible();
      expect(await chosen(page)).toEqual([]);
      expect(await page.evaluate(() => el('sky').classList.contains('pairing'))).toBe(false);
      expect(await page.evaluate(() => __t.flyingIds())).toEqual([]);
      expect(await pairItems(page)).toEqual([]);
    });
  }
});

test.describe('draws that honour the pairs', () => {
  test('pairs made by taps are kept apart; where they cannot be, the panel says how many; an absent child\'s pairs do not count', async ({ page }) => {
    const touch = await openLesson(page, { n: 6 });
    const pairs = [['st1', 'st2'], ['st1', 'st3'], ['st2', 'st3']];
    await makePairs(page, touch, pairs);
    for (let k = 0; k < 10; k++) {
      await draw(page, 3);
      await expect(page.locator('#groupPanel')).toBeHidden();
      const b = await board(page);
      for (const [x, y] of pairs) expect(together(b, x, y), `draw ${k + 1}: ${x} and ${y}`).toBe(false);
    }
    // Three children each kept from the others cannot go into two groups.
    await draw(page, 2);
    await expect(page.locator('#groupUnkept')).toHaveText('1 çift ayrı tutulamadı');
    await expect(page.locator('#groupPanel')).toBeVisible();
    const b = await board(page);
    expect(pairs.filter(([x, y]) => together(b, x, y))).toHaveLength(1);
    expect(Object.values(b).map((ids) => ids.length)).toEqual([3, 3]);
    await page.keyboard.press('Escape');

    await page.click('#waiting .balloon[data-id="st3"] .balloonImgWrap', { button: 'right' });
    for (let k = 0; k < 5; k++) {
      await draw(page, 2);
      await expect(page.locator('#groupPanel')).toBeHidden();
      expect(together(await board(page), 'st1', 'st2'), `draw ${k + 1}`).toBe(false);
    }
  });

  test('50 draws of random classes never put together a pair that can be kept apart', async ({ page }) => {
    await openLesson(page, { n: 2 });
    const failures = await page.evaluate(() => {
      // The cases come from a seeded source of their own, so that a failure can be replayed;
      // the draws use the page's random source.
      let seed = 20261218;
      const next = () => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed / 2147483648;
      };
      const pick = (lo, hi) => lo + Math.floor(next() * (hi - lo + 1));
      const found = [];
      for (let c = 0; c < 50; c++) {
        const size = pick(4, 40);
        const n = pick(2, 6);
        const count = Math.min(n, size);
        const ids = Array.from({ length: size }, (_, i) => 'c' + c + '-' + i);
        // A grouping that keeps them all apart exists: every pair is drawn across the groups of
        // a hidden one of the right sizes.
        const hidden = ids.map((_, i) => i % count);
        const pairs = [];
        for (let tries = 0; pairs.length < pick(1, Math.min(15, size)) && tries < 500; tries++) {
          const i = pick(0, size - 1);
          const j = pick(0, size - 1);
          if (hidden[i] !== hidden[j]) pairs.push([ids[i], ids[j]]);
        }
        const last = c % 2 ? shapeGroups(ids, n, [], null, Math.random).groups : null;
        const { groups: got, unkept } = shapeGroups(ids, n, pairs, last, Math.random);
        const sizes = got.map((g) => g.length);
        const broken = pairs.filter(([a, b]) => got.some((g) => g.includes(a) && g.includes(b)));
        const all = got.flat().sort().join();
        if (broken.length || unkept || got.length !== count || Math.max(...sizes) - Math.min(...sizes) > 1 ||
          all !== ids.slice().sort().join()) {
          found.push({ c, size, n, pairs: pairs.length, broken, unkept, sizes });
        }
      }
      return found;
    });
    expect(failures).toEqual([]);
  });
});

test.describe('fresh groups', () => {
  test('12 children in 6 groups: no pair of the last draw comes back, draw after draw', async ({ page }) => {
    await openLesson(page, { n: 12 });
    let last = null;
    for (let k = 0; k < 30; k++) {
      await draw(page, 6);
      const now = await board(page);
      expect(Object.values(now).map((ids) => ids.length)).toEqual([2, 2, 2, 2, 2, 2]);
      if (last) {
        const again = [...pairsOf(now)].filter((p) => pairsOf(last).has(p));
        expect(again, `draw ${k + 1}`).toEqual([]);
      }
      last = now;
    }
  });

  // Each row: the constant the random source is stuck at.
  for (const stuck of [0, 0.5, 0.9999]) {
    test(`with a random source stuck at ${stuck}, each draw keeps the pairs apart and differs from the last`, async ({ page }) => {
      const touch = await openLesson(page, { n: 9 });
      await makePairs(page, touch, [['st1', 'st2'], ['st4', 'st9']]);
      await page.evaluate((r) => { window.__random = r; }, stuck);
      let last = null;
      for (let k = 0; k < 6; k++) {
        await draw(page, k < 3 ? 3 : 4);
        const now = await board(page);
        expect(together(now, 'st1', 'st2') || together(now, 'st4', 'st9'), `draw ${k + 1}`).toBe(false);
        expect(groupingOf(now), `draw ${k + 1}`).not.toBe(last && groupingOf(last));
        last = now;
      }
    });
  }
});

test.describe('a child carried to another group', () => {
  // Each row: how the card is carried. down/move/up act at viewport points.
  const ways = [
    ['the mouse', (page) => ({
      down: async ([x, y]) => { await page.mouse.move(x, y); await page.mouse.down(); },
      move: ([x, y]) => page.mouse.move(x, y, { steps: 12 }),
      up: () => page.mouse.up(),
    })],
    ['a finger', (page, touch) => ({
      down: (at) => touch.down({ 1: at }),
      move: (at) => touch.slide(1, at, 12),
      up: () => touch.up([1]),
    })],
  ];
  for (const [how, make] of ways) {
    test(`by ${how} onto a group's item: the mark, the counts and the cheer follow; nothing launched, nobody absent`, async ({ page }) => {
      const touch = await openLesson(page, { n: 6 });
      const hand = make(page, touch);
      await draw(page, 3);
      const b = await board(page);
      const [stay, moved] = b['1'];
      // Kırmızı's other child is up: carrying this one away leaves the group complete.
      await page.evaluate((id) => __t.tap(id), stay);
      const home = await cardBox(page, moved);
      await hand.down(await cardPoint(page, moved));
      const target = await centre(page, '#groupLegend .groupItem[data-group="2"]');
      await hand.move(target);
      // On the way the card follows and the item shows it will take the child.
      const carried = await cardBox(page, moved);
      expect(Math.abs(carried[0] + carried[2] / 2 - target[0])).toBeLessThan(carried[2]);
      expect(await page.evaluate(() => [...document.querySelectorAll('#groupLegend .dropTarget')].map((i) => i.dataset.group))).toEqual(['2']);
      await hand.up();

      const after = await board(page);
      expect(after['1']).toEqual([stay]);
      expect(after['2']).toEqual([...b['2'], moved].sort());
      expect(await page.evaluate((id) => __t.card(id).querySelector('.groupMark').dataset.group, moved)).toBe('2');
      expect(await legend(page)).toEqual([['1', '1 / 1', true], ['2', '0 / 3', false], ['3', '0 / 2', false]]);
      await expect(page.locator('#groupCheer')).toHaveText('Kırmızı grup tamam! 🎉');
      expect(await cardBox(page, moved)).toEqual(home);
      expect(await page.evaluate(() => __t.flyingIds())).toEqual([stay]);
      expect(await page.evaluate(() => __t.absentIds())).toEqual([]);
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('mirvoGroups')).groups.map((g) => g.slice().sort()));
      expect(stored[1]).toEqual(after['2']);
      // A tap on the card still launches it.
      await touch.tap(...(await cardPoint(page, moved)));
      expect(await page.evaluate(() => __t.flyingIds())).toEqual([stay, moved]);
    });

    test(`by ${how}, let go elsewhere or back on its place: the card goes back and nothing changes`, async ({ page }) => {
      const touch = await openLesson(page, { n: 6 });
      const hand = make(page, touch);
      await draw(page, 2);
      const b = await board(page);
      const id = b['1'][0];
      const home = await cardBox(page, id);
      const start = await cardPoint(page, id);
      for (const end of [[640, 300], start]) {
        await hand.down(start);
        await hand.move([start[0] + 120, start[1] - 200]);
        await hand.move(end);
        await hand.up();
        expect(await cardBox(page, id)).toEqual(home);
        expect(await board(page)).toEqual(b);
        expect(await page.evaluate(() => __t.flyingIds())).toEqual([]);
        expect(await page.evaluate(() => __t.absentIds())).toEqual([]);
        expect(await page.evaluate(() => document.querySelectorAll('.carried, .dropTarget').length)).toBe(0);
      }
    });
  }
});

test('pairs come back with their class after a switch in Sınıflarım and after a reload; a deleted child takes theirs along', async ({ page }) => {
  const touch = await openLesson(page, { n: 5 });
  await makePairs(page, touch, [['st1', 'st2'], ['st3', 'st4']]);
  const waitIdle = () => page.waitForFunction(() => window.mirvoPageReady === true && classes.startedUp && classes.pending === 0);
  await page.click('#editBtn');
  await page.click('#classesBtn');
  await waitIdle();
  await page.click('#newClassBtn');
  await waitIdle();
  await page.fill('#studentName', 'Ada');
  await page.press('#studentName', 'Enter');
  await page.click('#startBtn');
  await page.click('#groupBtn');
  expect(await pairItems(page)).toEqual([]);
  await page.keyboard.press('Escape');

  await page.click('#editBtn');
  await page.click('#classesBtn');
  await waitIdle();
  await page.locator('.classItem', { hasText: '1-H' }).click();
  await waitIdle();
  await page.click('#startBtn');
  await page.click('#groupBtn');
  expect(await pairItems(page)).toEqual(['Öğrenci 1 ↔ Öğrenci 2✕', 'Öğrenci 3 ↔ Öğrenci 4✕']);
  await page.keyboard.press('Escape');

  await page.reload();
  await waitIdle();
  await page.click('#startBtn');
  await page.click('#groupBtn');
  expect(await pairItems(page)).toEqual(['Öğrenci 1 ↔ Öğrenci 2✕', 'Öğrenci 3 ↔ Öğrenci 4✕']);
  await page.keyboard.press('Escape');

  await page.click('#editBtn');
  await page.locator('#students .student').nth(2).locator('.del').click();
  await page.click('#startBtn');
  await page.click('#groupBtn');
  expect(await pairItems(page)).toEqual(['Öğrenci 1 ↔ Öğrenci 2✕']);
  expect(await page.evaluate(() => JSON.parse(localStorage.getItem('mirvoGroupRules'))['1-H'])).toEqual([['st1', 'st2']]);
});

// Each row: what ends the pairs of the class it replaces.
const enders = [
  ['"Listeyi temizle"', async (page) => { await page.click('#editBtn'); await page.click('#clearBtn'); }],
  ['an import', async (page) => {
    await page.click('#editBtn');
    await page.setInputFiles('#importFile', {
      name: 'b.sinif', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(makeClass(6, { className: '1-H' }))),
    });
    await page.waitForFunction(() => window.mirvoPageReady === true && classes.pending === 0 && state.students.length === 6);
  }],
];
for (const [what, end] of enders) {
  test(`${what} ends the pairs of the class it replaces`, async ({ page }) => {
    page.on('dialog', (d) => d.accept());
    const touch = await openLesson(page, { n: 5 });
    await makePairs(page, touch, [['st1', 'st2']]);
    await end(page);
    expect(await page.evaluate(() => localStorage.getItem('mirvoGroupRules'))).toBeNull();
    await page.reload();
    await page.click('#startBtn');
    await page.click('#groupBtn');
    expect(await pairItems(page)).toEqual([]);
  });
}
