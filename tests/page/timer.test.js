// "Süre": the task timer in the sky. The toolbar button and its panel of lengths, the
// countdown read from the clock, the dusk that follows the time left, the gentle end, Durdur
// and "+1 dk", calm mode, and that the timer lives for the lesson only. Time is Playwright's
// fake clock throughout.
'use strict';

const { test, expect } = require('@playwright/test');
const { openBrowserMode, failOnPageErrors } = require('./support/page');
const { makeClass, definePageHelpers } = require('./support/activity');
const { stubAudio } = require('./support/audio');

test.describe.configure({ mode: 'parallel', timeout: 120000 });

failOnPageErrors();

// Opens a lesson of n students on a page whose clock moves only when a test runs it on.
async function openLesson(page, { n = 4, calm = false } = {}) {
  if (calm) await page.emulateMedia({ reducedMotion: 'reduce' });
  await stubAudio(page);
  await page.clock.install({ time: 1000000 });
  await openBrowserMode(page, { stored: makeClass(n) });
  await page.clock.pauseAt(1010000);
  await page.click('#startBtn');
  await expect(page.locator('#setup')).toHaveClass(/hidden/);
  await definePageHelpers(page);
}

async function startTimer(page, minutes) {
  await page.click('#timerBtn');
  await page.click(`#timerPanel [data-minutes="${minutes}"]`);
}

// What the timer shows: its text while shown (null when hidden) and the dusk's opacity as
// the style sets it.
const seen = (page) => page.evaluate(() => ({
  text: el('timer').classList.contains('hidden') ? null : el('timer').textContent,
  dusk: Number(getComputedStyle(el('dusk')).opacity),
}));

// The notes of the end's chime among what was played: soft sine notes above the launch's.
const chimeNotes = (page) => page.evaluate(() => __audio.notes.filter((n) => n.type === 'sine' && n.freq > 500));

test.describe('the button and the panel', () => {
  test('a ⏱️ button after 🎯; its panel offers the lengths, and a tap outside only closes it', async ({ page }) => {
    await openLesson(page);
    const button = await page.evaluate(() => {
      const b = el('timerBtn');
      return {
        group: [...b.parentElement.children].map((x) => x.id),
        cls: b.className, type: b.type, title: b.title, text: b.textContent,
      };
    });
    expect(button).toEqual({
      group: ['editBtn', 'pickBtn', 'timerBtn', 'groupBtn'], cls: 'round', type: 'button', title: 'Süre', text: '⏱️',
    });
    await expect(page.locator('#timerPanel')).toBeHidden();
    await page.click('#timerBtn');
    await expect(page.locator('#timerPanel')).toBeVisible();
    const panel = await page.evaluate(() => {
      const p = el('timerPanel').getBoundingClientRect();
      const b = el('timerBtn').getBoundingClientRect();
      return {
        lengths: [...el('timerPanel').querySelectorAll('[data-minutes]')].map((x) => [x.dataset.minutes, x.textContent]),
        running: ['timerPlus', 'timerStop'].map((id) => getComputedStyle(el(id)).display),
        // Right below the toolbar, reaching under the button.
        below: p.top >= b.bottom && p.top - b.bottom < 40,
        under: p.left <= b.left && p.right >= b.right,
      };
    });
    expect(panel).toEqual({
      lengths: [['1', '1 dk'], ['2', '2 dk'], ['3', '3 dk'], ['5', '5 dk'], ['10', '10 dk'], ['15', '15 dk'], ['20', '20 dk']],
      running: ['none', 'none'], below: true, under: true,
    });

    // Taps outside the panel: on a waiting card, on the edit button, on the sky. Each closes
    // the panel and does nothing else.
    const card = await page.locator('#waiting .balloon[data-id="st2"] .balloonImgWrap').boundingBox();
    const edit = await page.locator('#editBtn').boundingBox();
    const outside = [
      ['a waiting card', card.x + card.width / 2, card.y + card.height / 2],
      ['the edit button', edit.x + edit.width / 2, edit.y + edit.height / 2],
      ['the open sky', 900, 300],
      ['the ⏱️ button itself', ...await page.locator('#timerBtn').boundingBox().then((b) => [b.x + 20, b.y + 20])],
    ];
    for (const [what, x, y] of outside) {
      if (!(await page.locator('#timerPanel').isVisible())) await page.click('#timerBtn');
      await page.mouse.click(x, y);
      await expect(page.locator('#timerPanel'), what).toBeHidden();
      expect(await page.evaluate(() => __t.flyingIds()), what).toEqual([]);
      expect(await page.locator('#setup').isVisible(), what).toBe(false);
      expect((await seen(page)).text, what).toBeNull();
    }
    // While it is open the keys are its own: Space picks nobody. Escape closes it.
    await page.click('#timerBtn');
    await page.keyboard.press('Space');
    await page.clock.runFor(1500);
    await expect(page.locator('#pickBanner')).toBeHidden();
    await page.keyboard.press('Escape');
    await expect(page.locator('#timerPanel')).toBeHidden();

    // While a timer runs, the panel offers "+1 dk" and "Durdur" as well.
    await startTimer(page, 5);
    await expect(page.locator('#timerPanel')).toBeHidden();
    await page.click('#timerBtn');
    await expect(page.locator('#timerPlus')).toHaveText('+1 dk');
    await expect(page.locator('#timerStop')).toHaveText('Durdur');
    await expect(page.locator('#timerPlus')).toBeVisible();
    await expect(page.locator('#timerStop')).toBeVisible();
  });
});

