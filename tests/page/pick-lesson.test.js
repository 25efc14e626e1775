// "Kim?" for the whole lesson: "+1" up to six picks at once, "Geri al", today's picks of the
// class, the round kept per class in local storage (across reloads, days, renames and class
// switches, bounded and proof against what it finds there), "🎯 Hangi grup?" in the groups'
// panel, the banner as one layer, the roll and sound of each, and the sizes on a board of
// 1920 × 1080. Time is Playwright's fake clock throughout.
'use strict';

const { test, expect } = require('@playwright/test');
const { failOnPageErrors } = require('./support/page');
const { makeClass } = require('./support/activity');
const { openLesson, banner, calmPicks, expectFair, seeded, RANDOM_SOURCES } = require('./support/pick');

test.describe.configure({ mode: 'parallel', timeout: 120000 });

failOnPageErrors();

const nameOf = (id) => 'Öğrenci ' + id.slice(2);

// The student cards of the banner: data-id (null while rolling) and the name shown.
const cards = (page) => page.evaluate(() => [...el('pickBanner').querySelectorAll('.pickCard')].map((c) => ({
  id: c.hasAttribute('data-id') ? c.dataset.id : null,
  name: c.querySelector('.pickName').textContent,
})));
const cardIds = async (page) => (await cards(page)).map((c) => c.id);

// Today's list as the banner shows it, one text per item.
const today = (page) => page.evaluate(() => [...document.querySelectorAll('#pickToday .pickTodayItem')].map((i) => i.textContent));

// The class's record of this board's rounds, or undefined.
const storedRound = (page, className = '1-H') => page.evaluate((c) => {
  const text = localStorage.getItem('mirvoPicks');
  return text === null ? undefined : JSON.parse(text)[c];
}, className);

async function reloadLesson(page) {
  await page.reload();
  await page.click('#startBtn');
  await expect(page.locator('#setup')).toHaveClass(/hidden/);
}

// A draw of groups through the panel, and a press of "🎯 Hangi grup?" there.
async function draw(page, n) {
  await page.click('#groupBtn');
  await page.click(`#groupPanel [data-groups="${n}"]`);
}
async function pickGroup(page) {
  await page.click('#groupBtn');
  await page.click('#groupPick');
}
const groupShown = (page) => page.evaluate(() => {
  const c = el('pickBanner').querySelector('.pickGroupCard');
  return c && !el('pickBanner').classList.contains('hidden') ? Number(c.dataset.group) : 0;
});
// The groups on the board: number -> ids, from the cards' marks.
const boardGroups = (page) => page.evaluate(() => groups.list.map((g) => g.slice()));

