// Balloon picker: the grid of sixteen pictures, choosing, and every way of closing.
'use strict';

const { test, expect } = require('@playwright/test');
const { BALLOON_NAMES, openBrowserMode, openDesktopMode, failOnPageErrors } = require('./support/page.js');

const CLASS = {
  className: '1-H',
  students: [
    { id: 'a1', name: 'Ada', photo: '', balloon: 'balon10' },
    { id: 'b2', name: 'Bora', photo: '', balloon: 'balon22' },
  ],
};

failOnPageErrors();

async function openFor(page, row) {
  await page.locator('#students .student').nth(row).locator('.balloonBtn').click();
  await expect(page.locator('#balloonPicker')).toBeVisible();
}

async function pickerState(page) {
  return page.evaluate(() => ({
    hidden: el('balloonPicker').classList.contains('hidden'),
    pickerStudentId,
    balloons: state.students.map((s) => s.balloon),
  }));
}

// The cards as [picture name, selected, check text].
async function cards(page) {
  return page.locator('#pickerGrid .pickerCard').evaluateAll((list) => list.map((c) => [
    c.querySelector('img').getAttribute('src').replace(/^assets\/(.*)\.webp$/, '$1'),
    c.classList.contains('selected'),
    c.querySelector('.pickerCheck') ? c.querySelector('.pickerCheck').textContent : null,
  ]));
}

test('the picker shows sixteen cards in catalogue order with the current one marked', async ({ page }) => {
  await openBrowserMode(page, { stored: CLASS });
  expect(await pickerState(page)).toMatchObject({ hidden: true, pickerStudentId: null });
  for (const [row, current] of [[0, 'balon10'], [1, 'balon22']]) {
    await openFor(page, row);
    expect(await pickerState(page)).toMatchObject({ hidden: false, pickerStudentId: CLASS.students[row].id });
    expect(await cards(page), `row ${row}`).toEqual(BALLOON_NAMES.map((n) => [n, n === current, n === current ? '✓' : null]));
    const shape = await page.locator('#pickerGrid .pickerCard').evaluateAll((list) => list.map((c) => [
      c.tagName, c.type, c.querySelector('img').getAttribute('alt'), c.children.length,
    ]));
    expect(shape).toEqual(BALLOON_NAMES.map((n) => ['BUTTON', 'button', '', n === current ? 2 : 1]));
    await page.click('#pickerCloseBtn');
  }
});

test('choosing a card sets the balloon, saves, refreshes the row and closes', async ({ page }) => {
  await openBrowserMode(page, { stored: CLASS });
  await openFor(page, 1);
  await page.locator('#pickerGrid .pickerCard').nth(BALLOON_NAMES.indexOf('balon17')).click();
  expect(await pickerState(page)).toEqual({ hidden: true, pickerStudentId: null, balloons: ['balon10', 'balon17'] });
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('mirvoState')));
  expect(stored.students.map((s) => s.balloon)).toEqual(['balon10', 'balon17']);
  expect(await page.locator('#students .balloonBtn img').nth(1).getAttribute('src')).toBe('assets/balon17.webp');
  await openFor(page, 1);
  expect((await cards(page)).filter((c) => c[1]).map((c) => c[0])).toEqual(['balon17']);
});

test('choosing the picture a student already has saves again and closes', async ({ page }) => {
  await openDesktopMode(page, { loadState: JSON.stringify(CLASS) });
  await expect(page.locator('#students .student')).toHaveCount(2);
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  await page.evaluate(() => { window.__fakeHost.calls.length = 0; });
  await openFor(page, 0);
  await page.locator('#pickerGrid .pickerCard.selected').click();
  expect(await pickerState(page)).toEqual({ hidden: true, pickerStudentId: null, balloons: ['balon10', 'balon22'] });
  const calls = await page.evaluate(() => window.__fakeHost.calls);
  expect(calls).toEqual([{ cmd: 'save_state', args: { contents: JSON.stringify(CLASS) } }]);
});

test('choosing does not touch the shuffle bag and allows two students the same picture', async ({ page }) => {
  await openBrowserMode(page, { stored: CLASS });
  await page.evaluate(() => { balloonPool = ['balon2', 'balon24']; });
  await openFor(page, 1);
  await page.locator('#pickerGrid .pickerCard').nth(BALLOON_NAMES.indexOf('balon10')).click();
  expect((await pickerState(page)).balloons).toEqual(['balon10', 'balon10']);
  expect(await page.evaluate(() => balloonPool)).toEqual(['balon2', 'balon24']);
});

