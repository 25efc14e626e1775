// Touch on the board, in a touch-enabled Chromium: taps on waiting cards, double taps on flying
// balloons, several fingers at once, drags and pinches, and the buttons of the toolbar and the
// setup panel, all through the browser's own touch input.
'use strict';

const { test, expect } = require('@playwright/test');
const { openBrowserMode, openDesktopMode } = require('./support/page');
const { installControls, makeClass, noTransitions, PNG_DOT } = require('./support/activity');
const { touchScreen } = require('./support/touch');

test.use({ hasTouch: true });
test.describe.configure({ mode: 'parallel' });

// Opens the page with a class of n students, the animation loop and the page clock under the
// test's control, and a record of the page's clicks, double-clicks and bring-backs. Starts the
// activity unless asked not to. Returns the touch screen.
async function openBoard(page, { n = 4, desktop = false, start = true } = {}) {
  await installControls(page);
  await page.addInitScript(() => {
    // window.__now, when a number, is what performance.now() answers.
    window.__now = null;
    const realNow = performance.now.bind(performance);
    performance.now = () => (typeof window.__now === 'number' ? window.__now : realNow());
    window.__seen = { click: [], dblclick: [] };
    for (const type of ['click', 'dblclick']) {
      document.addEventListener(type, (e) => {
        const t = e.target instanceof Element ? e.target.closest('[id], .balloon, .flying') : null;
        window.__seen[type].push(t ? t.id || t.className : String(e.target));
      }, true);
    }
  });
  const open = desktop ? openDesktopMode : openBrowserMode;
  await open(page, { stored: makeClass(n) });
  await noTransitions(page);
  await page.evaluate(() => {
    window.__returned = [];
    const realReturn = returnBalloon;
    window.returnBalloon = (id) => {
      window.__returned.push(id);
      return realReturn(id);
    };
  });
  const touch = await touchScreen(page);
  if (start) {
    await touch.tap(...(await centre(page, '#startBtn')));
    await expect(page.locator('#setup')).toHaveClass(/hidden/);
    await page.evaluate(() => { window.__seen = { click: [], dblclick: [] }; });
  }
  return touch;
}

// The middle of the first element matching `selector`, in viewport px.
async function centre(page, selector) {
  const box = await page.locator(selector).first().boundingBox();
  return [box.x + box.width / 2, box.y + box.height / 2];
}

// A point on the balloon picture of a waiting card (a third of the way down the card).
async function cardPoint(page, id) {
  return page.evaluate((cardId) => {
    const card = [...document.querySelectorAll('#waiting .balloon')].find((c) => c.dataset.id === cardId);
    const r = card.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 3];
  }, id);
}

// Launches the given balloons by their cards' click handlers and draws each, once, at its place in
// the open sky (x, y from the sky's corner); returns the middle of each balloon's picture.
async function flyAt(page, places) {
  return page.evaluate((list) => {
    const points = {};
    for (const [id, x, y] of list) {
      [...document.querySelectorAll('#waiting .balloon')].find((c) => c.dataset.id === id).click();
      const m = state.motion.get(id);
      m.x = x;
      m.y = y;
    }
    flight.last = 5000;
    tick(5000);
    for (const [id] of list) {
      const r = state.motion.get(id).el.querySelector('.balloonImgWrap').getBoundingClientRect();
      points[id] = [r.left + r.width / 2, r.top + r.height / 2];
    }
    window.__seen.click.length = 0;
    return points;
  }, places);
}

const flyingIds = (page) => page.evaluate(() => [...state.flying]);
const waitingIds = (page) => page.evaluate(() => [...document.querySelectorAll('#waiting .balloon')].map((c) => c.dataset.id));
const seen = (page) => page.evaluate(() => ({ ...window.__seen, returned: window.__returned }));
const setNow = (page, ms) => page.evaluate((t) => { window.__now = t; }, ms);

// Everything that would show that a finger scrolled, zoomed or selected something.
async function pageStill(page) {
  return page.evaluate(() => {
    const sel = getSelection();
    const scrolled = [document.scrollingElement, document.body, el('app'), el('sky'), el('waiting')]
      .filter((e) => e.scrollTop !== 0 || e.scrollLeft !== 0).map((e) => e.id || e.tagName);
    return {
      selection: sel.toString(),
      collapsed: sel.rangeCount === 0 || sel.isCollapsed,
      scrolled,
      zoom: visualViewport.scale,
      pan: [visualViewport.offsetLeft, visualViewport.offsetTop],
    };
  });
}
const STILL = { selection: '', collapsed: true, scrolled: [], zoom: 1, pan: [0, 0] };