test.describe('+1', () => {
  for (const [what, random] of RANDOM_SOURCES) {
    test(`six distinct children with +1, each card with its data-id; then +1 is gone (random ${what})`, async ({ page }) => {
      await openLesson(page, { n: 9, calm: true });
      await page.evaluate((r) => { window.__random = r; }, random);
      await page.click('#pickBtn');
      for (let k = 1; k < 6; k++) {
        await expect(page.locator('#pickMore')).toBeVisible();
        await expect(page.locator('#pickMore')).toHaveText('+1');
        // A real click on the button: the banner stays open.
        await page.click('#pickMore');
        expect(await cardIds(page)).toHaveLength(k + 1);
      }
      const shown = await cards(page);
      const ids = shown.map((c) => c.id);
      expect(new Set(ids).size).toBe(6);
      for (const c of shown) expect(c.name).toBe(nameOf(c.id));
      await expect(page.locator('#pickMore')).toBeHidden();
      const b = await banner(page);
      expect(b.shown).toBe(true);
      expect(b.id, 'the banner names the last pick').toBe(ids[5]);
      expect(b.picked.sort()).toEqual(ids.map((id) => 'card:' + id).sort());
      expect(await today(page)).toEqual(ids.map(nameOf));
      // Called by name past the sixth, +1 adds nothing.
      await page.evaluate(() => pickMore());
      expect(await cardIds(page)).toEqual(ids);
      // The round goes on: the three not yet picked come next.
      await page.locator('#pickBanner .pickCard').first().click();
      expect((await banner(page)).shown).toBe(false);
      const rest = await calmPicks(page, 3);
      expect([...ids, ...rest].sort()).toEqual(Array.from({ length: 9 }, (_, k) => 'st' + (k + 1)).sort());
    });
  }

  test('+1 is hidden when nobody else is present; absent children never come', async ({ page }) => {
    await openLesson(page, { n: 6, calm: true });
    for (const id of ['st2', 'st5']) await page.click(`#waiting .balloon[data-id="${id}"] .balloonImgWrap`, { button: 'right' });
    await page.click('#pickBtn');
    for (let k = 0; k < 3; k++) await page.click('#pickMore');
    const ids = await cardIds(page);
    expect(ids.sort()).toEqual(['st1', 'st3', 'st4', 'st6']);
    await expect(page.locator('#pickMore')).toBeHidden();
    // A class of one: +1 never shows.
    await page.keyboard.press('Escape');
    for (const id of ['st1', 'st3', 'st4']) await page.click(`#waiting .balloon[data-id="${id}"] .balloonImgWrap`, { button: 'right' });
    await page.click('#pickBtn');
    expect(await cardIds(page)).toEqual(['st6']);
    await expect(page.locator('#pickMore')).toBeHidden();
  });

  test('a round that ends under +1 begins anew without those shown; the one left over comes next', async ({ page }) => {
    await openLesson(page, { n: 4, calm: true });
    await page.evaluate((r) => { window.__random = r; }, seeded(9, 200));
    const three = await calmPicks(page, 3);
    await page.click('#pickBtn');
    const [last] = await cardIds(page);
    expect([...three, last].sort()).toEqual(['st1', 'st2', 'st3', 'st4']);
    // The round is over: +1 begins a new one, never with a child on the banner.
    for (let k = 0; k < 3; k++) await page.click('#pickMore');
    const ids = await cardIds(page);
    expect(new Set(ids).size).toBe(4);
    await expect(page.locator('#pickMore')).toBeHidden();
    await page.keyboard.press('Escape');
    // The new round holds the three +1 picks; the first card's child has not had it yet.
    expect(await calmPicks(page, 1)).toEqual([last]);
  });

  test('the closing timer starts again at each +1 and at each Geri al', async ({ page }) => {
    await openLesson(page, { n: 6, calm: true });
    await page.click('#pickBtn');
    await page.clock.runFor(6000);
    await page.click('#pickMore');
    await page.clock.runFor(6000);
    expect((await banner(page)).shown, '12 s after the first pick, 6 s after +1').toBe(true);
    await page.click('#pickMore');
    await page.clock.runFor(7000);
    await page.click('#pickUndo');
    await page.clock.runFor(7800);
    expect((await banner(page)).shown, '7.8 s after Geri al').toBe(true);
    await page.clock.runFor(400);
    expect(await banner(page)).toEqual({ shown: false, id: null, name: expect.any(String), picked: [] });
  });

  test('+1 rolls with ticks on its own card and chimes; the cards shown stay, and the buttons wait for it', async ({ page }) => {
    await openLesson(page, { n: 8 });
    await page.click('#pickBtn');
    await page.clock.runFor(1200);
    const [first] = await cardIds(page);
    const notes = await page.evaluate(() => __audio.notes.length);
    await page.click('#pickMore');
    expect(await cardIds(page)).toEqual([first, null]);
    expect((await banner(page)).id, 'no data-id while rolling').toBeNull();
    await expect(page.locator('#pickMore')).toBeHidden();
    await expect(page.locator('#pickUndo')).toBeHidden();
    const names = new Set();
    for (let t = 0; t < 5; t++) {
      names.add((await cards(page))[1].name);
      await page.clock.runFor(100);
    }
    expect(names.size, 'the new card rolls through names').toBeGreaterThan(2);
    expect(names.has(nameOf(first)), 'never through the name shown').toBe(false);
    // Presses during the roll are ignored.
    await page.evaluate(() => { pickMore(); undoPick(); });
    await page.clock.runFor(700);
    const ids = await cardIds(page);
    expect(ids).toHaveLength(2);
    expect(ids[0]).toBe(first);
    expect(ids[1]).not.toBeNull();
    expect((await banner(page)).id).toBe(ids[1]);
    const since = await page.evaluate((k) => __audio.notes.slice(k), notes);
    expect(since.filter((x) => x.type === 'square').length, 'ticks').toBeGreaterThanOrEqual(5);
    expect(since.filter((x) => x.type === 'sine').length, 'the chime').toBeGreaterThanOrEqual(2);
    await expect(page.locator('#pickMore')).toBeVisible();
    await expect(page.locator('#pickUndo')).toBeVisible();
  });

  test('in calm mode +1 and a group settle at once, without ticks or motion', async ({ page }) => {
    await openLesson(page, { n: 8, calm: true });
    await draw(page, 2);
    await page.click('#pickBtn');
    await page.click('#pickMore');
    expect((await cardIds(page)).every((id) => id !== null)).toBe(true);
    expect(await cardIds(page)).toHaveLength(2);
    await pickGroup(page);
    expect(await groupShown(page)).toBeGreaterThan(0);
    const got = await page.evaluate(() => ({
      ticks: __audio.notes.filter((x) => x.type === 'square').length,
      animations: el('pickBanner').getAnimations({ subtree: true }).length,
      settled: el('pickBanner').classList.contains('settled'),
    }));
    expect(got).toEqual({ ticks: 0, animations: 0, settled: true });
  });
});

