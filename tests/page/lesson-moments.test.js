// The activity screen's moments of a lesson: the count of balloons up, the celebration when
// everyone present is up, a student marked absent by a long press, calm mode under reduced
// motion, and the launch and chime sounds with their setting.
'use strict';

const { test, expect } = require('@playwright/test');
const { openBrowserMode, failOnPageErrors } = require('./support/page');
const {
  installControls, makeClass, noTransitions, stepModel, parseFlightTransform, definePageHelpers,
} = require('./support/activity');
const { stubAudio } = require('./support/audio');

// Some cases walk through a whole lesson; a busy machine needs the time.
test.describe.configure({ mode: 'parallel', timeout: 180000 });

failOnPageErrors();
test.beforeEach(({ page }) => {
  page.on('dialog', (d) => d.accept());
});

// Opens the page in browser mode with a stored class, the frame loop and the 3000 ms timers
// held, and starts the activity with a real click.
async function openLesson(page, { n = 3, cls } = {}) {
  await stubAudio(page);
  await installControls(page);
  await openBrowserMode(page, { stored: cls || makeClass(n) });
  await noTransitions(page);
  await page.click('#startBtn');
  await expect(page.locator('#setup')).toHaveClass(/hidden/);
  await definePageHelpers(page);
}

const counterText = (page) => page.locator('#upCounter').textContent();
const flying = (page) => page.evaluate(() => __t.flyingIds());
const celebrationShown = (page) => page.evaluate(() => !el('celebration').classList.contains('hidden'));

// The middle of the picture part of a waiting card, in page pixels.
async function cardPoint(page, id) {
  const box = await page.locator(`#waiting .balloon[data-id="${id}"] .balloonImgWrap`).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function tapCard(page, id) {
  const p = await cardPoint(page, id);
  await page.mouse.click(p.x, p.y);
}

// Holds the mouse on a card until its absence has changed, then lets go.
async function longPressMouse(page, id) {
  const before = await page.evaluate((card) => __t.card(card).classList.contains('absent'), id);
  const p = await cardPoint(page, id);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await expect.poll(() => page.evaluate((card) => __t.card(card).classList.contains('absent'), id)).toBe(!before);
  await page.mouse.up();
}

// Double-clicks a flying balloon after moving it up into the open sky.
async function bringBack(page, id) {
  await page.evaluate((card) => __t.place(card, 200, 200), id);
  const box = await page.locator(`#sky > .flying[data-id="${id}"] .balloonImgWrap`).boundingBox();
  await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
}

// Counts the starts of the celebration: each start plays the banner's entrance anew.
// Returns a function that reads the count.
async function countPlays(page) {
  await page.evaluate(() => {
    window.__plays = 0;
    el('celebration').addEventListener('animationstart', (e) => {
      if (e.target.classList.contains('celebrationBanner')) window.__plays++;
    });
  });
  return () => page.evaluate(() => window.__plays);
}

async function importClass(page, cls) {
  await page.setInputFiles('#importFile', {
    name: 'sinif.sinif', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(cls)),
  });
  await expect.poll(() => page.evaluate(() => el('importFile').value)).toBe('');
}