test.describe('taps on waiting cards', () => {
  test('a tap launches that balloon and no other', async ({ page }) => {
    const touch = await openBoard(page);
    await touch.tap(...(await cardPoint(page, 'st2')));
    expect(await flyingIds(page)).toEqual(['st2']);
    expect(await waitingIds(page)).toEqual(['st1', 'st3', 'st4']);
    await expect(page.locator('#sky > .flying')).toHaveCount(1);
    await touch.tap(...(await cardPoint(page, 'st4')));
    expect(await flyingIds(page)).toEqual(['st2', 'st4']);
    // The card's own click, once per tap; the browser made no click of its own.
    expect((await seen(page)).click).toEqual(['balloon', 'balloon']);
  });
});

test.describe('a click the browser delivers after a tap', () => {
  test('is swallowed where the page has just taken the tap, and only for 600 ms', async ({ page }) => {
    const touch = await openBoard(page, { n: 3 });
    // The left part of the middle card: once it has flown, the first card closes up under it.
    const [x, y] = await cardPoint(page, 'st2');
    await setNow(page, 10000);
    await touch.tap(x - 40, y);
    expect(await flyingIds(page)).toEqual(['st2']);
    expect(await waitingIds(page)).toEqual(['st1', 'st3']);
    await setNow(page, 10500);
    await page.mouse.click(x - 40, y);
    expect(await flyingIds(page)).toEqual(['st2']);
    await setNow(page, 10601);
    await page.mouse.click(x - 40, y);
    expect(await flyingIds(page)).toEqual(['st2', 'st1']);
  });
});

test.describe('a long press on a waiting card', () => {
  test('marks the student absent, then present again, with no launch, menu or selection', async ({ page }) => {
    const touch = await openBoard(page, { n: 3 });
    await page.evaluate(() => {
      window.__menus = 0;
      document.addEventListener('contextmenu', (e) => { if (!e.defaultPrevented) window.__menus++; });
    });
    const absent = () => page.evaluate(() => document.querySelector('#waiting .balloon[data-id="st2"]').classList.contains('absent'));
    for (const want of [true, false]) {
      await touch.down({ 1: await cardPoint(page, 'st2') });
      await page.waitForTimeout(900);
      await touch.up([1]);
      expect(await absent(), want ? 'marked' : 'unmarked').toBe(want);
      expect(await flyingIds(page)).toEqual([]);
      expect(await pageStill(page)).toEqual(STILL);
    }
    expect(await page.evaluate(() => window.__menus)).toBe(0);
    await touch.tap(...(await cardPoint(page, 'st2')));
    expect(await flyingIds(page)).toEqual(['st2']);
  });
});

test.describe('several fingers on waiting cards', () => {
  // Each row: the fingers' steps, then the launch order (the order in which they lift).
  const cases = [
    { name: 'two down and up together', steps: [['down', 1, 2], ['up', 1, 2]], want: ['st1', 'st3'] },
    { name: 'two down together, lifted one by one', steps: [['down', 1, 2], ['up', 2], ['up', 1]], want: ['st3', 'st1'] },
    { name: 'the second lands while the first is down', steps: [['down', 1], ['down', 2], ['up', 1], ['up', 2]], want: ['st1', 'st3'] },
    { name: 'the second lifts first', steps: [['down', 1], ['down', 2], ['up', 2], ['up', 1]], want: ['st3', 'st1'] },
    { name: 'three at once', steps: [['down', 1, 2, 3], ['up', 1, 2, 3]], want: ['st1', 'st3', 'st4'] },
  ];
  const cardOf = { 1: 'st1', 2: 'st3', 3: 'st4' };
  for (const c of cases) {
    test(`${c.name}: every card launches`, async ({ page }) => {
      const touch = await openBoard(page, { n: 5 });
      const at = {};
      for (const f of [1, 2, 3]) at[f] = await cardPoint(page, cardOf[f]);
      for (const [kind, ...fingers] of c.steps) {
        if (kind === 'down') await touch.down(Object.fromEntries(fingers.map((f) => [f, at[f]])));
        else await touch.up(fingers);
      }
      expect(await flyingIds(page)).toEqual(c.want);
      expect(await waitingIds(page)).toEqual(['st1', 'st2', 'st3', 'st4', 'st5'].filter((id) => !c.want.includes(id)));
    });
  }
});