test.describe('Geri al', () => {
  test('Geri al takes back the last pick as if never made: the child can come again at once', async ({ page }) => {
    await openLesson(page, { n: 3, calm: true });
    // Stuck at 0, the draw takes the first left in roster order.
    await page.evaluate(() => { window.__random = 0; });
    await page.click('#pickBtn');
    await page.click('#pickMore');
    expect(await cardIds(page)).toEqual(['st1', 'st2']);
    expect(await today(page)).toEqual(['Öğrenci 1', 'Öğrenci 2']);
    await expect(page.locator('#pickUndo')).toHaveText('Geri al');
    await page.click('#pickUndo');
    expect(await cardIds(page)).toEqual(['st1']);
    expect(await today(page)).toEqual(['Öğrenci 1']);
    expect((await banner(page)).picked).toEqual(['card:st1']);
    expect(await storedRound(page)).toMatchObject({ round: ['st1'], last: 'st1', today: [{ id: 'st1' }] });
    await expect(page.locator('#pickMore')).toBeVisible();
    // Back in the round, st2 is the very next pick.
    await page.click('#pickMore');
    expect(await cardIds(page)).toEqual(['st1', 'st2']);
    // Taken back down to the only card: the banner closes, and st1 may come first again.
    await page.click('#pickUndo');
    await page.click('#pickUndo');
    expect((await banner(page)).shown).toBe(false);
    expect(await storedRound(page)).toMatchObject({ round: [], last: null, today: [] });
    await page.click('#pickBtn');
    expect(await cardIds(page)).toEqual(['st1']);
    // And it lasts: after a reload the round holds st1 alone.
    await reloadLesson(page);
    await page.evaluate(() => { window.__random = 0; });
    expect(await calmPicks(page, 2)).toEqual(['st2', 'st3']);
  });

  test('🎯 while several are shown: the last passes, back into the round and off today\'s list', async ({ page }) => {
    await openLesson(page, { n: 6, calm: true });
    await page.evaluate((r) => { window.__random = r; }, seeded(4, 200));
    await page.click('#pickBtn');
    await page.click('#pickMore');
    await page.click('#pickMore');
    const [a, b, c] = await cardIds(page);
    await page.keyboard.press('Space');
    const now = await cardIds(page);
    expect(now).toHaveLength(1);
    expect([a, b, c]).not.toContain(now[0]);
    expect(await today(page)).toEqual([a, b, now[0]].map(nameOf));
    await page.keyboard.press('Escape');
    // Three picks of six stand: the passer is among the three left.
    const rest = await calmPicks(page, 3);
    expect(rest).toContain(c);
    expect([a, b, now[0], ...rest].sort()).toEqual(['st1', 'st2', 'st3', 'st4', 'st5', 'st6']);
  });
});

test.describe("today's picks", () => {
  test("today's list across a reload and on the next day, with a fixed clock; \"×2\" after a new round", async ({ page }) => {
    await openLesson(page, { n: 3, calm: true, time: new Date(2025, 2, 10, 9, 0) });
    // Nothing picked yet: no list.
    await page.click('#pickBtn');
    const first = (await banner(page)).id;
    expect(await today(page)).toEqual([nameOf(first)]);
    await page.keyboard.press('Escape');
    const second = (await calmPicks(page, 1))[0];
    await reloadLesson(page);
    expect(await page.evaluate(() => new Date().getDate())).toBe(10);
    await page.click('#pickBtn');
    const third = (await banner(page)).id;
    expect(await today(page)).toEqual([first, second, third].map(nameOf));
    await expect(page.locator('#pickToday')).toBeVisible();
    // The round is over: the next pick is someone's second of the day.
    await page.keyboard.press('Escape');
    await page.click('#pickBtn');
    const fourth = (await banner(page)).id;
    expect(fourth).not.toBe(third);
    expect(await today(page)).toEqual([...[first, second, third].map(nameOf), nameOf(fourth) + ' ×2']);
    expect(await page.locator('#pickToday .pickTodayItem').last().locator('.pickTodayCount').textContent()).toBe('×2');
    await page.keyboard.press('Escape');

    // The board left on overnight: the first pick of the next day begins a new list; the round
    // goes on.
    await page.clock.setSystemTime(new Date(2025, 2, 11, 8, 0));
    await page.click('#pickBtn');
    const fifth = (await banner(page)).id;
    expect(await today(page)).toEqual([nameOf(fifth)]);
    expect([fourth, fifth]).not.toContain(undefined);
    expect(fifth).not.toBe(fourth);
    await page.keyboard.press('Escape');
    // A restart on the day after that: the list is empty again, and the one left of the round
    // comes.
    await page.clock.setSystemTime(new Date(2025, 2, 12, 8, 0));
    await reloadLesson(page);
    await page.click('#pickBtn');
    const sixth = (await banner(page)).id;
    expect([fourth, fifth, sixth].sort()).toEqual(['st1', 'st2', 'st3']);
    expect(await today(page)).toEqual([nameOf(sixth)]);
    expect(await storedRound(page)).toMatchObject({ day: '2025-03-12', today: [{ id: sixth }] });
  });

  test("names as text; a child deleted from the class leaves the round and today's list", async ({ page }) => {
    const cls = makeClass(4);
    cls.students[2].name = '<img src=x onerror="window.__hit=1">Can';
    await openLesson(page, { cls, calm: true });
    await page.evaluate(() => { window.__random = 0; });
    // st1, then st2, then st3 (stuck at 0).
    const picks = await calmPicks(page, 3);
    expect(picks).toEqual(['st1', 'st2', 'st3']);
    await page.click('#pickBtn');
    expect(await today(page)).toEqual(['Öğrenci 1', 'Öğrenci 2', cls.students[2].name, 'Öğrenci 4']);
    expect(await page.evaluate(() => [window.__hit || 0, document.querySelectorAll('#pickToday img').length])).toEqual([0, 0]);
    await page.keyboard.press('Escape');
    // st2 leaves the class.
    await page.click('#editBtn');
    await page.locator('#students .student').nth(1).locator('.del').click();
    await page.click('#startBtn');
    const stored = await storedRound(page);
    expect(stored.round.sort()).toEqual(['st1', 'st3', 'st4']);
    expect(stored.today.map((e) => e.id)).toEqual(['st1', 'st3', 'st4']);
    // The round of the three left is over: a new one, without st4 first.
    await page.click('#pickBtn');
    expect(await cardIds(page)).toEqual(['st1']);
    expect(await today(page)).toEqual(['Öğrenci 1', cls.students[2].name, 'Öğrenci 4', 'Öğrenci 1 ×2']);
  });
});

