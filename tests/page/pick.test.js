// "Kim?": the toolbar's fair picker. The pick bag (nobody twice before everyone present once,
// nobody twice in a row, absent students never), the banner and its roll, the glow on the
// picked balloon, passing, closing, the keys, the sounds, and the round that lasts across a
// reload (tests/page/pick-lesson.test.js has the rest of the lesson: +1, Geri al, today's picks
// and a group's turn).
'use strict';

const { test, expect } = require('@playwright/test');
const { failOnPageErrors } = require('./support/page');
const { makeClass, PNG_DOT } = require('./support/activity');
const { openLesson, banner, calmPicks, expectFair, seeded, RANDOM_SOURCES } = require('./support/pick');

test.describe.configure({ mode: 'parallel', timeout: 120000 });

failOnPageErrors();

// A press of the button with a real click, then the roll run to its end; returns the pick.
async function pickOne(page) {
  await page.click('#pickBtn');
  await page.clock.runFor(1200);
  const b = await banner(page);
  expect(b.shown).toBe(true);
  expect(b.id).not.toBeNull();
  return b.id;
}

// Holds the mouse on a waiting card until its absence has changed (the long press of the
// activity screen, on the fake clock).
async function longPress(page, id) {
  const box = await page.locator(`#waiting .balloon[data-id="${id}"] .balloonImgWrap`).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.clock.runFor(700);
  await page.mouse.up();
}

