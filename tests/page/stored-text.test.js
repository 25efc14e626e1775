// The stored class text stays byte for byte what a fresh JSON.stringify of the class gives,
// however the roster is changed between saves, while the class name is typed in between.
'use strict';

const { test, expect } = require('@playwright/test');
const { openDesktopMode } = require('./support/page.js');

let pageErrors;
test.beforeEach(({ page }) => {
  pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e.message));
});
test.afterEach(() => {
  expect(pageErrors, 'uncaught page errors').toEqual([]);
});

const PHOTO_A = 'data:image/png;base64,' + 'QUJD'.repeat(2000);
const PHOTO_B = 'data:image/png;base64,' + 'REVG'.repeat(2000);

// Each step changes the roster in one way the page or a hand-edited store can; the class
// name is typed after each, so the saves of the keystrokes find the roster as it was left.
const STEPS = [
  ['the empty class saved as loaded', (page) => page.evaluate(() => save())],
  ['a student added through the panel', async (page) => {
    await page.fill('#studentName', 'Çağla');
    await page.press('#studentName', 'Enter');
  }],
  ['a second student added through the panel', async (page) => {
    await page.fill('#studentName', 'Ömer "Ö" <b>');
    await page.press('#studentName', 'Enter');
  }],
  ['a photo set in place', (page) => page.evaluate((p) => { state.students[0].photo = p; save(); }, PHOTO_A)],
  ['the photo replaced by one of the same length', (page) => page.evaluate((p) => { state.students[0].photo = p; save(); }, PHOTO_B)],
  ['a balloon chosen in the picker', (page) => page.evaluate(() => {
    openBalloonPicker(state.students[1].id);
    chooseBalloon(state.students[1].balloon === 'balon24' ? 'balon1' : 'balon24');
  })],
  ['a name edited in place', (page) => page.evaluate(() => { state.students[1].name += ' İ'; save(); })],
  ['a record pushed onto the same list', (page) => page.evaluate(() => {
    state.students.push({ id: 'x1', name: 'Deniz', photo: '', balloon: 'balon10' });
    save();
  })],
  ['a record replaced by an equal copy', (page) => page.evaluate(() => {
    state.students[2] = { ...state.students[2] };
    save();
  })],
  ['a record replaced by a different one', (page) => page.evaluate(() => {
    state.students[2] = { id: 'x2', name: 'Ece', photo: '', balloon: 'balon11' };
    save();
  })],
  ['the list reordered in place', (page) => page.evaluate(() => { state.students.reverse(); save(); })],
  ['a member removed', (page) => page.evaluate(() => { delete state.students[0].photo; save(); })],
  ['an extra member added', (page) => page.evaluate(() => { state.students[0].extra = 'x'; save(); })],
  ['an id of another type', (page) => page.evaluate(() => { state.students[0].id = 7; save(); })],
  ['an object value changed inside', (page) => page.evaluate(() => {
    state.students[0].photo = { kind: 'a' };
    save();
    state.students[0].photo.kind = 'b';
    save();
  })],
  ['the object value replaced by text again', (page) => page.evaluate((p) => { state.students[0].photo = p; save(); }, PHOTO_A)],
  ['a new list with the same records', (page) => page.evaluate(() => { state.students = state.students.slice(); save(); })],
  ['a student deleted through the panel', (page) => page.locator('#students .del').first().click()],
  ['the list cleared', (page) => page.evaluate(() => { clearStudents(); })],
  ['a student added to the empty list', async (page) => {
    await page.fill('#studentName', 'Ali');
    await page.press('#studentName', 'Enter');
  }],
];

// What the class must be stored as: the whole state stringified afresh.
function freshText(page) {
  return page.evaluate(() => JSON.stringify({
    className: state.className,
    students: state.students.map((s) => ({ id: s.id, name: s.name, photo: s.photo, balloon: s.balloon })),
  }));
}

async function lastSaved(page) {
  return page.evaluate(() => {
    const saves = window.__fakeHost.calls.filter((c) => c.cmd === 'save_state');
    return { count: saves.length, file: saves.length ? saves[saves.length - 1].args.contents : null,
             local: localStorage.getItem('mirvoState') };
  });
}

test('every save after a roster change stores exactly the fresh text of the class', async ({ page }) => {
  // Twenty steps of a few round trips each: more than the default on a busy machine.
  test.setTimeout(240000);
  await openDesktopMode(page, { loadState: '{"className":"2-A","students":[]}' });
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  const field = page.locator('#className');
  for (const [what, change] of STEPS) {
    await change(page);
    let saved = await lastSaved(page);
    const want = await freshText(page);
    expect(saved.file, `state file after ${what}`).toBe(want);
    expect(saved.local, `local storage after ${what}`).toBe(want);
    // Two keystrokes: each saves, with the roster untouched since the change.
    for (const key of ['x', 'ş']) {
      const before = saved.count;
      await field.press('End');
      await page.keyboard.type(key);
      saved = await lastSaved(page);
      expect(saved.count, `one save per keystroke after ${what}`).toBe(before + 1);
      const typed = await freshText(page);
      expect(JSON.parse(typed).className.endsWith(key)).toBe(true);
      expect(saved.file, `state file after typing "${key}" after ${what}`).toBe(typed);
      expect(saved.local, `local storage after typing "${key}" after ${what}`).toBe(typed);
    }
  }
});

test('a class name that is not text is stored as a fresh stringify stores it', async ({ page }) => {
  await openDesktopMode(page, { loadState: '{"className":"2-A","students":[]}' });
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  for (const value of [12, null, undefined, { a: 1 }]) {
    const [got, want] = await page.evaluate((v) => {
      state.className = v === 'undefined' ? undefined : v;
      state.students = [{ id: 's1', name: 'Ali', photo: '', balloon: 'balon1' }];
      save();
      return [localStorage.getItem('mirvoState'),
        JSON.stringify({ className: state.className, students: state.students })];
    }, value === undefined ? 'undefined' : value);
    expect(got, JSON.stringify(value)).toBe(want);
  }
});