test.describe('the round in local storage', () => {
  test('kept per class under its name: it follows a rename, and another class keeps its own', async ({ page }) => {
    await openLesson(page, { n: 4, calm: true });
    await page.evaluate(() => localStorage.setItem('mirvoPicks', JSON.stringify({
      '2-A': { round: ['x1'], last: 'x1', groups: [], lastGroup: 0, day: '2025-01-01', today: [], used: 1000000 },
    })));
    await page.evaluate((r) => { window.__random = r; }, seeded(3, 100));
    const before = await calmPicks(page, 2);
    await page.click('#editBtn');
    await page.fill('#className', '4-B');
    await page.click('#startBtn');
    const all = await page.evaluate(() => JSON.parse(localStorage.getItem('mirvoPicks')));
    expect(Object.keys(all).sort()).toEqual(['2-A', '4-B']);
    expect(all['2-A'].round).toEqual(['x1']);
    expect(all['4-B'].round.sort()).toEqual([...before].sort());
    await reloadLesson(page);
    const after = await calmPicks(page, 2);
    expect([...before, ...after].sort()).toEqual(['st1', 'st2', 'st3', 'st4']);
  });

  test('a class from the shelf has its own round, and the first one\'s goes on when it comes back', async ({ page }) => {
    const other = { className: '2-B', students: [1, 2, 3].map((k) => ({ id: 'b' + k, name: 'İkinci ' + k, photo: '', balloon: 'balon1' })) };
    const file = JSON.stringify({ app: 'Mirvo', version: 1, exportedAt: '2026-01-05T08:30:00.000Z', ...other }, null, 2);
    await openLesson(page, { n: 4, calm: true, desktop: true, shelf: { k1: file } });
    await page.evaluate((r) => { window.__random = r; }, seeded(5, 100));
    const first = await calmPicks(page, 2);
    await page.click('#pickBtn');
    const third = (await banner(page)).id;
    // The class is switched from the setup panel, as a teacher does.
    await page.click('#editBtn');
    await page.evaluate(() => switchClass('k1'));
    expect(await page.evaluate(() => state.className)).toBe('2-B');
    await page.click('#startBtn');
    const theirs = await calmPicks(page, 3);
    expect(theirs.sort()).toEqual(['b1', 'b2', 'b3']);
    const back = await page.evaluate(() => Object.keys(__fakeHost.shelf).find((k) => __fakeHost.shelf[k].includes('"1-H"')));
    await page.click('#editBtn');
    await page.evaluate((k) => switchClass(k), back);
    expect(await page.evaluate(() => state.className)).toBe('1-H');
    await page.click('#startBtn');
    const last = await calmPicks(page, 1);
    expect([...first, third, ...last].sort()).toEqual(['st1', 'st2', 'st3', 'st4']);
  });

  test('bounded: the classes used last, none unused for long, one day of picks', async ({ page }) => {
    await openLesson(page, { n: 3, calm: true, time: new Date(2025, 2, 10, 9, 0) });
    const startedAt = await page.evaluate(() => Date.now());
    await page.evaluate((now) => {
      const all = {};
      for (let k = 0; k < 45; k++) all['S' + k] = { round: ['x'], last: null, groups: [], lastGroup: 0, day: '2025-03-01', today: [], used: now - (k + 1) * 60000 };
      all.S0.today = [{ id: 'x', at: now - 9 * 86400000 }];
      all.S1.day = '2025-03-10';
      all.S1.today = [{ id: 'x', at: now - 1000 }];
      all.Eski = { round: ['x'], last: null, groups: [], lastGroup: 0, day: '2023-01-01', today: [], used: now - 500 * 86400000 };
      const old = [];
      for (let k = 0; k < 300; k++) old.push({ id: 'st1', at: now - 86400000 });
      all['1-H'] = { round: [], last: null, groups: [], lastGroup: 0, day: '2025-03-09', today: old, used: now - 1000 };
      localStorage.setItem('mirvoPicks', JSON.stringify(all));
    }, startedAt);
    await reloadLesson(page);
    await calmPicks(page, 1);
    const all = await page.evaluate(() => JSON.parse(localStorage.getItem('mirvoPicks')));
    const names = Object.keys(all);
    expect(names).toHaveLength(40);
    expect(names).toContain('1-H');
    expect(names).not.toContain('Eski');
    // The classes used last stay, the least recent go.
    expect(names).toContain('S0');
    expect(names).not.toContain('S44');
    expect(all['1-H'].today).toHaveLength(1);
    expect(all['1-H'].day).toBe('2025-03-10');
    // Another class keeps its round, and its picks only when they are today's.
    expect(all.S0).toMatchObject({ round: ['x'], today: [] });
    expect(all.S1.today).toEqual([{ id: 'x', at: startedAt - 1000 }]);
    // Many picks in one day are kept up to a bound, the newest.
    await page.evaluate(() => {
      for (let k = 0; k < 260; k++) {
        el('pickBtn').click();
        el('pickBanner').querySelector('.pickCard').click();
      }
    });
    const kept = await storedRound(page);
    expect(kept.today.length).toBe(200);
    expect(await page.evaluate(() => localStorage.getItem('mirvoPicks').length)).toBeLessThan(20000);
  });

  // Each row: what local storage holds under the rounds' key at the start, the students the
  // first pick may come from, and those of the round it keeps.
  const hostile = [
    { what: 'text that is no JSON', value: '{"1-H": ', from: ['st1', 'st2', 'st3', 'st4'] },
    { what: 'a list', value: '[1, 2]', from: ['st1', 'st2', 'st3', 'st4'] },
    { what: 'a number for the class', value: '{"1-H": 5}', from: ['st1', 'st2', 'st3', 'st4'] },
    { what: 'wrong types everywhere', value: '{"1-H": {"round": "st1", "last": 7, "groups": ["x", 99], "lastGroup": "a", "day": 3, "today": [null, 5, {"id": 3}]}}', from: ['st1', 'st2', 'st3', 'st4'] },
    { what: 'children no longer on the roster', value: '{"1-H": {"round": ["st1", "ghost"], "last": "ghost", "today": [], "used": 1}}', from: ['st2', 'st3', 'st4'], kept: ['st1'] },
    { what: 'a class named __proto__', value: '{"__proto__": {"round": ["st1"]}, "constructor": 1}', from: ['st1', 'st2', 'st3', 'st4'] },
  ];
  for (const row of hostile) {
    test(`what the store holds cannot break a pick: ${row.what}`, async ({ page }) => {
      await openLesson(page, { n: 4, calm: true });
      await page.evaluate((v) => localStorage.setItem('mirvoPicks', v), row.value);
      await reloadLesson(page);
      await page.click('#pickBtn');
      const [id] = await cardIds(page);
      expect(row.from).toContain(id);
      expect(await today(page)).toEqual([nameOf(id)]);
      const stored = await storedRound(page);
      expect(stored.round).toEqual([...(row.kept || []), id]);
      expect(stored.last).toBe(id);
    });
  }

  test('storage refused: picks still work, the round lasting for the page only', async ({ page }) => {
    await openLesson(page, { n: 4, calm: true });
    await page.evaluate(() => {
      Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    });
    const picks = await calmPicks(page, 8);
    expectFair(picks, ['st1', 'st2', 'st3', 'st4'], 'without storage');
    await page.click('#pickBtn');
    await page.click('#pickMore');
    await page.click('#pickUndo');
    expect(await cardIds(page)).toHaveLength(1);
  });
});