test.describe('the countdown', () => {
  test('m:ss of the time left, rounded up, never 0:00, then "Süre doldu!"', async ({ page }) => {
    await openLesson(page);
    await startTimer(page, 5);
    // [time since the start in ms, what the timer shows]; the text changes on the next frame
    // (16 ms apart on this clock), so each look comes at least a frame after a change.
    const steps = [
      [0, '5:00'], [1, '5:00'], [999, '5:00'], [1020, '4:59'], [60020, '4:00'], [290980, '0:10'],
      [291020, '0:09'], [299020, '0:01'], [299980, '0:01'],
    ];
    let at = 0;
    for (const [t, text] of steps) {
      await page.clock.runFor(t - at);
      at = t;
      expect((await seen(page)).text, `after ${t} ms`).toBe(text);
    }
    await page.clock.runFor(20);
    expect((await seen(page)).text).toBe('Süre doldu!');

    // Everything a one-minute countdown writes, frame by frame: never "0:00", never back up.
    await startTimer(page, 1);
    await page.evaluate(() => {
      window.__texts = [el('timer').textContent];
      new MutationObserver(() => window.__texts.push(el('timer').textContent))
        .observe(el('timer'), { childList: true, characterData: true, subtree: true });
    });
    await page.clock.runFor(61000);
    const texts = await page.evaluate(() => window.__texts);
    expect(texts[0]).toBe('1:00');
    expect(texts[texts.length - 1]).toBe('Süre doldu!');
    const counted = texts.slice(0, -1);
    expect(counted).not.toContain('0:00');
    const seconds = counted.map((x) => Number(x.split(':')[0]) * 60 + Number(x.split(':')[1]));
    expect(seconds).toEqual(Array.from({ length: 60 }, (_, k) => 60 - k));
  });

  test('it follows the clock, not the frames', async ({ page }) => {
    await openLesson(page);
    await startTimer(page, 5);
    // A jump of two minutes with at most one frame in between, as on a stalled screen.
    await page.clock.fastForward(120000);
    await page.clock.runFor(20);
    const now = await seen(page);
    expect(now.text).toBe('3:00');
    expect(now.dusk).toBeCloseTo(0.45 * 0.4, 2);
    // Past the end with no frame at all: the end still comes.
    await page.evaluate(() => { window.requestAnimationFrame = () => 0; });
    await page.clock.fastForward(181000);
    expect((await seen(page)).text).toBe('Süre doldu!');
  });

  test('large and readable at the top middle, below the counter, and it lets taps through', async ({ page }) => {
    await openLesson(page);
    await startTimer(page, 10);
    const measure = () => page.evaluate(() => {
      const t = el('timer').getBoundingClientRect();
      const c = el('upCounter').getBoundingClientRect();
      const sky = el('sky').getBoundingClientRect();
      const cs = getComputedStyle(el('timer'));
      return {
        parent: el('timer').parentElement.id,
        height: t.height,
        fontSize: parseFloat(cs.fontSize),
        centre: Math.abs((t.left + t.right) / 2 - (sky.left + sky.right) / 2),
        belowCounter: t.top >= c.bottom && t.top - c.bottom < 30,
        pointerEvents: cs.pointerEvents,
        aboveBalloons: Number(cs.zIndex) > 20,
      };
    });
    const small = await measure();
    expect(small).toMatchObject({ parent: 'sky', belowCounter: true, pointerEvents: 'none', aboveBalloons: true });
    expect(small.centre).toBeLessThan(1);
    expect(small.height).toBeGreaterThanOrEqual(40);
    expect(small.fontSize).toBeGreaterThanOrEqual(40);
    await page.setViewportSize({ width: 1920, height: 1080 });
    const large = await measure();
    expect(large.fontSize).toBeGreaterThan(small.fontSize);
    expect(large.height).toBeGreaterThan(small.height);

    // A balloon under the timer is double-clicked through it.
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.evaluate(() => __t.tap('st1'));
    const box = await page.locator('#timer').boundingBox();
    const mid = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await page.evaluate(({ x, y }) => __t.place('st1', x - 52, y - 60), mid);
    await page.mouse.dblclick(mid.x, mid.y);
    expect(await page.evaluate(() => __t.flyingIds())).toEqual([]);
  });
});