test.describe('who is up', () => {
  test('the count follows launches, returns, the bring-back button, the roster and an import', async ({ page }) => {
    await openLesson(page, { n: 4 });
    await expect(page.locator('#upCounter')).toBeVisible();
    expect(await counterText(page)).toBe('🎈 0 / 4');
    const steps = [
      ['launch st1', () => tapCard(page, 'st1'), '🎈 1 / 4'],
      ['launch st3', () => tapCard(page, 'st3'), '🎈 2 / 4'],
      ['double-click st1 back', () => bringBack(page, 'st1'), '🎈 1 / 4'],
      ['launch st2', () => tapCard(page, 'st2'), '🎈 2 / 4'],
      ['launch st4', () => tapCard(page, 'st4'), '🎈 3 / 4'],
      ['bring-back button', () => page.click('#resetBtn'), '🎈 0 / 4'],
    ];
    for (const [what, act, want] of steps) {
      await act();
      expect(await counterText(page), what).toBe(want);
    }

    // Hidden with the setup panel; the roster changes there and an import are counted.
    await tapCard(page, 'st2');
    await page.click('#editBtn');
    await expect(page.locator('#upCounter')).toBeHidden();
    await page.locator('#students .student').nth(0).locator('.del').click();
    expect(await counterText(page), 'after deleting a student').toBe('🎈 0 / 3');
    await importClass(page, makeClass(6));
    expect(await counterText(page), 'after an import').toBe('🎈 0 / 6');
    await page.click('#startBtn');
    await expect(page.locator('#upCounter')).toBeVisible();
    expect(await counterText(page)).toBe('🎈 0 / 6');
  });

  test('a readable pill at the top centre that never takes a tap', async ({ page }) => {
    await openLesson(page, { n: 2 });
    const look = await page.evaluate(() => {
      const c = el('upCounter');
      const cs = getComputedStyle(c);
      const r = c.getBoundingClientRect();
      const sky = el('sky').getBoundingClientRect();
      return {
        parent: c.parentElement.id,
        afterWaiting: el('waiting').compareDocumentPosition(c) === Node.DOCUMENT_POSITION_FOLLOWING,
        live: c.getAttribute('aria-live'),
        fontSize: parseFloat(cs.fontSize),
        background: cs.backgroundColor,
        pointerEvents: cs.pointerEvents,
        centreOffset: Math.abs((r.left + r.right) / 2 - (sky.left + sky.right) / 2),
        top: r.top - sky.top,
        aboveBalloons: Number(cs.zIndex) > 18,
      };
    });
    expect(look.fontSize).toBeGreaterThanOrEqual(22);
    expect(look.centreOffset).toBeLessThan(1);
    expect(look.top).toBeLessThan(40);
    expect(look).toMatchObject({
      parent: 'sky', afterWaiting: true, live: 'polite', background: 'rgba(255, 255, 255, 0.867)',
      pointerEvents: 'none', aboveBalloons: true,
    });

    // A balloon drifting under the counter is still double-clicked through it.
    await tapCard(page, 'st1');
    const box = await page.locator('#upCounter').boundingBox();
    const mid = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await page.evaluate(({ x, y }) => __t.place('st1', x - 52, y - 60), mid);
    const hit = await page.evaluate(({ x, y }) => {
      const e = document.elementFromPoint(x, y);
      return e && e.closest('.flying') ? e.closest('.flying').dataset.id : e && e.id;
    }, mid);
    expect(hit).toBe('st1');
    await page.mouse.dblclick(mid.x, mid.y);
    expect(await flying(page)).toEqual([]);
    // With nothing beneath, the point belongs to the sky.
    expect(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).id, mid)).toBe('sky');
  });
});