test.describe('Hangi grup?', () => {
  test('offered in the groups\' panel only while groups are drawn', async ({ page }) => {
    await openLesson(page, { n: 6, calm: true });
    await page.click('#groupBtn');
    await expect(page.locator('#groupPick')).toBeHidden();
    await page.click('#groupPanel [data-groups="2"]');
    await page.click('#groupBtn');
    await expect(page.locator('#groupPick')).toBeVisible();
    await expect(page.locator('#groupPick')).toHaveText('🎯 Hangi grup?');
    const box = await page.locator('#groupPick').boundingBox();
    expect(box.height).toBeGreaterThanOrEqual(48);
    await page.click('#groupClear');
    await page.click('#groupBtn');
    await expect(page.locator('#groupPick')).toBeHidden();
  });

  for (const [what, random] of RANDOM_SOURCES) {
    test(`every group once before any comes again, across a reload (random ${what})`, async ({ page }) => {
      await openLesson(page, { n: 10, calm: true });
      await draw(page, 4);
      await page.evaluate((r) => { window.__random = r; }, random);
      const got = [];
      for (let k = 0; k < 10; k++) {
        await pickGroup(page);
        got.push(await groupShown(page));
        await page.locator('#pickBanner .pickGroupCard').click();
        expect(await groupShown(page), 'a tap on the card closes it').toBe(0);
      }
      await reloadLesson(page);
      await page.evaluate((r) => { window.__random = r; }, Array.isArray(random) ? random.slice(50) : random);
      for (let k = 0; k < 6; k++) {
        await pickGroup(page);
        got.push(await groupShown(page));
        await page.keyboard.press('Escape');
      }
      expectFair(got, [1, 2, 3, 4], 'groups');
      // A new draw begins a new round of groups.
      await draw(page, 3);
      expect(await storedRound(page)).toMatchObject({ groups: [], lastGroup: 0 });
      const fresh = [];
      for (let k = 0; k < 3; k++) {
        await pickGroup(page);
        fresh.push(await groupShown(page));
        await page.keyboard.press('Escape');
      }
      expect(fresh.sort()).toEqual([1, 2, 3]);
    });
  }

  test('the card: the group\'s colour and symbol as in the legend, and the names of its present children', async ({ page }) => {
    await openLesson(page, { n: 9, calm: true });
    await draw(page, 3);
    const list = await boardGroups(page);
    // One child of the first group is absent; a group with nobody present never comes.
    await page.click(`#waiting .balloon[data-id="${list[0][1]}"] .balloonImgWrap`, { button: 'right' });
    for (const id of list[2]) await page.click(`#waiting .balloon[data-id="${id}"] .balloonImgWrap`, { button: 'right' });
    await page.click('#pickBtn');
    const student = (await banner(page)).id;
    await page.evaluate(() => { window.__random = 0; });
    await pickGroup(page);
    const card = await page.evaluate(() => {
      const b = el('pickBanner');
      const c = b.querySelectorAll('.pickGroupCard');
      const g = c[0];
      const mark = g.querySelector('.groupMark');
      const legendMark = document.querySelector(`#groupLegend .groupItem[data-group="${g.dataset.group}"] .groupMark`);
      const cs = getComputedStyle(g);
      return {
        count: c.length,
        group: g.dataset.group,
        symbol: mark.textContent,
        markColour: getComputedStyle(mark).backgroundColor,
        legendColour: getComputedStyle(legendMark).backgroundColor,
        ringHasColour: cs.boxShadow.includes(getComputedStyle(legendMark).backgroundColor),
        name: g.querySelector('.pickGroupName').textContent,
        members: [...g.querySelectorAll('.pickGroupMember')].map((m) => m.textContent),
        studentCards: [...b.querySelectorAll('.pickCard')].filter((x) => x.getClientRects().length > 0).length,
        dataId: b.hasAttribute('data-id'),
      };
    });
    expect(card).toEqual({
      count: 1, group: '1', symbol: '●', markColour: card.legendColour, legendColour: expect.any(String), ringHasColour: true,
      name: 'Kırmızı', members: list[0].filter((_, k) => k !== 1).map(nameOf), studentCards: 0, dataId: false,
    });
    await expect(page.locator('#pickMore')).toBeHidden();
    await expect(page.locator('#pickToday')).toBeHidden();
    // The student picked before keeps the turn: today's list still has it.
    expect((await storedRound(page)).today.map((e) => e.id)).toEqual([student]);
    // Only groups 1 and 2 have anyone present.
    await page.evaluate(() => { window.__random = null; });
    const seen = [];
    for (let k = 0; k < 6; k++) {
      await page.keyboard.press('Escape');
      await pickGroup(page);
      seen.push(await groupShown(page));
    }
    expect(new Set(seen)).toEqual(new Set([1, 2]));
    // The card shown follows the absences: a member marked absent leaves it, and comes back.
    const shown = await groupShown(page);
    const member = list[shown - 1][0];
    const names = () => page.locator('#pickBanner .pickGroupMember').allTextContents();
    await page.click(`#waiting .balloon[data-id="${member}"] .balloonImgWrap`, { button: 'right' });
    expect(await names()).not.toContain(nameOf(member));
    await page.click(`#waiting .balloon[data-id="${member}"] .balloonImgWrap`, { button: 'right' });
    expect(await names()).toContain(nameOf(member));
  });

  test('a group pick rolls through the groups with ticks and chimes; Geri al and 🎯 Hangi grup? while it shows', async ({ page }) => {
    await openLesson(page, { n: 12 });
    await draw(page, 4);
    await page.click('#pickBtn');
    await page.clock.runFor(1200);
    const notes = await page.evaluate(() => __audio.notes.length);
    await pickGroup(page);
    const seen = new Set();
    for (let t = 0; t < 8; t++) {
      expect(await page.evaluate(() => el('pickBanner').classList.contains('rolling'))).toBe(true);
      seen.add(await page.evaluate(() => el('pickBanner').querySelector('.pickGroupCard').dataset.group));
      await page.clock.runFor(100);
    }
    expect(seen.size, 'the card rolls through the groups').toBeGreaterThan(1);
    await page.clock.runFor(500);
    const first = await groupShown(page);
    expect(await page.evaluate(() => el('pickBanner').classList.contains('settled'))).toBe(true);
    const since = await page.evaluate((k) => __audio.notes.slice(k), notes);
    expect(since.filter((x) => x.type === 'square').length, 'ticks').toBeGreaterThanOrEqual(5);
    expect(since.filter((x) => x.type === 'sine').length, 'the chime').toBeGreaterThanOrEqual(2);
    // Pressed again while a group shows: it passes, another comes.
    await pickGroup(page);
    await page.clock.runFor(1300);
    const second = await groupShown(page);
    expect(second).not.toBe(first);
    expect((await storedRound(page)).groups).toEqual([second]);
    // Geri al takes the group back and closes the banner.
    await page.click('#pickUndo');
    expect(await groupShown(page)).toBe(0);
    expect((await banner(page)).shown).toBe(false);
    expect(await storedRound(page)).toMatchObject({ groups: [], lastGroup: first });
  });
});