test.describe('the button and the banner', () => {
  test('a round 🎯 button after the edit button; the banner lies over the sky and under the toolbar', async ({ page }) => {
    await openLesson(page, { n: 6, calm: true });
    const button = await page.evaluate(() => {
      const b = el('pickBtn');
      return {
        group: [...b.parentElement.children].map((x) => x.id),
        firstGroup: b.parentElement === document.querySelector('.toolbar .group'),
        tag: b.tagName, type: b.type, cls: b.className, title: b.title, text: b.textContent,
      };
    });
    expect(button).toEqual({
      group: ['editBtn', 'pickBtn', 'timerBtn', 'groupBtn'], firstGroup: true, tag: 'BUTTON', type: 'button', cls: 'round',
      title: 'Kim? Rastgele bir öğrenci seç', text: '🎯',
    });
    expect((await banner(page)).shown).toBe(false);

    // Two balloons fly; one is moved under the middle of where the banner will be.
    await page.evaluate(() => { __t.tap('st1'); __t.tap('st2'); });
    await page.click('#pickBtn');
    const card = await page.locator('#pickBanner .pickCard').boundingBox();
    const mid = { x: card.x + card.width / 2, y: card.y + card.height / 2 };
    await page.evaluate(({ x, y }) => __t.place('st1', x - 52, y - 70), mid);
    const look = await page.evaluate(({ x, y }) => {
      const z = (id) => Number(getComputedStyle(el(id)).zIndex);
      const hit = document.elementFromPoint(x, y);
      return {
        parent: el('pickBanner').parentElement.id,
        z: z('pickBanner'),
        above: [z('waiting'), z('upCounter'), z('celebration'), Number(getComputedStyle(__t.flyingEl('st1')).zIndex)],
        toolbar: Number(getComputedStyle(document.querySelector('.toolbar')).zIndex),
        hitBanner: el('pickBanner').contains(hit),
      };
    }, mid);
    expect(look.parent).toBe('sky');
    expect(look.z).toBeGreaterThan(20);
    expect(look.z).toBeLessThan(50);
    for (const other of look.above) expect(look.z).toBeGreaterThan(other);
    expect(look.toolbar).toBeGreaterThan(look.z);
    expect(look.hitBanner, 'the banner covers a balloon beneath it').toBe(true);

    // The toolbar works while the banner shows: the bring-back button brings both back.
    await page.click('#resetBtn');
    expect(await page.evaluate(() => __t.flyingIds())).toEqual([]);
    // The counter is covered where the two meet, whichever is laid out where.
    const counterUnder = await page.evaluate(() => {
      const c = el('upCounter');
      const saved = c.style.cssText;
      const box = el('pickBanner').querySelector('.pickCard').getBoundingClientRect();
      c.style.top = (box.top + box.height / 2 - 26) + 'px';
      const r = c.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      c.style.cssText = saved;
      return el('pickBanner').contains(hit);
    });
    expect(counterUnder).toBe(true);
  });

  // Each row: a student's record, what the banner's avatar must hold, and whether the name
  // is an ordinary one that must stay on one line at 1280 × 800.
  const students = [
    { what: 'a name with Turkish letters', s: { name: 'Ayşe Nur Çağlayan' }, avatar: 'emoji', oneLine: true },
    { what: 'a photo', s: { name: 'Öykü Şimşek', photo: PNG_DOT }, avatar: 'photo', oneLine: true },
    { what: 'a name that looks like markup', s: { name: '<img src=x onerror="window.__hit=1"><b>Ali</b>' }, avatar: 'emoji', oneLine: false },
    { what: 'a photo that is no picture', s: { name: 'Mehmet', photo: 'javascript:alert(1)' }, avatar: 'emoji', oneLine: true },
  ];
  test('the pick shows the photo or the basket avatar and the name as text, large and on one line', async ({ page }) => {
    const cls = makeClass(students.length);
    students.forEach((row, k) => Object.assign(cls.students[k], row.s));
    await openLesson(page, { cls, calm: true });
    for (const [k, row] of students.entries()) {
      const got = await page.evaluate((id) => {
        // The bag gives whoever it gives; the others are marked absent for this pick.
        for (const s of state.students) if (s.id !== id) moments.absent.add(s.id);
        refreshMoments();
        el('pickBtn').click();
        const b = el('pickBanner');
        const name = b.querySelector('.pickName');
        const avatar = b.querySelector('.pickAvatar');
        const img = avatar.querySelector('img');
        const cs = getComputedStyle(name);
        const out = {
          id: b.dataset.id,
          name: name.textContent,
          nameElements: name.children.length,
          fontSize: parseFloat(cs.fontSize),
          lines: Math.round(name.getBoundingClientRect().height / parseFloat(cs.lineHeight)),
          whole: name.scrollWidth <= name.clientWidth,
          avatar: img ? (img.getAttribute('src') === state.students.find((s) => s.id === id).photo ? 'photo' : img.src) : avatar.textContent,
          avatarShown: avatar.getBoundingClientRect().width >= 80,
          hit: window.__hit || 0,
        };
        b.querySelector('.pickCard').click();
        moments.absent.clear();
        refreshMoments();
        return out;
      }, 'st' + (k + 1));
      expect(got.id, row.what).toBe('st' + (k + 1));
      expect(got.name, row.what).toBe(row.s.name);
      expect(got.nameElements, row.what).toBe(0);
      expect(got.fontSize, row.what).toBeGreaterThanOrEqual(56);
      expect(got.lines, row.what).toBe(1);
      if (row.oneLine) expect(got.whole, `${row.what}: not cut`).toBe(true);
      expect(got.avatar, row.what).toBe(row.avatar === 'photo' ? 'photo' : k % 2 === 1 ? '👦' : '👧');
      expect(got.avatarShown, row.what).toBe(true);
      expect(got.hit, row.what).toBe(0);
    }
  });
});