test.describe("everyone's up", () => {
  test('the last launch starts the banner and page-made confetti, which let taps through and hide by themselves', async ({ page }) => {
    // The celebration's own timer is held back, so a slow machine cannot end it mid-test.
    await page.addInitScript(() => {
      window.__held = [];
      const realSetTimeout = window.setTimeout;
      window.setTimeout = function (fn, ms, ...rest) {
        if (Number(ms) === 4000) {
          window.__held.push(fn);
          return 800000 + window.__held.length;
        }
        return realSetTimeout.call(window, fn, ms, ...rest);
      };
    });
    await openLesson(page, { n: 3 });
    await tapCard(page, 'st1');
    await tapCard(page, 'st2');
    expect(await celebrationShown(page), 'two of three up').toBe(false);
    expect(await page.evaluate(() => __held.length), 'no timer before').toBe(0);
    await tapCard(page, 'st3');
    expect(await celebrationShown(page), 'all three up').toBe(true);
    expect(await page.evaluate(() => __held.length), 'one four-second timer').toBe(1);
    const look = await page.evaluate(() => {
      const c = el('celebration');
      const pieces = [...c.querySelectorAll('.confettiPiece')];
      return {
        parent: c.parentElement.id,
        banner: c.querySelector('.celebrationBanner').textContent,
        bannerShown: c.querySelector('.celebrationBanner').getBoundingClientRect().width > 200,
        pointerEvents: [c, ...c.querySelectorAll('*')].every((e) => getComputedStyle(e).pointerEvents === 'none'),
        pieces: pieces.length,
        coloured: pieces.every((p) => getComputedStyle(p).backgroundColor !== 'rgba(0, 0, 0, 0)'),
        images: c.querySelectorAll('img, svg image').length +
          [c, ...c.querySelectorAll('*')].filter((e) => getComputedStyle(e).backgroundImage !== 'none').length,
        falling: pieces.every((p) => p.getAnimations().length === 1),
      };
    });
    expect(look).toEqual({
      parent: 'sky', banner: 'Herkes uçtu! 🎉', bannerShown: true, pointerEvents: true,
      pieces: look.pieces, coloured: true, images: 0, falling: true,
    });
    expect(look.pieces).toBeGreaterThanOrEqual(30);

    // The flight goes on, and a balloon under the banner is still double-clicked through it.
    const moved = await page.evaluate(() => {
      const before = state.motion.get('st2').x;
      flight.last = 1000;
      tick(1016);
      return state.motion.get('st2').x !== before;
    });
    expect(moved, 'the loop still moves the balloons').toBe(true);
    const banner = await page.locator('.celebrationBanner').boundingBox();
    const mid = { x: banner.x + banner.width / 2, y: banner.y + banner.height / 2 };
    await page.evaluate(({ x, y }) => __t.place('st2', x - 52, y - 70), mid);
    await page.mouse.dblclick(mid.x, mid.y);
    expect(await flying(page), 'the double-click reached the balloon').toEqual(['st1', 'st3']);

    expect(await celebrationShown(page), 'still shown until its timer').toBe(true);
    await page.evaluate(() => __held[0]());
    expect(await celebrationShown(page), 'hidden by its timer').toBe(false);
    expect(await page.evaluate(() => document.querySelectorAll('.confettiPiece').length)).toBe(0);
  });

  test('it plays once, and again only after a balloon came back and all are up again', async ({ page }) => {
    await openLesson(page, { n: 2 });
    const plays = await countPlays(page);
    const chimes = () => page.evaluate(() => __audio.notes.filter((n) => n.type === 'triangle').length / 4);

    await tapCard(page, 'st1');
    await tapCard(page, 'st2');
    await expect.poll(plays).toBe(1);
    expect(await chimes()).toBe(1);
    // Nothing else that refreshes the screen plays it again: a resize, a tap on a flying
    // balloon, a launch attempt for a balloon already up.
    await page.setViewportSize({ width: 1200, height: 780 });
    await page.evaluate(() => { launch('st1', 0, document.createElement('div')); });
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    expect(await plays(), 'still one play').toBe(1);
    await expect.poll(() => celebrationShown(page), { timeout: 15000 }).toBe(false);
    expect(await plays(), 'still one play after it ended').toBe(1);

    // One comes back and goes up again: the second play.
    await bringBack(page, 'st2');
    expect(await celebrationShown(page)).toBe(false);
    await tapCard(page, 'st2');
    expect(await celebrationShown(page)).toBe(true);
    await expect.poll(plays).toBe(2);
    expect(await chimes()).toBe(2);

    // Once more at once, while it still shows: it starts over and shows its full time again.
    await bringBack(page, 'st1');
    const relaunchAt = await page.evaluate(() => performance.now());
    await tapCard(page, 'st1');
    await expect.poll(plays).toBe(3);
    await expect.poll(() => celebrationShown(page), { timeout: 15000 }).toBe(false);
    const elapsed = await page.evaluate((t0) => performance.now() - t0, relaunchAt);
    expect(elapsed).toBeGreaterThanOrEqual(3900);
  });

  test('absent students are left out, and an empty class never celebrates', async ({ page }) => {
    await openLesson(page, { n: 3 });
    const plays = await countPlays(page);
    await longPressMouse(page, 'st3');
    expect(await counterText(page)).toBe('🎈 0 / 2');
    await tapCard(page, 'st1');
    expect(await celebrationShown(page)).toBe(false);
    await tapCard(page, 'st2');
    expect(await counterText(page)).toBe('🎈 2 / 2');
    expect(await celebrationShown(page)).toBe(true);
    await expect.poll(plays).toBe(1);

    // Only a launch starts it, and only after a balloon has come back: marking the absent
    // student present and absent again, or present and launching, plays nothing more.
    await longPressMouse(page, 'st3');
    expect(await counterText(page)).toBe('🎈 2 / 3');
    await longPressMouse(page, 'st3');
    expect(await counterText(page)).toBe('🎈 2 / 2');
    await longPressMouse(page, 'st3');
    await tapCard(page, 'st3');
    expect(await counterText(page)).toBe('🎈 3 / 3');
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    expect(await plays()).toBe(1);

    await page.click('#editBtn');
    await expect(page.locator('#celebration')).toBeHidden();
    await page.click('#clearBtn');
    await page.click('#startBtn');
    expect(await counterText(page)).toBe('🎈 0 / 0');
    expect(await celebrationShown(page)).toBe(false);
  });
});