test.describe('one layer', () => {
  test('Escape closes it with several cards; a tap beside it leaves it; its buttons never close it; a card does', async ({ page }) => {
    await openLesson(page, { n: 8, calm: true });
    const three = async () => {
      await page.click('#pickBtn');
      await page.click('#pickMore');
      await page.click('#pickMore');
      expect(await cardIds(page)).toHaveLength(3);
    };
    await three();
    await page.keyboard.press('Escape');
    expect(await banner(page)).toEqual({ shown: false, id: null, name: expect.any(String), picked: [] });
    expect(await page.locator('#pickBanner .pickCard').count(), 'the extra cards are gone').toBe(1);
    await three();
    // The sky beside the cards, and today's list, take no tap of the banner's.
    const list = await page.locator('#pickToday').boundingBox();
    await page.mouse.click(list.x + list.width / 2, list.y + list.height / 2);
    await page.mouse.click(1200, 140);
    expect(await cardIds(page)).toHaveLength(3);
    await page.click('#pickUndo');
    expect(await cardIds(page)).toHaveLength(2);
    // A tap on the second card closes the banner; both picks keep their turn.
    const ids = await cardIds(page);
    await page.locator('#pickBanner .pickCard').nth(1).click();
    expect((await banner(page)).shown).toBe(false);
    expect((await storedRound(page)).today.map((e) => e.id).slice(-2)).toEqual(ids);
    // The setup panel closes it too.
    await three();
    await page.click('#editBtn');
    expect((await banner(page)).shown).toBe(false);
  });

  test('on a touch screen, fingers on +1 and Geri al work the banner and leave it open', async ({ browser }) => {
    const context = await browser.newContext({ hasTouch: true });
    const page = await context.newPage();
    await openLesson(page, { n: 6, calm: true });
    await page.tap('#pickBtn');
    await page.tap('#pickMore');
    await page.tap('#pickMore');
    expect(await cardIds(page)).toHaveLength(3);
    await page.tap('#pickUndo');
    expect(await cardIds(page)).toHaveLength(2);
    await page.locator('#pickBanner .pickCard').first().tap();
    expect((await banner(page)).shown).toBe(false);
    await context.close();
  });
});