test.describe('the bag', () => {
  for (const [what, random] of RANDOM_SOURCES) {
    test(`every present student once per round, nobody twice in a row (random ${what})`, async ({ page }) => {
      await openLesson(page, { n: 7, calm: true });
      await page.evaluate((r) => { window.__random = r; }, random);
      // Four whole rounds per class, so that each class size starts on a fresh round.
      const all = [];
      for (const n of [7, 3, 2]) {
        // The class shrinks by deleting students in the setup panel between runs.
        if (n < 7) {
          await page.click('#editBtn');
          while (await page.locator('#students .student').count() > n) {
            await page.locator('#students .student').last().locator('.del').click();
          }
          await page.click('#startBtn');
        }
        const picks = await calmPicks(page, 4 * n);
        expectFair(picks, Array.from({ length: n }, (_, k) => 'st' + (k + 1)), `class of ${n}`);
        all.push(...picks);
      }
      all.forEach((id, k) => { if (k > 0) expect(id, `pick ${k} across the class changes`).not.toBe(all[k - 1]); });
      // A class of one is picked every time; the button never stops working.
      await page.click('#editBtn');
      await page.locator('#students .student').last().locator('.del').click();
      await page.click('#startBtn');
      expect(await calmPicks(page, 3)).toEqual(['st1', 'st1', 'st1']);
    });
  }

  test('absent students are never picked; marked present again they rejoin unless picked this round', async ({ page }) => {
    await openLesson(page, { n: 5, calm: true });
    await page.evaluate((r) => { window.__random = r; }, seeded(11, 400));
    await longPress(page, 'st2');
    await longPress(page, 'st4');
    expect(await page.evaluate(() => __t.absentIds())).toEqual(['st2', 'st4']);
    const first = await calmPicks(page, 9);
    expectFair(first, ['st1', 'st3', 'st5'], 'with two absent');

    // A round of three starts: two are picked, then st2 comes back, and the first of the two
    // is marked absent and present again.
    const two = await calmPicks(page, 2);
    const left = ['st1', 'st3', 'st5'].filter((id) => !two.includes(id));
    await longPress(page, 'st2');
    await longPress(page, two[0]);
    await longPress(page, two[0]);
    const rest = await calmPicks(page, 2);
    expect(rest.sort(), 'the rest of the round: the one left and the returner').toEqual([...left, 'st2'].sort());
    const next = await calmPicks(page, 8);
    expectFair(next, ['st1', 'st2', 'st3', 'st5'], 'four present');

    // Marking everyone absent leaves nothing to pick: the button does nothing.
    for (const id of ['st1', 'st2', 'st3', 'st5']) await longPress(page, id);
    await page.click('#pickBtn');
    await page.clock.runFor(1500);
    expect(await banner(page)).toMatchObject({ shown: false, id: null });
  });

  test('students added or removed in the setup panel count from the next pick', async ({ page }) => {
    await openLesson(page, { n: 4, calm: true });
    await page.evaluate((r) => { window.__random = r; }, seeded(5, 400));
    const two = await calmPicks(page, 2);
    await page.click('#editBtn');
    // The first of the two leaves the class, and a new student joins it.
    const gone = two[0];
    await page.locator('#students .student').nth(Number(gone.slice(2)) - 1).locator('.del').click();
    await page.fill('#studentName', 'Yeni Öğrenci');
    await page.click('#addStudent');
    await page.click('#startBtn');
    const newId = await page.evaluate(() => state.students[state.students.length - 1].id);
    const rest = await calmPicks(page, 2);
    const stayed = ['st1', 'st2', 'st3', 'st4'].filter((id) => !two.includes(id));
    // The round had three left, the two not yet picked and the new student: two are picked
    // here, the third next, then a new round of all four present.
    const third = await calmPicks(page, 1);
    expect([...rest, ...third].sort()).toEqual([...stayed, newId].sort());
    const present = await page.evaluate(() => state.students.map((s) => s.id));
    expect(present).not.toContain(gone);
    expectFair(await calmPicks(page, 8), present, 'after the change');
  });

  for (const [what, random] of RANDOM_SOURCES) {
    test(`a press while the pick is shown is a pass: someone else comes, the passer later this round (random ${what})`, async ({ page }) => {
      await openLesson(page, { n: 4, calm: true });
      await page.evaluate((r) => { window.__random = r; }, random);
      const all = ['st1', 'st2', 'st3', 'st4'];
      // A pick, then two passes in a row, each by the button while the banner shows.
      await page.click('#pickBtn');
      const a = (await banner(page)).id;
      await page.click('#pickBtn');
      const b = (await banner(page)).id;
      await page.click('#pickBtn');
      const c = (await banner(page)).id;
      expect(b, 'the first passer is not the next pick').not.toBe(a);
      expect(c, 'the second passer is not the next pick').not.toBe(b);
      await page.locator('#pickBanner .pickCard').click();
      // Both passers went back into the round, which ends with everyone once.
      const round = [c, ...await calmPicks(page, 3)];
      expect([...round].sort()).toEqual(all);
      expectFair(await calmPicks(page, 8), all, 'the rounds after');

      // The last student of a round passes: someone else is picked, and a new round begins
      // with the passer in it.
      const three = await calmPicks(page, 3);
      await page.click('#pickBtn');
      const last = (await banner(page)).id;
      expect([...three, last].sort()).toEqual(all);
      await page.click('#pickBtn');
      const instead = (await banner(page)).id;
      expect(instead).not.toBe(last);
      await page.locator('#pickBanner .pickCard').click();
      const after = await calmPicks(page, 3);
      expect([instead, ...after].sort()).toEqual(all);
      expect(after[0]).not.toBe(instead);
    });
  }
});