test.describe('absent today', () => {
  test('a long mouse press marks the card absent without launching; taps on it launch nothing', async ({ page }) => {
    await openLesson(page, { n: 3 });
    const original = await page.evaluate(() => __t.card('st2').outerHTML);
    await longPressMouse(page, 'st2');
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    expect(await flying(page), 'the release did not launch').toEqual([]);
    const look = await page.evaluate(() => {
      const card = __t.card('st2');
      const tag = card.querySelector('.absentTag');
      const avatar = card.querySelector('.avatar');
      const r = avatar.getBoundingClientRect();
      const t = tag.getBoundingClientRect();
      let opacity = 1;
      for (let e = avatar; e !== card.parentElement; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
      return {
        cls: card.className,
        tag: tag && tag.textContent,
        greyed: getComputedStyle(card.querySelector('.balloonImg')).filter.includes('grayscale'),
        // The basket stays in full colour and the tag does not cover it.
        avatarShown: r.width > 10 && getComputedStyle(avatar).visibility === 'visible' && opacity === 1 &&
          (t.bottom <= r.top || t.top >= r.bottom || t.right <= r.left || t.left >= r.right),
        avatarColour: getComputedStyle(avatar).filter,
      };
    });
    expect(look).toEqual({ cls: 'balloon absent', tag: 'Yok', greyed: true, avatarShown: true, avatarColour: 'none' });
    expect(await counterText(page)).toBe('🎈 0 / 2');

    await tapCard(page, 'st2');
    await page.evaluate(() => __t.card('st2').click());
    expect(await flying(page), 'taps on an absent card').toEqual([]);

    // A second long press clears it: the card is built exactly as before, and a tap launches.
    await longPressMouse(page, 'st2');
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    expect(await flying(page)).toEqual([]);
    expect(await page.evaluate(() => __t.card('st2').outerHTML)).toBe(original);
    expect(await counterText(page)).toBe('🎈 0 / 3');
    await tapCard(page, 'st2');
    expect(await flying(page)).toEqual(['st2']);
  });

  test('a short press launches, and a press that moves away marks nothing', async ({ page }) => {
    await openLesson(page, { n: 3 });
    const p = await cardPoint(page, 'st1');
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await page.waitForTimeout(100);
    await page.mouse.up();
    expect(await flying(page), 'short press').toEqual(['st1']);

    const q = await cardPoint(page, 'st3');
    await page.mouse.move(q.x, q.y);
    await page.mouse.down();
    await page.mouse.move(q.x, q.y - 80, { steps: 4 });
    await page.waitForTimeout(900);
    await page.mouse.up();
    expect(await page.evaluate(() => __t.absentIds()), 'dragged press').toEqual([]);
  });

  // Counts, in the page, the context menu requests and those that the page left uncancelled.
  const watchMenus = (page) => page.evaluate(() => {
    window.__menus = { asked: 0, open: 0 };
    window.addEventListener('contextmenu', (e) => {
      window.__menus.asked++;
      if (!e.defaultPrevented) window.__menus.open++;
    });
  });

  // Each row right-clicks the card of st2 in one way: the first marks it absent, the second
  // present again, and neither launches it nor lets a menu open.
  const rightClicks = [
    { how: 'a right mouse click', menus: 1, act: (page, p) => page.mouse.click(p.x, p.y, { button: 'right' }) },
    {
      how: 'the right button held down past a long press', menus: 1, act: async (page, p) => {
        await page.mouse.move(p.x, p.y);
        await page.mouse.down({ button: 'right' });
        await page.waitForTimeout(900);
        await page.mouse.up({ button: 'right' });
      },
    },
    {
      how: 'a context menu request alone', menus: 1, act: (page, p) => page.evaluate(({ x, y }) => {
        document.elementFromPoint(x, y).dispatchEvent(new MouseEvent('contextmenu', {
          bubbles: true, cancelable: true, button: 2, clientX: x, clientY: y,
        }));
      }, p),
    },
  ];
  for (const row of rightClicks) {
    test(`${row.how} on a waiting card marks it absent, then present, and never launches`, async ({ page }) => {
      await openLesson(page, { n: 3 });
      await watchMenus(page);
      const original = await page.evaluate(() => __t.card('st2').outerHTML);
      const p = await cardPoint(page, 'st2');
      await row.act(page, p);
      await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
      expect(await page.evaluate(() => __t.absentIds())).toEqual(['st2']);
      await expect(page.locator('#waiting .balloon[data-id="st2"] .absentTag')).toHaveText('Yok');
      expect(await counterText(page)).toBe('🎈 0 / 2');
      await row.act(page, p);
      await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
      expect(await page.evaluate(() => __t.absentIds())).toEqual([]);
      expect(await page.evaluate(() => __t.card('st2').outerHTML)).toBe(original);
      expect(await flying(page), 'a right-click launched').toEqual([]);
      expect(await page.evaluate(() => window.__menus)).toEqual({ asked: 2 * row.menus, open: 0 });
      // A right-click leaves nothing behind: the next left click on the card launches it.
      await tapCard(page, 'st2');
      expect(await flying(page)).toEqual(['st2']);
    });
  }

  test('a right-click on a flying balloon or on the open sky does nothing', async ({ page }) => {
    await openLesson(page, { n: 3 });
    await tapCard(page, 'st1');
    await page.evaluate(() => __t.place('st1', 200, 200));
    await watchMenus(page);
    await page.evaluate(() => {
      window.__returned = [];
      const realReturn = returnBalloon;
      window.returnBalloon = (id) => {
        window.__returned.push(id);
        return realReturn(id);
      };
    });
    const box = await page.locator('#sky > .flying[data-id="st1"] .balloonImgWrap').boundingBox();
    const places = [[box.x + box.width / 2, box.y + box.height / 2], [900, 120]];
    for (const [x, y] of places) {
      await page.mouse.click(x, y, { button: 'right' });
      await page.mouse.click(x, y, { button: 'right' });
    }
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    expect(await flying(page)).toEqual(['st1']);
    expect(await page.evaluate(() => ({ absent: __t.absentIds(), returned: window.__returned }))).toEqual({ absent: [], returned: [] });
    expect(await page.evaluate(() => window.__menus)).toEqual({ asked: 4, open: 0 });
    expect(await counterText(page)).toBe('🎈 1 / 3');
  });

  test('absence lives in memory only: not stored, and gone after a reload', async ({ page }) => {
    await openLesson(page, { n: 3 });
    const stored = await page.evaluate(() => localStorage.getItem('mirvoState'));
    const keys = await page.evaluate(() => Object.keys(localStorage).sort());
    await longPressMouse(page, 'st1');
    expect(await page.evaluate(() => __t.absentIds())).toEqual(['st1']);
    expect(await page.evaluate(() => localStorage.getItem('mirvoState'))).toBe(stored);
    expect(await page.evaluate(() => Object.keys(localStorage).sort())).toEqual(keys);
    expect(await page.evaluate(() => storedClassText())).toBe(stored);
    await page.reload();
    await page.click('#startBtn');
    await definePageHelpers(page);
    expect(await page.evaluate(() => __t.absentIds())).toEqual([]);
    expect(await counterText(page)).toBe('🎈 0 / 3');
  });

  // Each row marks st2 absent, changes the roster in the setup panel, then imports the class
  // of three again: an absence survives only while its student stays in the roster.
  const rosterChanges = [
    { what: 'nothing (the same ids come back)', act: async () => {}, absent: ['st2'] },
    { what: 'deleting the student', act: (page) => page.locator('#students .student').nth(1).locator('.del').click(), absent: [] },
    { what: 'Listeyi temizle', act: (page) => page.click('#clearBtn'), absent: [] },
    { what: 'an import without the student', act: (page) => importClass(page, { className: 'B', students: [makeClass(3).students[0]] }), absent: [] },
  ];
  for (const row of rosterChanges) {
    test(`absence after ${row.what}`, async ({ page }) => {
      await openLesson(page, { n: 3 });
      await longPressMouse(page, 'st2');
      await page.click('#editBtn');
      await row.act(page);
      await importClass(page, makeClass(3));
      await page.click('#startBtn');
      expect(await page.evaluate(() => __t.absentIds())).toEqual(row.absent);
      expect(await counterText(page)).toBe(`🎈 0 / ${3 - row.absent.length}`);
    });
  }
});

test.describe('absent today on a touch screen', () => {
  test.use({ hasTouch: true });

  test('a long touch marks and clears; its release and taps on an absent card launch nothing', async ({ page }) => {
    await openLesson(page, { n: 3 });
    const cdp = await page.context().newCDPSession(page);
    const longTouch = async (id) => {
      const before = await page.evaluate((card) => __t.card(card).classList.contains('absent'), id);
      const p = await cardPoint(page, id);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: p.x, y: p.y }] });
      await expect.poll(() => page.evaluate((card) => __t.card(card).classList.contains('absent'), id)).toBe(!before);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      await page.evaluate(() => new Promise((r) => setTimeout(r, 150)));
    };
    const touchTap = async (id) => {
      const p = await cardPoint(page, id);
      await page.touchscreen.tap(p.x, p.y);
      await page.evaluate(() => new Promise((r) => setTimeout(r, 150)));
    };

    await longTouch('st1');
    expect(await page.evaluate(() => __t.absentIds())).toEqual(['st1']);
    expect(await flying(page), 'the release').toEqual([]);
    await touchTap('st1');
    expect(await flying(page), 'a tap on the absent card').toEqual([]);
    // The next tap on another card is not swallowed.
    await touchTap('st2');
    expect(await flying(page)).toEqual(['st2']);
    await longTouch('st1');
    expect(await page.evaluate(() => __t.absentIds())).toEqual([]);
    expect(await flying(page)).toEqual(['st2']);
    await touchTap('st1');
    expect(await flying(page)).toEqual(['st2', 'st1']);
  });
});