test.describe('dusk', () => {
  test('a warm layer between the sky picture and the balloons that darkens with the time left', async ({ page }) => {
    await openLesson(page);
    const look = await page.evaluate(() => {
      const d = el('dusk');
      const cs = getComputedStyle(d);
      const z = (e) => Number(getComputedStyle(e).zIndex);
      return {
        parent: d.parentElement.id,
        covers: JSON.stringify(d.getBoundingClientRect()) === JSON.stringify(el('sky').getBoundingClientRect()),
        z: z(d),
        under: [z(el('waiting')), 18],
        pointerEvents: cs.pointerEvents,
        opacity: Number(cs.opacity),
        colours: (cs.backgroundImage.match(/rgb\([^)]*\)/g) || []).map((c) => c.match(/\d+/g).map(Number)),
      };
    });
    expect(look).toMatchObject({ parent: 'sky', covers: true, pointerEvents: 'none', opacity: 0 });
    expect(look.z).toBeGreaterThanOrEqual(0);
    for (const above of look.under) expect(look.z).toBeLessThan(above);
    // Evening colours: the horizon warm (red over blue), nothing of a daylight blue.
    const horizon = look.colours[look.colours.length - 1];
    expect(horizon[0]).toBeGreaterThan(horizon[2]);
    expect(look.colours.every(([r, , b]) => !(b > 150 && b > r + 60))).toBe(true);

    await startTimer(page, 10);
    // [minutes since the start, the opacity wanted]
    const steps = [[0, 0], [2.5, 0.1125], [5, 0.225], [7.5, 0.3375], [9.99, 0.449]];
    let at = 0;
    for (const [min, want] of steps) {
      await page.clock.runFor(Math.round((min - at) * 60000));
      at = min;
      const d = (await seen(page)).dusk;
      expect(Math.abs(d - want), `at ${min} min: ${d}`).toBeLessThanOrEqual(0.006);
      // Set on each frame by the page, never by one long transition.
      expect(await page.evaluate(() => el('dusk').getAnimations().length)).toBe(0);
    }
    await page.clock.runFor(700);
    expect(await seen(page)).toEqual({ text: 'Süre doldu!', dusk: 0.45 });

    // The balloons stay bright: cards and flying balloons are drawn above the dusk.
    await page.evaluate(() => __t.tap('st1'));
    const top = await page.evaluate(() => {
      const card = __t.card('st2').querySelector('.balloonImgWrap').getBoundingClientRect();
      const hit = document.elementFromPoint(card.left + card.width / 2, card.top + card.height / 2);
      return { card: !!hit.closest('#waiting .balloon'), flying: Number(getComputedStyle(__t.flyingEl('st1')).zIndex) };
    });
    expect(top.card).toBe(true);
    expect(top.flying).toBeGreaterThan(look.z);
  });

  test('"+1 dk" adds a minute and the dusk follows the new time left', async ({ page }) => {
    await openLesson(page);
    await startTimer(page, 5);
    await page.clock.runFor(60000);
    const before = await seen(page);
    expect(before.text).toBe('4:00');
    expect(before.dusk).toBeCloseTo(0.09, 2);
    await page.click('#timerBtn');
    await page.click('#timerPlus');
    await expect(page.locator('#timerPanel')).toBeHidden();
    await page.clock.runFor(20);
    const after = await seen(page);
    expect(after.text).toBe('5:00');
    // Lighter, by the new share of time left (the dusk moves in steps of 0.01).
    expect(Math.abs(after.dusk - 0.45 / 6)).toBeLessThanOrEqual(0.006);
    // The end moved by the minute as well.
    await page.clock.runFor(299500);
    expect((await seen(page)).text).toBe('0:01');
    expect((await seen(page)).dusk).toBeCloseTo(0.45, 1);
    await page.clock.runFor(500);
    expect((await seen(page)).text).toBe('Süre doldu!');
  });
});

