// The page's one keyboard: Escape closes one layer per press (the picked name, then the timer's
// or the groups' panel) and only then leaves the window's full screen; the setup panel and the balloon picker
// stay open on Escape; a text field keeps its keys; a real key is a gesture for sound; and the
// page's start-up ends with window.mirvoPageReady. Time is Playwright's fake clock.
'use strict';

const { test, expect } = require('@playwright/test');
const { openBrowserMode, openDesktopMode, failOnPageErrors } = require('./support/page');
const { makeClass, noTransitions } = require('./support/activity');
const { stubAudio } = require('./support/audio');

test.describe.configure({ mode: 'parallel', timeout: 120000 });

failOnPageErrors();

// Opens a lesson of n students in desktop mode behind the fake host, on a paused clock, and
// starts it with a real click.
async function openLesson(page, { n = 4, desktop = true } = {}) {
  await stubAudio(page);
  await page.clock.install({ time: 1000000 });
  const stored = makeClass(n);
  if (desktop) await openDesktopMode(page, { stored, loadState: JSON.stringify(stored) });
  else await openBrowserMode(page, { stored });
  await page.clock.pauseAt(1010000);
  await noTransitions(page);
  await page.click('#startBtn');
  await expect(page.locator('#setup')).toHaveClass(/hidden/);
}

// Which layers are open, and the window's full screen as the fake host holds it.
const layers = (page) => page.evaluate(() => ({
  pick: !el('pickBanner').classList.contains('hidden'),
  timerPanel: !el('timerPanel').classList.contains('hidden'),
  groupPanel: !el('groupPanel').classList.contains('hidden'),
  fullscreen: __fakeHost.fullscreen,
}));

// The host's window calls since the last look.
const windowCalls = (page) => page.evaluate(() => {
  const calls = __fakeHost.events.filter((e) => /^(is|set)Fullscreen/.test(e));
  __fakeHost.events.length = 0;
  return calls;
});

// One Escape, then time for the host's answers to come back.
async function escape(page) {
  await page.keyboard.press('Escape');
  await page.clock.runFor(50);
}

async function openPick(page) {
  await page.click('#pickBtn');
  await page.clock.runFor(1200);
  await expect(page.locator('#pickBanner')).toBeVisible();
}