test.describe('calm mode', () => {
  test('with reduced motion balloons fly at half speed without tilting; without it, as always', async ({ page }) => {
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await openLesson(page, { n: 2 });
    const step = () => page.evaluate(() => {
      const m = state.motion.get('st1');
      m.phase = 1;
      const { x, y, vx, vy, phase, maxX, maxY } = m;
      flight.last = 2000;
      tick(2016);
      const n = state.motion.get('st1');
      return {
        before: { x, y, vx, vy, phase, maxX, maxY },
        after: { x: n.x, y: n.y, vx: n.vx, vy: n.vy, phase: n.phase, maxX: n.maxX, maxY: n.maxY },
        transform: m.el.style.transform,
      };
    });
    await tapCard(page, 'st1');
    await page.evaluate(() => __t.place('st1', 300, 200));
    const calm = await step();
    expect(calm.after).toEqual(stepModel(calm.before, 8));
    const drawn = parseFlightTransform(calm.transform);
    expect(drawn.deg).toBe(0);
    expect(Math.abs(drawn.x - calm.after.x) + Math.abs(drawn.y - calm.after.y)).toBeLessThan(0.01);

    // The system setting changes while the page runs: the flight is exactly as without calm mode.
    // A listener added now hears the change after the page's own, added at start-up.
    await page.evaluate(() => {
      window.__changed = false;
      matchMedia('(prefers-reduced-motion: reduce)').addEventListener('change', () => { window.__changed = true; });
    });
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    await expect.poll(() => page.evaluate(() => window.__changed)).toBe(true);
    const lively = await step();
    expect(lively.after).toEqual(stepModel(lively.before, 16));
    const tilted = parseFlightTransform(lively.transform);
    expect(Math.abs(tilted.deg - Math.sin(lively.after.phase) * 1.2)).toBeLessThan(0.001);
    expect(Math.abs(tilted.deg)).toBeGreaterThan(0.5);
  });

  test('with reduced motion the celebration shows its banner without confetti', async ({ page }) => {
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await openLesson(page, { n: 1 });
    await tapCard(page, 'st1');
    const got = await page.evaluate(() => ({
      shown: !el('celebration').classList.contains('hidden'),
      banner: document.querySelector('.celebrationBanner').getBoundingClientRect().width > 200,
      pieces: document.querySelectorAll('.confettiPiece').length,
      animations: el('celebration').getAnimations({ subtree: true }).length,
    }));
    expect(got).toEqual({ shown: true, banner: true, pieces: 0, animations: 0 });
  });
});