test.describe('double taps on flying balloons', () => {
  // Two taps by the page clock; each row moves the second tap in time or place.
  const cases = [
    { name: 'one tap', taps: [[0, 0, 0]], back: false },
    { name: 'two taps 250 ms apart on one spot', taps: [[0, 0, 0], [250, 0, 0]], back: true },
    { name: 'two taps 400 ms apart', taps: [[0, 0, 0], [400, 0, 0]], back: true },
    { name: 'two taps 401 ms apart', taps: [[0, 0, 0], [401, 0, 0]], back: false },
    { name: 'second tap 29 px away', taps: [[0, 0, 0], [100, 20, 20]], back: true },
    { name: 'second tap 31 px away', taps: [[0, 0, 0], [100, 31, 0]], back: false },
    { name: 'three taps, the last two close', taps: [[0, 0, 0], [900, 0, 0], [1100, 0, 0]], back: true },
  ];
  for (const c of cases) {
    test(`${c.name}: ${c.back ? 'brought back' : 'stays up'}`, async ({ page }) => {
      const touch = await openBoard(page);
      const { st2: [x, y] } = await flyAt(page, [['st2', 400, 80]]);
      for (const [t, dx, dy] of c.taps) {
        await setNow(page, 10000 + t);
        await touch.tap(x + dx, y + dy);
      }
      const got = await seen(page);
      if (c.back) {
        expect(await flyingIds(page)).toEqual([]);
        expect(await waitingIds(page)).toEqual(['st1', 'st2', 'st3', 'st4']);
        expect(got.dblclick).toEqual(['flying']);
        expect(got.returned).toEqual(['st2']);
      } else {
        expect(await flyingIds(page)).toEqual(['st2']);
        expect(got.dblclick).toEqual([]);
        expect(got.returned).toEqual([]);
      }
      // The web view itself made no click of these taps.
      expect(got.click).toEqual([]);
    });
  }

  test('taps on two different balloons are no double tap', async ({ page }) => {
    const touch = await openBoard(page);
    const points = await flyAt(page, [['st1', 200, 80], ['st3', 600, 80]]);
    await setNow(page, 10000);
    await touch.tap(...points.st1);
    await setNow(page, 10100);
    await touch.tap(...points.st3);
    expect(await flyingIds(page)).toEqual(['st1', 'st3']);
    expect((await seen(page)).dblclick).toEqual([]);
  });

  test('two fingers double-tapping two balloons together bring both back', async ({ page }) => {
    const touch = await openBoard(page);
    const p = await flyAt(page, [['st1', 200, 80], ['st3', 600, 80]]);
    for (const t of [10000, 10200]) {
      await setNow(page, t);
      await touch.down({ 1: p.st1, 2: p.st3 });
      await touch.up([1, 2]);
    }
    expect(await flyingIds(page)).toEqual([]);
    expect((await seen(page)).returned.sort()).toEqual(['st1', 'st3']);
  });

  test('the mouse is as before: a click does nothing, a double-click brings back once', async ({ page }) => {
    await openBoard(page);
    const { st2: [x, y] } = await flyAt(page, [['st2', 400, 80]]);
    await page.mouse.click(x, y);
    expect(await flyingIds(page)).toEqual(['st2']);
    await page.mouse.dblclick(x, y);
    expect(await flyingIds(page)).toEqual([]);
    const got = await seen(page);
    expect(got.returned).toEqual(['st2']);
    expect(got.dblclick).toEqual(['flying']);
  });
});