test.describe('the end', () => {
  test('"Süre doldu!" for 15 s with a soft chime, then the timer hides and the dusk fades within 2 s', async ({ page }) => {
    await openLesson(page);
    await startTimer(page, 1);
    await page.clock.runFor(59000);
    expect(await chimeNotes(page)).toEqual([]);
    await page.clock.runFor(1000);
    expect((await seen(page)).text).toBe('Süre doldu!');
    const chime = await chimeNotes(page);
    expect(chime.length).toBeGreaterThanOrEqual(2);
    expect(chime.every((n) => n.type === 'sine'), 'soft notes only').toBe(true);
    await page.clock.runFor(14900);
    expect(await seen(page)).toEqual({ text: 'Süre doldu!', dusk: 0.45 });
    await page.clock.runFor(200);
    expect((await seen(page)).text).toBeNull();
    // The fade is the style's own, on real time: it is gone within 2 s.
    const fade = await page.evaluate(() => parseFloat(getComputedStyle(el('dusk')).transitionDuration));
    expect(fade).toBeGreaterThan(0);
    expect(fade).toBeLessThanOrEqual(2);
    await expect.poll(async () => (await seen(page)).dusk, { timeout: 4000 }).toBe(0);
    expect((await chimeNotes(page)).length, 'one chime').toBe(chime.length);
  });

  test('Durdur ends it at once: no "Süre doldu!", no chime, and the dusk fades', async ({ page }) => {
    await openLesson(page);
    await startTimer(page, 2);
    await page.clock.runFor(90000);
    expect((await seen(page)).dusk).toBeGreaterThan(0.3);
    await page.click('#timerBtn');
    await page.click('#timerStop');
    await expect(page.locator('#timerPanel')).toBeHidden();
    expect((await seen(page)).text).toBeNull();
    await expect.poll(async () => (await seen(page)).dusk, { timeout: 4000 }).toBe(0);
    await page.clock.runFor(60000);
    expect(await seen(page)).toEqual({ text: null, dusk: 0 });
    expect(await chimeNotes(page)).toEqual([]);
    // The panel offers only lengths again.
    await page.click('#timerBtn');
    await expect(page.locator('#timerStop')).toBeHidden();
    await expect(page.locator('#timerPlus')).toBeHidden();
  });

  test('no chime with sound off', async ({ page }) => {
    await openLesson(page);
    await page.click('#editBtn');
    await page.click('#soundBtn');
    await page.click('#startBtn');
    await startTimer(page, 1);
    await page.clock.runFor(61000);
    expect((await seen(page)).text).toBe('Süre doldu!');
    expect(await chimeNotes(page)).toEqual([]);
  });
});