test.describe('sound', () => {
  const soundBtn = (page) => page.locator('#soundBtn');

  test('a toggle beside the heading, on by default, kept in local storage across reloads', async ({ page }) => {
    await stubAudio(page);
    await installControls(page);
    await openBrowserMode(page, { stored: makeClass(2) });
    const place = await page.evaluate(() => {
      const b = el('soundBtn');
      const h1 = document.querySelector('.panel h1');
      const range = document.createRange();
      range.selectNodeContents(h1);
      const text = range.getBoundingClientRect();
      const r = b.getBoundingClientRect();
      const head = h1.getBoundingClientRect();
      return {
        tag: b.tagName, type: b.type,
        inHeading: h1.contains(b), inActions: !!b.closest('.actions'), inSection: !!b.closest('.panel section'),
        beside: r.left > text.right && r.top < head.bottom && r.bottom > head.top,
        insideCard: r.right <= document.querySelector('.panel').getBoundingClientRect().right,
      };
    });
    expect(place).toEqual({
      tag: 'BUTTON', type: 'button', inHeading: false, inActions: false, inSection: true, beside: true, insideCard: true,
    });
    await expect(soundBtn(page)).toHaveText('🔊 Ses açık');
    expect(await page.evaluate(() => localStorage.getItem('mirvoSound'))).toBeNull();

    await soundBtn(page).click();
    await expect(soundBtn(page)).toHaveText('🔇 Ses kapalı');
    expect(await page.evaluate(() => localStorage.getItem('mirvoSound'))).toBe('off');
    const classText = await page.evaluate(() => localStorage.getItem('mirvoState'));
    expect(classText).not.toContain('Sound');
    await page.reload();
    await expect(soundBtn(page)).toHaveText('🔇 Ses kapalı');

    // Off: a launch by a real tap makes no sound at all.
    await page.click('#startBtn');
    await definePageHelpers(page);
    await tapCard(page, 'st1');
    expect(await flying(page)).toEqual(['st1']);
    expect(await page.evaluate(() => __audio)).toEqual({ made: 0, resumed: 0, notes: [] });

    await page.click('#editBtn');
    await soundBtn(page).click();
    await expect(soundBtn(page)).toHaveText('🔊 Ses açık');
    expect(await page.evaluate(() => localStorage.getItem('mirvoSound'))).toBe('on');
    await page.reload();
    await expect(soundBtn(page)).toHaveText('🔊 Ses açık');
    // Anything but "off" counts as on.
    await page.evaluate(() => localStorage.setItem('mirvoSound', 'loud'));
    await page.reload();
    await expect(soundBtn(page)).toHaveText('🔊 Ses açık');
  });

  test('nothing sounds before the first gesture; then a soft note per launch and a chime when all are up', async ({ page }) => {
    await stubAudio(page);
    await installControls(page);
    await openBrowserMode(page, { stored: makeClass(3) });
    await definePageHelpers(page);
    // Started and launched by script alone: no user gesture yet.
    await page.evaluate(() => { el('startBtn').click(); __t.card('st1').click(); });
    expect(await flying(page)).toEqual(['st1']);
    expect(await page.evaluate(() => __audio)).toEqual({ made: 0, resumed: 0, notes: [] });

    await tapCard(page, 'st2');
    const one = await page.evaluate(() => __audio);
    expect(one.made).toBe(1);
    expect(one.resumed).toBe(1);
    expect(one.notes).toHaveLength(1);
    expect(one.notes[0].type).toBe('sine');

    await tapCard(page, 'st3');
    const all = await page.evaluate(() => __audio);
    expect(all.made, 'one context for the whole page').toBe(1);
    const chime = all.notes.slice(2);
    expect(all.notes[1].type).toBe('sine');
    expect(chime.map((n) => n.type)).toEqual(['triangle', 'triangle', 'triangle', 'triangle']);
    expect(chime.every((n, k) => k === 0 || n.freq > chime[k - 1].freq), 'a rising chime').toBe(true);
    expect(Math.min(...chime.map((n) => n.freq))).toBeGreaterThan(one.notes[0].freq);
  });

  test('a failing audio system is silent and the lesson goes on', async ({ page }) => {
    await stubAudio(page);
    await page.addInitScript(() => { window.__audioFails = true; });
    await installControls(page);
    await openBrowserMode(page, { stored: makeClass(2) });
    await noTransitions(page);
    await page.click('#startBtn');
    await definePageHelpers(page);
    await tapCard(page, 'st1');
    await tapCard(page, 'st2');
    expect(await flying(page)).toEqual(['st1', 'st2']);
    expect(await celebrationShown(page)).toBe(true);
    expect(await counterText(page)).toBe('🎈 2 / 2');
  });
});