test.describe('closing', () => {
  const closers = [
    { what: 'the close button', closes: true, act: (page) => page.click('#pickerCloseBtn') },
    { what: 'the dimmed backdrop', closes: true, act: (page) => page.locator('#balloonPicker').click({ position: { x: 6, y: 6 } }) },
    { what: 'the panel margin', closes: false, act: (page) => page.locator('.pickerPanel').click({ position: { x: 10, y: 60 } }) },
    { what: 'the title', closes: false, act: (page) => page.locator('.pickerHeader strong').click() },
    { what: 'the grid padding', closes: false, act: (page) => page.locator('#pickerGrid').click({ position: { x: 1, y: 1 } }) },
    { what: 'Escape', closes: false, act: (page) => page.keyboard.press('Escape') },
    { what: 'Enter', closes: false, act: (page) => page.keyboard.press('Enter') },
  ];
  for (const c of closers) {
    test(`${c.what} ${c.closes ? 'closes without a change' : 'leaves the picker open'}`, async ({ page }) => {
      await openBrowserMode(page, { stored: CLASS });
      await openFor(page, 1);
      const before = await page.evaluate(() => localStorage.getItem('mirvoState'));
      await c.act(page);
      expect(await pickerState(page)).toEqual({
        hidden: c.closes,
        pickerStudentId: c.closes ? null : 'b2',
        balloons: ['balon10', 'balon22'],
      });
      expect(await page.evaluate(() => localStorage.getItem('mirvoState'))).toBe(before);
    });
  }
});

test('a student removed from the roster while the picker is open gets nothing', async ({ page }) => {
  const file = { className: '1-H', students: [{ id: 'z9', name: 'Zeki', photo: '', balloon: 'balon1' }] };
  await openDesktopMode(page, { loadState: 'defer', stored: CLASS });
  await page.waitForFunction(() => typeof window.__fakeHost.resolveLoad === 'function');
  await openFor(page, 1);
  // The state file's roster arrives while the picker is open and replaces the class.
  await page.evaluate((text) => window.__fakeHost.resolveLoad(text), JSON.stringify(file));
  await expect(page.locator('#students .student strong')).toHaveText(['1. Zeki']);
  await expect(page.locator('#balloonPicker')).toBeVisible();
  await page.locator('#pickerGrid .pickerCard').nth(BALLOON_NAMES.indexOf('balon19')).click();
  expect(await pickerState(page)).toEqual({ hidden: true, pickerStudentId: null, balloons: ['balon1'] });
  expect(await page.evaluate(() => window.__fakeHost.calls.filter((c) => c.cmd === 'save_state'))).toEqual([]);
});

test('at full width the grid has six columns of 96px: rows of 6, 6 and 4', async ({ page }) => {
  await openBrowserMode(page, { stored: CLASS });
  await openFor(page, 0);
  const layout = await page.evaluate(() => {
    const boxes = Array.from(document.querySelectorAll('#pickerGrid .pickerCard')).map((c) => c.getBoundingClientRect());
    const tops = [...new Set(boxes.map((b) => Math.round(b.top)))];
    return {
      panel: document.querySelector('.pickerPanel').getBoundingClientRect().width,
      columns: getComputedStyle(el('pickerGrid')).gridTemplateColumns,
      perRow: tops.map((t) => boxes.filter((b) => Math.round(b.top) === t).length),
      square: boxes.every((b) => Math.abs(b.width - b.height) < 0.5),
    };
  });
  expect(layout).toEqual({ panel: 680, columns: '96px 96px 96px 96px 96px 96px', perRow: [6, 6, 4], square: true });
});

test('on a short window the grid scrolls and the close button stays in view', async ({ page }) => {
  await page.setViewportSize({ width: 500, height: 320 });
  await openBrowserMode(page, { stored: CLASS });
  await openFor(page, 0);
  const grid = await page.evaluate(() => ({ scroll: el('pickerGrid').scrollHeight, client: el('pickerGrid').clientHeight }));
  expect(grid.scroll).toBeGreaterThan(grid.client);
  await page.locator('#pickerGrid .pickerCard').last().scrollIntoViewIfNeeded();
  await expect(page.locator('#pickerCloseBtn')).toBeInViewport();
  await page.click('#pickerCloseBtn');
  await expect(page.locator('#balloonPicker')).toBeHidden();
});