test.describe('calm mode and the lesson', () => {
  for (const calm of [false, true]) {
    test(`the last ten seconds ${calm ? 'stay still in calm mode' : 'pulse'}`, async ({ page }) => {
      await openLesson(page, { calm });
      await startTimer(page, 1);
      const pulses = () => page.evaluate(() => el('timer').getAnimations().length);
      await page.clock.runFor(49000);
      expect(await pulses(), 'at 0:11').toBe(0);
      await page.clock.runFor(2000);
      expect(await pulses(), 'at 0:09').toBe(calm ? 0 : 1);
      await page.clock.runFor(10000);
      expect(await pulses(), 'at the end').toBe(0);
    });
  }

  test('it runs on while the setup panel is open, shows again after it, and is never saved', async ({ page }) => {
    await openLesson(page);
    const stored = await page.evaluate(() => JSON.stringify(Object.entries(localStorage).sort()));
    await startTimer(page, 3);
    await page.clock.runFor(30000);
    await page.click('#editBtn');
    await page.click('#studentName');
    await page.keyboard.type('Ece');
    await page.keyboard.press('Enter');
    await page.clock.runFor(60000);
    await page.click('#startBtn');
    await page.clock.runFor(20);
    expect(await page.locator('#timer').isVisible()).toBe(true);
    expect((await seen(page)).text).toBe('1:30');
    // Its end comes while the panel is open again, with the chime.
    await page.click('#editBtn');
    await page.clock.runFor(90000);
    expect((await chimeNotes(page)).length).toBeGreaterThan(0);
    await page.click('#startBtn');
    expect((await seen(page)).text).toBe('Süre doldu!');

    const keys = await page.evaluate(() => Object.keys(localStorage).sort());
    expect(keys).toEqual(JSON.parse(stored).map(([k]) => k));
    expect(await page.evaluate(() => localStorage.getItem('mirvoState'))).not.toMatch(/timer|süre|dusk/i);
    await page.reload();
    await page.click('#startBtn');
    expect(await seen(page)).toEqual({ text: null, dusk: 0 });
  });
});

test.describe('on a touch screen', () => {
  test.use({ hasTouch: true });

  test('a finger outside the panel only closes it; a finger on a length starts the timer', async ({ page }) => {
    await openLesson(page);
    const card = await page.locator('#waiting .balloon[data-id="st1"] .balloonImgWrap').boundingBox();
    await page.tap('#timerBtn');
    await expect(page.locator('#timerPanel')).toBeVisible();
    await page.touchscreen.tap(card.x + card.width / 2, card.y + card.height / 2);
    await expect(page.locator('#timerPanel')).toBeHidden();
    expect(await page.evaluate(() => __t.flyingIds())).toEqual([]);
    await page.tap('#timerBtn');
    await page.tap('#timerPanel [data-minutes="2"]');
    await expect(page.locator('#timerPanel')).toBeHidden();
    expect((await seen(page)).text).toBe('2:00');
    // The sky takes fingers again at once.
    await page.touchscreen.tap(card.x + card.width / 2, card.y + card.height / 2);
    expect(await page.evaluate(() => __t.flyingIds())).toEqual(['st1']);
  });
});