test.describe('the roll, the glow and closing', () => {
  test('a roll of about a second through present names, presses during it ignored, then the pick', async ({ page }) => {
    await openLesson(page, { n: 6 });
    await longPress(page, 'st3');
    const absentName = 'Öğrenci 3';
    await page.click('#pickBtn');
    const names = [];
    for (let t = 0; t < 9; t++) {
      const b = await banner(page);
      expect(b.shown).toBe(true);
      expect(b.id, 'no data-id while rolling').toBeNull();
      expect(b.picked, 'nothing glows while rolling').toEqual([]);
      names.push(b.name);
      if (t === 3) await page.click('#pickBtn');
      await page.clock.runFor(100);
    }
    expect(names).not.toContain(absentName);
    expect(new Set(names).size, 'the name changes during the roll').toBeGreaterThan(2);
    // The press at 300 ms did not start the roll again: the pick has settled by 1.2 s.
    await page.clock.runFor(300);
    const settled = await banner(page);
    expect(settled.id).not.toBeNull();
    expect(settled.name).toBe(await page.evaluate((id) => state.students.find((s) => s.id === id).name, settled.id));
    expect(settled.picked).toEqual(['card:' + settled.id]);
    // Nobody was lost from the round by the ignored press.
    await page.locator('#pickBanner .pickCard').click();
    const round = [settled.id];
    for (let k = 0; k < 4; k++) {
      round.push(await pickOne(page));
      await page.keyboard.press('Escape');
    }
    expect(round.sort()).toEqual(['st1', 'st2', 'st4', 'st5', 'st6']);
  });

  test('the glow follows the balloon into the air and back, and leaves with the banner', async ({ page }) => {
    await openLesson(page, { n: 5 });
    const id = await pickOne(page);
    const card = page.locator(`#waiting .balloon[data-id="${id}"]`);
    const glow = await card.evaluate((c) => {
      const img = getComputedStyle(c.querySelector('.balloonImg')).filter;
      const other = getComputedStyle(document.querySelector('#waiting .balloon:not(.picked) .balloonImg')).filter;
      return { img, other };
    });
    expect(glow.img).not.toBe(glow.other);
    expect(glow.img).toMatch(/drop-shadow/);
    // The picked card is launched by a real tap: the glow goes with it into the air.
    const box = await card.locator('.balloonImgWrap').boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    expect((await banner(page)).picked).toEqual(['flying:' + id]);
    await page.click('#resetBtn');
    expect((await banner(page)).picked).toEqual(['card:' + id]);

    // Each way of closing: the banner hides, loses its data-id, and nothing glows.
    const closers = [
      ['8 s after the pick', async () => {
        await page.clock.runFor(7800);
        expect((await banner(page)).shown, 'still shown at 7.8 s').toBe(true);
        await page.clock.runFor(400);
      }],
      ['a tap on it', () => page.locator('#pickBanner .pickCard').click()],
      ['Escape', () => page.keyboard.press('Escape')],
      ['the setup panel', () => page.click('#editBtn')],
    ];
    for (const [what, close] of closers) {
      if (await page.locator('#setup').isVisible()) await page.click('#startBtn');
      if (what !== closers[0][0]) await pickOne(page);
      await close();
      expect(await banner(page), what).toEqual({ shown: false, id: null, name: expect.any(String), picked: [] });
    }
  });

  test('calm mode shows the pick at once, without a roll or any animation', async ({ page }) => {
    await openLesson(page, { n: 4, calm: true });
    await page.click('#pickBtn');
    const b = await banner(page);
    expect(b.id).not.toBeNull();
    expect(b.picked).toEqual(['card:' + b.id]);
    expect(await page.evaluate(() => el('pickBanner').getAnimations({ subtree: true }).length)).toBe(0);
    // Without calm mode the card pops in when the pick settles.
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    await page.keyboard.press('Escape');
    await pickOne(page);
    expect(await page.evaluate(() => el('pickBanner').getAnimations({ subtree: true }).length)).toBeGreaterThan(0);
  });
});