test.describe('sizes on the board', () => {
  // Each row: a window size and the smallest name allowed with up to three cards and with more.
  const boards = [
    { w: 1920, h: 1080, few: 46, many: 32 },
    { w: 1280, h: 800, few: 32, many: 28 },
  ];
  for (const board of boards) {
    test(`at ${board.w} × ${board.h}: names readable and whole from one card to six, nothing overlapping`, async ({ page }) => {
      await page.setViewportSize({ width: board.w, height: board.h });
      await openLesson(page, { n: 30, calm: true });
      await page.evaluate((r) => { window.__random = r; }, seeded(12, 400));
      // A day's picks before, so that today's list is long.
      await calmPicks(page, 20);
      await page.click('#pickBtn');
      for (let count = 1; count <= 6; count++) {
        if (count > 1) await page.click('#pickMore');
        const look = await page.evaluate(() => {
          const r = (node) => { const b = node.getBoundingClientRect(); return { l: b.left, t: b.top, r: b.right, b: b.bottom }; };
          return {
            names: [...document.querySelectorAll('#pickBanner .pickName')].map((n) => ({
              font: parseFloat(getComputedStyle(n).fontSize), height: n.getBoundingClientRect().height, whole: n.scrollWidth <= n.clientWidth,
            })),
            cards: [...document.querySelectorAll('#pickBanner .pickCard')].map(r),
            buttons: [...document.querySelectorAll('#pickBanner .pickAction')].filter((b) => b.getClientRects().length > 0)
              .map((b) => ({ ...r(b), font: parseFloat(getComputedStyle(b).fontSize) })),
            today: r(document.querySelector('.pickTodayBox')),
            todayFont: parseFloat(getComputedStyle(document.querySelector('#pickToday .pickTodayItem')).fontSize),
            todayItems: document.querySelectorAll('#pickToday .pickTodayItem').length,
            toolbar: [...document.querySelectorAll('.toolbar button')].map(r),
            waitingCards: [...document.querySelectorAll('#waiting .balloon')].map(r),
            view: { w: innerWidth, h: innerHeight },
          };
        });
        const what = `${count} card(s)`;
        const least = count <= 3 ? board.few : board.many;
        expect(look.names).toHaveLength(count);
        for (const n of look.names) {
          expect(n.font, what).toBeGreaterThanOrEqual(least);
          expect(n.height, what).toBeGreaterThanOrEqual(least);
          expect(n.whole, `${what}: an ordinary name is not cut`).toBe(true);
        }
        const overlap = (a, b) => a.l < b.r - 0.5 && b.l < a.r - 0.5 && a.t < b.b - 0.5 && b.t < a.b - 0.5;
        const inside = (a) => a.l >= 0 && a.t >= 0 && a.r <= look.view.w && a.b <= look.view.h;
        const parts = [...look.cards.map((c, k) => ['card ' + k, c]), ...look.buttons.map((b, k) => ['button ' + k, b]), ['today', look.today]];
        for (let i = 0; i < parts.length; i++) {
          expect(inside(parts[i][1]), `${what}: ${parts[i][0]} on the screen`).toBe(true);
          for (let j = i + 1; j < parts.length; j++) expect(overlap(parts[i][1], parts[j][1]), `${what}: ${parts[i][0]} and ${parts[j][0]}`).toBe(false);
          for (const t of look.toolbar) expect(overlap(parts[i][1], t), `${what}: ${parts[i][0]} and the toolbar`).toBe(false);
        }
        // The cards and their buttons leave the waiting cards free.
        for (const [name, part] of parts.filter(([n]) => n !== 'today')) {
          for (const c of look.waitingCards) expect(overlap(part, c), `${what}: ${name} over a waiting card`).toBe(false);
        }
        for (const b of look.buttons) {
          expect(b.b - b.t, `${what}: a button for a finger`).toBeGreaterThanOrEqual(52);
          expect(b.font).toBeGreaterThanOrEqual(24);
        }
        expect(look.todayFont).toBeGreaterThanOrEqual(20);
        expect(look.todayItems).toBe(20 + count);
      }
      // The newest of today's picks are in view, whole.
      const newest = await page.evaluate(() => {
        const list = el('pickToday').getBoundingClientRect();
        const item = document.querySelector('#pickToday .pickTodayItem:last-child').getBoundingClientRect();
        return item.top >= list.top - 0.5 && item.bottom <= list.bottom + 0.5;
      });
      expect(newest).toBe(true);
    });
  }

  test('at 1920 × 1080 a group card of a large group is readable and fits', async ({ page }) => {
    await page.setViewportSize({ width: 1920, height: 1080 });
    await openLesson(page, { n: 30, calm: true });
    await draw(page, 2);
    await pickGroup(page);
    const look = await page.evaluate(() => {
      const g = document.querySelector('.pickGroupCard');
      const b = g.getBoundingClientRect();
      return {
        name: parseFloat(getComputedStyle(g.querySelector('.pickGroupName')).fontSize),
        members: [...g.querySelectorAll('.pickGroupMember')].map((m) => ({ font: parseFloat(getComputedStyle(m).fontSize), whole: m.scrollWidth <= m.clientWidth })),
        box: { l: b.left, t: b.top, r: b.right, b: b.bottom },
        waitingTop: Math.min(...[...document.querySelectorAll('#waiting .balloon')].map((c) => c.getBoundingClientRect().top)),
      };
    });
    expect(look.members).toHaveLength(15);
    expect(look.name).toBeGreaterThanOrEqual(46);
    for (const m of look.members) {
      expect(m.font).toBeGreaterThanOrEqual(32);
      expect(m.whole).toBe(true);
    }
    expect(look.box.l).toBeGreaterThanOrEqual(0);
    expect(look.box.r).toBeLessThanOrEqual(1920);
    expect(look.box.b).toBeLessThanOrEqual(look.waitingTop);
  });
});