test.describe('Escape, one layer per press', () => {
  // Each row: which layers are open before the first Escape, then what every press leaves
  // open, and what it asks the host.
  const rows = [
    {
      what: 'the picked name and the timer panel over a full-screen window',
      open: ['pick', 'timerPanel'],
      presses: [
        { pick: false, timerPanel: true, groupPanel: false, fullscreen: true, calls: [] },
        { pick: false, timerPanel: false, groupPanel: false, fullscreen: true, calls: [] },
        { pick: false, timerPanel: false, groupPanel: false, fullscreen: false, calls: ['isFullscreen', 'setFullscreen:false'] },
        { pick: false, timerPanel: false, groupPanel: false, fullscreen: false, calls: ['isFullscreen'] },
      ],
    },
    {
      what: 'the picked name alone',
      open: ['pick'],
      presses: [
        { pick: false, timerPanel: false, groupPanel: false, fullscreen: true, calls: [] },
        { pick: false, timerPanel: false, groupPanel: false, fullscreen: false, calls: ['isFullscreen', 'setFullscreen:false'] },
      ],
    },
    {
      what: 'the timer panel alone',
      open: ['timerPanel'],
      presses: [
        { pick: false, timerPanel: false, groupPanel: false, fullscreen: true, calls: [] },
        { pick: false, timerPanel: false, groupPanel: false, fullscreen: false, calls: ['isFullscreen', 'setFullscreen:false'] },
      ],
    },
    {
      what: 'the picked name and the groups panel',
      open: ['pick', 'groupPanel'],
      presses: [
        { pick: false, timerPanel: false, groupPanel: true, fullscreen: true, calls: [] },
        { pick: false, timerPanel: false, groupPanel: false, fullscreen: true, calls: [] },
        { pick: false, timerPanel: false, groupPanel: false, fullscreen: false, calls: ['isFullscreen', 'setFullscreen:false'] },
      ],
    },
    {
      what: 'no layer',
      open: [],
      presses: [
        { pick: false, timerPanel: false, groupPanel: false, fullscreen: false, calls: ['isFullscreen', 'setFullscreen:false'] },
      ],
    },
  ];
  for (const row of rows) {
    test(row.what, async ({ page }) => {
      await openLesson(page);
      await page.click('#fullBtn');
      await expect.poll(() => page.evaluate(() => __fakeHost.fullscreen)).toBe(true);
      if (row.open.includes('pick')) await openPick(page);
      if (row.open.includes('timerPanel')) await page.click('#timerBtn');
      if (row.open.includes('groupPanel')) await page.click('#groupBtn');
      const before = await layers(page);
      expect(before).toEqual({
        pick: row.open.includes('pick'), timerPanel: row.open.includes('timerPanel'),
        groupPanel: row.open.includes('groupPanel'), fullscreen: true,
      });
      await windowCalls(page);
      for (const [k, after] of row.presses.entries()) {
        await escape(page);
        const { calls, ...shown } = after;
        expect(await layers(page), `after Escape ${k + 1}`).toEqual(shown);
        expect(await windowCalls(page), `host calls of Escape ${k + 1}`).toEqual(calls);
      }
    });
  }

  test('a held Escape closes one layer only; its repeats do nothing more', async ({ page }) => {
    await openLesson(page);
    await page.click('#fullBtn');
    await openPick(page);
    await page.click('#timerBtn');
    await windowCalls(page);
    await page.keyboard.down('Escape');
    for (let k = 0; k < 4; k++) {
      await page.evaluate(() => document.body.dispatchEvent(new KeyboardEvent('keydown',
        { key: 'Escape', repeat: true, bubbles: true, cancelable: true })));
    }
    await page.keyboard.up('Escape');
    await page.clock.runFor(50);
    expect(await layers(page)).toEqual({ pick: false, timerPanel: true, groupPanel: false, fullscreen: true });
    expect(await windowCalls(page)).toEqual([]);
  });

  test('the setup panel and the balloon picker stay open, and full screen is left from them', async ({ page }) => {
    await openLesson(page);
    await page.click('#fullBtn');
    await page.click('#editBtn');
    await expect(page.locator('#setup')).toBeVisible();
    await page.locator('#students .balloonBtn').first().click();
    await expect(page.locator('#balloonPicker')).toBeVisible();
    await windowCalls(page);
    await escape(page);
    await expect(page.locator('#balloonPicker')).toBeVisible();
    await expect(page.locator('#setup')).toBeVisible();
    expect(await windowCalls(page)).toEqual(['isFullscreen', 'setFullscreen:false']);
    expect(await page.evaluate(() => pickerStudentId)).toBe('st1');

    // The picker closed by its button, the panel still open: the window in full screen again
    // (by the window manager, say), then Escape.
    await page.click('#pickerCloseBtn');
    await page.evaluate(() => { __fakeHost.fullscreen = true; });
    await windowCalls(page);
    await escape(page);
    await expect(page.locator('#setup')).toBeVisible();
    expect(await windowCalls(page)).toEqual(['isFullscreen', 'setFullscreen:false']);
  });
});