test.describe('keys', () => {
  // Each row: how the key reaches the page, and whether it picks.
  const keys = [
    { what: 'Space on the sky', key: 'Space', focus: null, picks: true },
    { what: 'Page Down (a presenter remote)', key: 'PageDown', focus: null, picks: true },
    { what: 'Space on the focused bring-back button', key: 'Space', focus: '#resetBtn', picks: true },
    { what: 'Space on the focused edit button', key: 'Space', focus: '#editBtn', picks: true },
    { what: 'Enter on the focused 🎯 button', key: 'Enter', focus: '#pickBtn', picks: true },
    { what: 'a letter', key: 'a', focus: null, picks: false },
    { what: 'Space with Control', key: 'Control+Space', focus: null, picks: false },
  ];
  for (const row of keys) {
    test(row.what, async ({ page }) => {
      await openLesson(page, { n: 4 });
      await page.evaluate(() => __t.tap('st1'));
      if (row.focus) await page.focus(row.focus);
      await page.keyboard.press(row.key);
      await page.clock.runFor(1200);
      const b = await banner(page);
      expect(b.shown, 'banner').toBe(row.picks);
      expect(b.id !== null, 'a settled pick').toBe(row.picks);
      // The focused button was not pressed as well.
      expect(await page.evaluate(() => __t.flyingIds()), 'the balloon still flies').toEqual(['st1']);
      expect(await page.locator('#setup').isVisible(), 'the setup panel stays closed').toBe(false);
      // Pressed again, it passes; held down, its repeats pick no more.
      if (row.picks && row.key !== 'Enter') {
        await page.keyboard.down(row.key);
        await page.clock.runFor(1200);
        const passed = await banner(page);
        expect(passed.id, 'a second press passes').not.toBe(b.id);
        expect(passed.id).not.toBeNull();
        for (let k = 0; k < 5; k++) {
          await page.evaluate((key) => document.activeElement.dispatchEvent(new KeyboardEvent('keydown',
            { key, repeat: true, bubbles: true, cancelable: true })), row.key === 'Space' ? ' ' : row.key);
        }
        await page.keyboard.up(row.key);
        await page.clock.runFor(1200);
        expect((await banner(page)).id, 'repeats of a held key pick no more').toBe(passed.id);
      }
    });
  }

  test('typing in the setup panel never picks; Escape closes the banner, and only the next one leaves full screen', async ({ page }) => {
    await openLesson(page, { n: 3, desktop: true });
    await page.click('#editBtn');
    await page.click('#studentName');
    await page.keyboard.type('Ali Can');
    await page.keyboard.press('PageDown');
    await page.clock.runFor(1500);
    expect(await page.inputValue('#studentName')).toBe('Ali Can');
    expect((await banner(page)).shown).toBe(false);
    await page.click('#startBtn');

    await page.click('#fullBtn');
    await expect.poll(() => page.evaluate(() => __fakeHost.fullscreen)).toBe(true);
    await pickOne(page);
    const asked = () => page.evaluate(() => __fakeHost.events.filter((e) => /^(is|set)Fullscreen/.test(e)).length);
    const askedBefore = await asked();
    await page.keyboard.press('Escape');
    expect((await banner(page)).shown).toBe(false);
    await page.clock.runFor(100);
    expect(await asked(), 'the host is not asked while the banner closes').toBe(askedBefore);
    expect(await page.evaluate(() => __fakeHost.fullscreen)).toBe(true);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.evaluate(() => __fakeHost.fullscreen)).toBe(false);
  });
});