test.describe('taps that a touch service delivers only at the lift', () => {
  // Records the page's own time stamps of the touches' starts and ends.
  const stampTouches = (page) => page.evaluate(() => {
    window.__stamps = [];
    for (const type of ['touchstart', 'touchend']) {
      document.addEventListener(type, (e) => window.__stamps.push([type, e.timeStamp]), true);
    }
  });

  // Each row: how long the finger was held still before it lifted, as the start's stamp says.
  for (const heldMs of [0, 900]) {
    test(`a start and an end back to back, held ${heldMs} ms, are a tap that launches the card`, async ({ page }) => {
      const touch = await openBoard(page, { n: 3 });
      await stampTouches(page);
      await touch.replay(...(await cardPoint(page, 'st2')), heldMs);
      expect(await flyingIds(page)).toEqual(['st2']);
      await touch.replay(...(await cardPoint(page, 'st3')), heldMs);
      expect(await flyingIds(page)).toEqual(['st2', 'st3']);
      await page.evaluate(() => new Promise((r) => setTimeout(r, 700)));
      expect(await page.evaluate(() => [...moments.absent]), 'a held touch marked a card').toEqual([]);
      expect((await seen(page)).click).toEqual(['balloon', 'balloon']);
      // The page was told that each touch had been held that long.
      const stamps = await page.evaluate(() => window.__stamps);
      expect(stamps.map(([type]) => type)).toEqual(['touchstart', 'touchend', 'touchstart', 'touchend']);
      for (const k of [0, 2]) expect(stamps[k + 1][1] - stamps[k][1]).toBeGreaterThanOrEqual(heldMs - 20);
    });
  }

  // Two such taps on a flying balloon by the page clock, each held still for 300 ms.
  const doubles = [
    { name: '250 ms apart', second: 250, back: true },
    { name: '400 ms apart', second: 400, back: true },
    { name: '401 ms apart', second: 401, back: false },
  ];
  for (const c of doubles) {
    test(`two taps on a flying balloon ${c.name}: ${c.back ? 'brought back' : 'stays up'}`, async ({ page }) => {
      const touch = await openBoard(page);
      const { st2: [x, y] } = await flyAt(page, [['st2', 400, 80]]);
      for (const t of [0, c.second]) {
        await setNow(page, 10000 + t);
        await touch.replay(x, y, 300);
      }
      const got = await seen(page);
      expect(await flyingIds(page)).toEqual(c.back ? [] : ['st2']);
      expect(got.returned).toEqual(c.back ? ['st2'] : []);
      expect(got.dblclick).toEqual(c.back ? ['flying'] : []);
      expect(got.click).toEqual([]);
    });
  }
});

test.describe('drags and pinches', () => {
  test('a finger dragged across the sky or the waiting area scrolls, selects and launches nothing', async ({ page }) => {
    const touch = await openBoard(page, { n: 6 });
    const { st6: balloon } = await flyAt(page, [['st6', 500, 90]]);
    const paths = [
      { name: 'card to card along the row', from: await cardPoint(page, 'st1'), to: await cardPoint(page, 'st4') },
      { name: 'card up into the sky', from: await cardPoint(page, 'st2'), to: [640, 120] },
      { name: 'sky down through the waiting area', from: [300, 150], to: [900, 780] },
      { name: 'along the name tags', from: await centre(page, '#waiting .name'), to: [1200, 760] },
      { name: 'across a flying balloon', from: balloon, to: [100, 400] },
      { name: 'out and back to the same card', from: await cardPoint(page, 'st3'), to: [640, 200], back: true },
    ];
    for (const p of paths) {
      await touch.down({ 1: p.from });
      await touch.slide(1, p.to);
      if (p.back) await touch.slide(1, p.from);
      await touch.up([1]);
      expect(await flyingIds(page), p.name).toEqual(['st6']);
      expect(await pageStill(page), p.name).toEqual(STILL);
    }
    const got = await seen(page);
    expect(got.click).toEqual([]);
    expect(got.dblclick).toEqual([]);
  });

  test('a pinch zooms neither the board nor the setup panel', async ({ page }) => {
    const touch = await openBoard(page, { start: false });
    const pinches = [
      { name: 'apart on the setup panel', a: [560, 400], b: [720, 400], da: [-200, -100], db: [200, 100] },
      { name: 'together on the setup panel', a: [300, 200], b: [900, 600], da: [250, 150], db: [-250, -150] },
    ];
    const board = [
      { name: 'apart on the sky', a: [560, 250], b: [720, 250], da: [-250, -100], db: [250, 100] },
      { name: 'apart from two cards', cards: ['st1', 'st3'], da: [-200, -300], db: [200, -300] },
    ];
    const run = async (p) => {
      const a = p.cards ? await cardPoint(page, p.cards[0]) : p.a;
      const b = p.cards ? await cardPoint(page, p.cards[1]) : p.b;
      await touch.down({ 1: a, 2: b });
      for (let i = 1; i <= 10; i++) {
        await touch.move({
          1: [a[0] + (p.da[0] * i) / 10, a[1] + (p.da[1] * i) / 10],
          2: [b[0] + (p.db[0] * i) / 10, b[1] + (p.db[1] * i) / 10],
        });
      }
      await touch.up([1, 2]);
      expect(await pageStill(page), p.name).toEqual(STILL);
    };
    for (const p of pinches) await run(p);
    await touch.tap(...(await centre(page, '#startBtn')));
    await expect(page.locator('#setup')).toHaveClass(/hidden/);
    for (const p of board) await run(p);
    expect(await flyingIds(page)).toEqual([]);
  });
});