test.describe('a text field keeps its keys', () => {
  test('Space and Page Down type or move in the field, Enter adds, Escape is not taken from it', async ({ page }) => {
    await openLesson(page);
    await page.click('#editBtn');
    await page.click('#studentName');
    await page.keyboard.type('Ali');
    await page.keyboard.press('Space');
    await page.keyboard.press('PageDown');
    await page.keyboard.type('Can');
    await page.clock.runFor(1500);
    expect(await page.inputValue('#studentName')).toBe('Ali Can');
    await expect(page.locator('#pickBanner')).toBeHidden();

    // Escape reaches the field uncancelled; the text and the focus stay.
    await page.evaluate(() => {
      el('studentName').addEventListener('keydown', (e) => {
        window.__fieldSaw = { key: e.key, cancelled: e.defaultPrevented };
      }, { once: true });
    });
    await page.keyboard.press('Escape');
    expect(await page.evaluate(() => window.__fieldSaw)).toEqual({ key: 'Escape', cancelled: false });
    expect(await page.inputValue('#studentName')).toBe('Ali Can');
    expect(await page.evaluate(() => document.activeElement.id)).toBe('studentName');

    await page.keyboard.press('Enter');
    expect(await page.evaluate(() => state.students.map((s) => s.name))).toContain('Ali Can');
    expect(await page.inputValue('#studentName')).toBe('');
    expect(await page.evaluate(() => document.activeElement.id)).toBe('studentName');

    // Space in the class name field is a space there too.
    await page.fill('#className', '');
    await page.click('#className');
    await page.keyboard.type('2');
    await page.keyboard.press('Space');
    await page.keyboard.type('A');
    expect(await page.inputValue('#className')).toBe('2 A');
  });

  test('Escape in a field of the setup panel still leaves full screen', async ({ page }) => {
    await openLesson(page);
    await page.click('#fullBtn');
    await page.click('#editBtn');
    await page.click('#studentName');
    await page.keyboard.type('Ece');
    await windowCalls(page);
    await escape(page);
    expect(await windowCalls(page)).toEqual(['isFullscreen', 'setFullscreen:false']);
    expect(await page.inputValue('#studentName')).toBe('Ece');
  });
});

test.describe('one listener', () => {
  test('the document and every element under it have exactly one keydown listener', async ({ page }) => {
    await openLesson(page, { desktop: false });
    const cdp = await page.context().newCDPSession(page);
    const { result } = await cdp.send('Runtime.evaluate', { expression: 'document' });
    const { listeners } = await cdp.send('DOMDebugger.getEventListeners', { objectId: result.objectId, depth: -1, pierce: true });
    const keydown = listeners.filter((l) => l.type === 'keydown');
    expect(keydown.length, 'keydown listeners on the document and below').toBe(1);
    expect(keydown[0].useCapture, 'in the capture phase').toBe(true);
  });

  test('a real key press is a gesture for sound; a key sent by script is not', async ({ page }) => {
    await openLesson(page, { desktop: false });
    await page.evaluate(() => { sound.gesture = false; });
    await page.evaluate(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true })));
    expect(await page.evaluate(() => sound.gesture)).toBe(false);
    await page.keyboard.press('a');
    expect(await page.evaluate(() => sound.gesture)).toBe(true);
  });
});

test.describe('page ready', () => {
  test('in a browser, true once the script has run', async ({ page }) => {
    await openBrowserMode(page, { stored: makeClass(2) });
    expect(await page.evaluate(() => window.mirvoPageReady)).toBe(true);
  });

  // Each row: how the state file's reply ends; the flag waits for it either way.
  const replies = [
    { what: 'a class', answer: (f) => f.resolveLoad(JSON.stringify({ className: '2-B', students: [] })), className: '2-B' },
    { what: 'no state file', answer: (f) => f.resolveLoad(null), className: '1-H' },
  ];
  for (const r of replies) {
    test(`on the desktop, only once the state file's reply (${r.what}) has been handled`, async ({ page }) => {
      await openDesktopMode(page, { stored: makeClass(2), loadState: 'defer' });
      expect(await page.evaluate(() => window.mirvoPageReady === true)).toBe(false);
      await page.evaluate(`(${r.answer.toString()})(window.__fakeHost)`);
      await expect.poll(() => page.evaluate(() => window.mirvoPageReady === true)).toBe(true);
      expect(await page.evaluate(() => state.className)).toBe(r.className);
    });
  }

  test('on the desktop, also when the state file cannot be read', async ({ page }) => {
    await openDesktopMode(page, { stored: makeClass(2), loadStateError: 'no such file' });
    await expect.poll(() => page.evaluate(() => window.mirvoPageReady === true)).toBe(true);
    expect(await page.evaluate(() => state.students.length)).toBe(2);
  });
});