test.describe('sound and storage', () => {
  test('silent before the first gesture; then ticks while rolling and a soft chime; nothing with sound off', async ({ page }) => {
    await openLesson(page, { n: 3, byScript: true });
    // Pressed by script alone: no gesture yet.
    await page.evaluate(() => el('pickBtn').click());
    await page.clock.runFor(1200);
    expect(await page.evaluate(() => __audio)).toEqual({ made: 0, resumed: 0, notes: [] });
    await page.keyboard.press('Escape');

    await page.click('#pickBtn');
    await page.clock.runFor(500);
    const rolling = await page.evaluate(() => __audio.notes);
    expect(rolling.length).toBeGreaterThanOrEqual(3);
    expect(new Set(rolling.map((n) => n.type)).size, 'one kind of tick').toBe(1);
    await page.clock.runFor(700);
    const all = await page.evaluate(() => __audio.notes);
    const chime = all.slice(all.findIndex((n) => n.type !== rolling[0].type));
    expect(chime.length).toBeGreaterThanOrEqual(2);
    expect(chime.every((n) => n.type === 'sine'), 'a soft chime').toBe(true);
    expect(all.filter((n) => n.type === rolling[0].type).length, 'ticks stop at the pick').toBeGreaterThanOrEqual(rolling.length);

    await page.click('#editBtn');
    await page.click('#soundBtn');
    await page.click('#startBtn');
    const before = await page.evaluate(() => __audio.notes.length);
    await pickOne(page);
    expect(await page.evaluate(() => __audio.notes.length)).toBe(before);
  });

  // Each random source would pick a student of the first two again after the reload if the
  // round were not kept: stuck at 0 it takes the first left in roster order, stuck near 1 the
  // last.
  for (const [what, random] of RANDOM_SOURCES) {
    test(`the round lasts across a reload: four students, two picks before and two after, all distinct (random ${what})`, async ({ page }) => {
      await openLesson(page, { n: 4, calm: true });
      await page.evaluate((r) => { window.__random = r; }, random);
      const before = await calmPicks(page, 2);
      await page.reload();
      await page.click('#startBtn');
      await page.evaluate((r) => { window.__random = r; }, Array.isArray(random) ? random.slice(10) : random);
      const after = await calmPicks(page, 2);
      expect([...before, ...after].sort()).toEqual(['st1', 'st2', 'st3', 'st4']);
      // The round is over: a new one begins, without the last pick first, and lasts in turn.
      const next = await calmPicks(page, 2);
      expect(next[0]).not.toBe(after[1]);
      await page.reload();
      await page.click('#startBtn');
      const rest = await calmPicks(page, 2);
      expect([...next, ...rest].sort()).toEqual(['st1', 'st2', 'st3', 'st4']);
    });
  }
});

test.describe('on a touch screen', () => {
  test.use({ hasTouch: true });

  test('a finger on 🎯 picks and a finger on the banner closes it', async ({ page }) => {
    await openLesson(page, { n: 4, calm: true });
    await page.tap('#pickBtn');
    const b = await banner(page);
    expect(b.id).not.toBeNull();
    const card = await page.locator('#pickBanner .pickCard').boundingBox();
    await page.touchscreen.tap(card.x + card.width / 2, card.y + card.height / 2);
    expect(await banner(page)).toEqual({ shown: false, id: null, name: b.name, picked: [] });
    // While the banner shows, the sky beside its card still takes fingers: a tap on a
    // waiting card launches it.
    await page.tap('#pickBtn');
    const st = await page.locator('#waiting .balloon[data-id="st2"] .balloonImgWrap').boundingBox();
    await page.touchscreen.tap(st.x + st.width / 2, st.y + st.height / 2);
    expect(await page.evaluate(() => __t.flyingIds())).toEqual(['st2']);
  });
});