test.describe('buttons by touch', () => {
  test('the toolbar: bring all back, full screen, edit', async ({ page }) => {
    const touch = await openBoard(page, { desktop: true });
    await flyAt(page, [['st1', 200, 100], ['st2', 600, 100]]);
    await touch.tap(...(await centre(page, '#resetBtn')));
    expect(await flyingIds(page)).toEqual([]);
    expect(await waitingIds(page)).toEqual(['st1', 'st2', 'st3', 'st4']);

    await touch.tap(...(await centre(page, '#fullBtn')));
    await expect.poll(() => page.evaluate(() => window.__fakeHost.fullscreen)).toBe(true);
    await expect(page.locator('#fullBtn path')).toHaveAttribute('d', 'M9 4v5H4M15 4v5h5M9 20v-5H4M15 20v-5h5');

    await flyAt(page, [['st3', 300, 100]]);
    await touch.tap(...(await centre(page, '#editBtn')));
    await expect(page.locator('#setup')).not.toHaveClass(/hidden/);
    expect(await flyingIds(page)).toEqual([]);
  });

  test('the setup panel: add, pick a balloon, photo, delete, save, load, clear, start', async ({ page }) => {
    const touch = await openBoard(page, { n: 2, desktop: true, start: false });
    const tapOn = async (selector) => touch.tap(...(await centre(page, selector)));

    await page.locator('#studentName').fill('Ayşe');
    await tapOn('#addStudent');
    await expect(page.locator('#counter')).toHaveText('3 öğrenci');
    await expect(page.locator('#students .student').nth(2)).toContainText('3. Ayşe');

    await tapOn('#students .student:nth-child(3) .balloonBtn');
    await expect(page.locator('#balloonPicker')).not.toHaveClass(/hidden/);
    await tapOn('#pickerGrid .pickerCard:nth-child(5)');
    await expect(page.locator('#balloonPicker')).toHaveClass(/hidden/);
    expect(await page.evaluate(() => state.students[2].balloon)).toBe('balon12');
    await tapOn('#students .student:nth-child(1) .balloonBtn');
    await tapOn('#pickerCloseBtn');
    await expect(page.locator('#balloonPicker')).toHaveClass(/hidden/);

    const [photoChooser] = await Promise.all([
      page.waitForEvent('filechooser'),
      tapOn('#students .student:nth-child(1) .photoBtn'),
    ]);
    await photoChooser.setFiles({ name: 'dot.png', mimeType: 'image/png', buffer: Buffer.from(PNG_DOT.split(',')[1], 'base64') });
    await expect(page.locator('#students .student:nth-child(1) .photoBtn')).toHaveText('🖼️');

    await tapOn('#students .student:nth-child(2) .del');
    await expect(page.locator('#counter')).toHaveText('2 öğrenci');
    expect(await page.evaluate(() => state.students.map((s) => s.name))).toEqual(['Öğrenci 1', 'Ayşe']);

    await tapOn('#exportBtn');
    await expect.poll(() => page.evaluate(() => window.__fakeHost.calls.filter((c) => c.cmd === 'export_class_file').length)).toBe(1);

    const [classChooser] = await Promise.all([page.waitForEvent('filechooser'), tapOn('#importBtn')]);
    expect(classChooser.element()).toBeTruthy();
    await classChooser.setFiles([]);

    await tapOn('#clearBtn');
    await expect(page.locator('#counter')).toHaveText('0 öğrenci');

    await page.locator('#studentName').fill('Mert');
    await tapOn('#addStudent');
    await tapOn('#startBtn');
    await expect(page.locator('#setup')).toHaveClass(/hidden/);
    await expect(page.locator('#waiting .balloon')).toHaveCount(1);
    expect((await pageStill(page)).zoom).toBe(1);
  });
});
