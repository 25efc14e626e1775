// One tap to start a lesson: ▶ on a shelved class (the switch, then the start), ▶ on a class
// of the list preview (Aktar, then that class starts), Sınıflarım after Aktar with what it
// brought in marked, the starts kept on this board, and #nowClass, the class started at this
// hour before, on a fixed clock, on the desktop and in a browser.
'use strict';

const { test, expect } = require('@playwright/test');
const { openBrowserMode, openDesktopMode, failOnPageErrors } = require('./support/page');
const { PNG_DOT } = require('./support/activity');

test.describe.configure({ mode: 'parallel' });
failOnPageErrors();
// The clock is set in Turkey's time, where the boards are, so that weekdays and hours are the
// school's.
test.use({ timezoneId: 'Europe/Istanbul' });

function student(id, name, photo = '', balloon = 'balon10') {
  return { id, name, photo, balloon };
}

function fileText(className, students) {
  return JSON.stringify({ app: 'Mirvo', version: 1, exportedAt: '2026-01-05T08:30:00.000Z', className, students }, null, 2);
}

async function idle(page) {
  await page.waitForFunction(() => window.mirvoPageReady === true && classes.startedUp && classes.pending === 0 && classes.reading === null);
}

async function openPanel(page) {
  await page.click('#classesBtn');
  await expect(page.locator('#classesPanel')).toBeVisible();
  await idle(page);
}

function cardNames(page) {
  return page.locator('#waiting .balloon .name').allTextContents();
}

function shelfNames(page) {
  return page.evaluate(() => Object.values(__fakeHost.shelf).map((t) => JSON.parse(t).className).sort());
}

function starts(page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem('mirvoStarts')));
}

// The shelf's commands and the saves, in the order sent, from `from` on.
function steps(page, from = 0) {
  return page.evaluate((n) => __fakeHost.events.slice(n).filter((e) => /^invoke:(save_state|list_classes|read_class|write_class|remove_class)$/.test(e))
    .map((e) => e.slice('invoke:'.length)), from);
}

// Monday 2 March 2026, 09:30 in Turkey, and times around it.
const MONDAY = Date.parse('2026-03-02T09:30:00+03:00');
const MINUTE = 60000;
const WEEK = 7 * 24 * 60 * MINUTE;

test.describe('▶ on a shelved class', () => {
  test('switches as a tap does, nothing lost, and starts the lesson at once', async ({ page }) => {
    const current = { className: '3-A', students: [student('c1', 'Nur', PNG_DOT)] };
    await openDesktopMode(page, { loadState: JSON.stringify(current), shelf: { k1: fileText('5-B', [student('b1', 'Ada'), student('b2', 'Bora')]) } });
    await page.clock.setFixedTime(MONDAY);
    await idle(page);
    await openPanel(page);
    await expect(page.locator('.classItem.current .classStart')).toHaveCount(0);
    // ▶ comes before 🗑️ Sil, which keeps its place at the row's end.
    expect(await page.evaluate(() => [...document.querySelectorAll('.classItem[data-id="k1"] .classTools button')].map((b) => b.className)))
      .toEqual(['classStart', 'classDelete']);
    const from = await page.evaluate(() => __fakeHost.events.length);
    await page.click('.classItem[data-id="k1"] .classStart');
    await idle(page);
    // The switch's steps in its order, with Başlat's save after the switch's: the class leaves
    // the shelf once it is stored.
    expect(await steps(page, from)).toEqual(['read_class', 'write_class', 'save_state', 'save_state', 'remove_class']);
    await expect(page.locator('#setup')).toBeHidden();
    await expect(page.locator('#classesPanel')).toBeHidden();
    expect(await cardNames(page)).toEqual(['Ada', 'Bora']);
    expect(await shelfNames(page)).toEqual(['3-A']);
    expect(await page.evaluate(() => JSON.parse(Object.values(__fakeHost.shelf)[0]).students)).toEqual(current.students);
    expect(await starts(page), 'the start is kept').toEqual([{ className: '5-B', at: MONDAY }]);
  });

  test('the delete question takes the place of ▶, and a failing switch starts nothing', async ({ page }) => {
    await openDesktopMode(page, { loadState: JSON.stringify({ className: '3-A', students: [student('c1', 'Nur')] }), shelf: { k1: fileText('5-B', [student('b1', 'Ada')]) } });
    await idle(page);
    await openPanel(page);
    await page.click('.classItem[data-id="k1"] .classDelete');
    await expect(page.locator('.classItem[data-id="k1"] .classStart')).toHaveCount(0);
    await page.click('.classItem[data-id="k1"] .classDeleteNo');
    await page.evaluate(() => { __fakeHost.failures.read_class = 'Permission denied (os error 13)'; });
    await page.click('.classItem[data-id="k1"] .classStart');
    await idle(page);
    expect(await page.evaluate(() => __fakeHost.alerts)).toEqual(['Sınıf değiştirilemedi: Permission denied (os error 13)']);
    await expect(page.locator('#setup')).toBeVisible();
    expect(await page.evaluate(() => [state.className, localStorage.getItem('mirvoStarts')])).toEqual(['3-A', null]);
  });
});

// A spreadsheet of three classes, each a sheet named after it.
const LIST = 'liste.xlsx';
const LIST_SHEETS = [
  { name: '5-A', rows: [['Adı', 'Soyadı'], ['ADA', 'SU'], ['BORA', 'TAN']] },
  { name: '6-B', rows: [['Adı', 'Soyadı'], ['FATMA', 'GÜL'], ['GİZEM', 'SU']] },
  { name: '7-C', rows: [['Adı', 'Soyadı'], ['HAKAN', 'OK']] },
];

async function openList(page, options) {
  await openDesktopMode(page, options);
  await idle(page);
  await page.evaluate(([name, sheets]) => openListFile(name, { sheets }), [LIST, LIST_SHEETS]);
  await expect(page.locator('#listPreview')).toBeVisible();
  await idle(page);
}

// Sınıflarım's rows: name, mark and whether it has ▶.
function classRows(page) {
  return page.evaluate(() => [...document.querySelectorAll('#classesList .classItem')].map((item) => ({
    name: item.querySelector('.classTitle').textContent,
    mark: item.querySelector('.classMark') ? item.querySelector('.classMark').textContent : null,
    start: !!item.querySelector('.classStart'),
  })));
}

test.describe('Aktar', () => {
  test('opens Sınıflarım with the classes it brought in marked "yeni" or "güncellendi", each with its ▶', async ({ page }) => {
    await openList(page, {
      loadState: JSON.stringify({ className: '5-A', students: [student('a1', 'Ada')] }),
      shelf: { k1: fileText('6-B', [student('b1', 'Fatma'), student('b2', 'Gizem')]), k2: fileText('8-D', [student('d1', 'Deniz')]) },
    });
    await expect(page.locator('#classesPanel'), 'opened with the program, from the setup panel').toBeHidden();
    await page.click('#listImportConfirm');
    await idle(page);
    await expect(page.locator('#listPreview')).toBeHidden();
    await expect(page.locator('#classesPanel')).toBeVisible();
    expect(await classRows(page)).toEqual([
      { name: '5-A', mark: 'güncellendi', start: false },
      { name: '6-B', mark: null, start: true },
      { name: '7-C', mark: 'yeni', start: true },
      { name: '8-D', mark: null, start: true },
    ]);
    // The marks are this Aktar's only.
    await page.click('#classesCloseBtn');
    await openPanel(page);
    expect((await classRows(page)).map((r) => r.mark)).toEqual([null, null, null, null]);
    // From Sınıflarım, it stays open with the marks.
    await page.evaluate(([name, sheets]) => openListFile(name, { sheets }), [LIST, LIST_SHEETS]);
    await expect(page.locator('#listPreview')).toBeVisible();
    await idle(page);
    await page.locator('.listClass[data-name="6-B"] input').uncheck();
    await page.click('#listImportConfirm');
    await idle(page);
    await expect(page.locator('#classesPanel')).toBeVisible();
    expect((await classRows(page)).map((r) => r.mark)).toEqual([null, null, null, null]);
  });

  test('during the lesson, Sınıflarım opens over the sky, and a row opens its class on the setup panel', async ({ page }) => {
    await openList(page, { loadState: JSON.stringify({ className: '5-A', students: [student('a1', 'Ada')] }) });
    await page.keyboard.press('Escape');
    await page.click('#startBtn');
    await page.evaluate(([name, sheets]) => openListFile(name, { sheets }), [LIST, LIST_SHEETS]);
    await expect(page.locator('#listPreview')).toBeVisible();
    await idle(page);
    await page.click('#listImportConfirm');
    await idle(page);
    await expect(page.locator('#classesPanel')).toBeVisible();
    await expect(page.locator('#setup')).toBeHidden();
    expect(await cardNames(page), 'the sky shows the class brought up to date').toEqual(['Ada', 'Bora']);
    expect((await classRows(page)).map((r) => [r.name, r.mark])).toEqual([['5-A', 'güncellendi'], ['6-B', 'yeni'], ['7-C', 'yeni']]);
    await page.click('#classesList .classItem:has-text("7-C") .classTitle');
    await idle(page);
    await expect(page.locator('#setup')).toBeVisible();
    await expect(page.locator('#className')).toHaveValue('7-C');
    expect(await shelfNames(page)).toEqual(['5-A', '6-B']);
  });
});

test.describe('▶ in the list preview', () => {
  test('brings in the checked classes as Aktar does and starts that class, checking it first', async ({ page }) => {
    const current = { className: '9-E', students: [student('e1', 'Emre')] };
    await openList(page, { loadState: JSON.stringify(current), shelf: { k1: fileText('6-B', [student('b1', 'Fatma')]) } });
    await expect(page.locator('.listClass .listStart')).toHaveText(['▶', '▶', '▶']);
    await page.locator('.listClass[data-name="5-A"] input').uncheck();
    await page.locator('.listClass[data-name="7-C"] input').uncheck();
    await page.click('.listClass[data-name="7-C"] .listStart');
    await idle(page);
    await expect(page.locator('#listPreview')).toBeHidden();
    await expect(page.locator('#classesPanel')).toBeHidden();
    await expect(page.locator('#setup')).toBeHidden();
    expect(await cardNames(page)).toEqual(['Hakan']);
    expect(await page.evaluate(() => state.className)).toBe('7-C');
    // 6-B, checked, was brought up to date; 5-A, unchecked, was not brought in; 9-E is kept.
    expect(await shelfNames(page)).toEqual(['6-B', '9-E']);
    const sixB = await page.evaluate(() => Object.values(__fakeHost.shelf).map((t) => JSON.parse(t)).find((c) => c.className === '6-B'));
    expect(sixB.students.map((s) => s.name)).toEqual(['Fatma', 'Gizem']);
    expect((await starts(page)).map((s) => s.className)).toEqual(['7-C']);
  });

  test('with an empty current class, the class whose ▶ was tapped is the one that starts', async ({ page }) => {
    await openList(page, { loadState: JSON.stringify({ className: 'Sınıfım', students: [] }) });
    await page.click('.listClass[data-name="6-B"] .listStart');
    await idle(page);
    await expect(page.locator('#setup')).toBeHidden();
    expect(await page.evaluate(() => state.className)).toBe('6-B');
    expect(await cardNames(page)).toEqual(['Fatma', 'Gizem']);
    expect(await shelfNames(page), 'the first class, which Aktar opened, went back onto the shelf').toEqual(['5-A', '7-C']);
    expect(await page.evaluate(() => __fakeHost.alerts)).toEqual([]);
  });

  test('when the class cannot be written, nothing starts and Sınıflarım shows what came in', async ({ page }) => {
    await openList(page, { loadState: JSON.stringify({ className: '9-E', students: [student('e1', 'Emre')] }) });
    await page.evaluate(() => {
      __fakeHost.handlers.write_class = ({ id, contents }) => {
        if (JSON.parse(contents).className === '7-C') throw 'No space left on device (os error 28)';
        __fakeHost.shelf[id] = contents;
        return null;
      };
    });
    await page.click('.listClass[data-name="7-C"] .listStart');
    await idle(page);
    expect(await page.evaluate(() => __fakeHost.alerts)).toEqual(['Şu sınıflar aktarılamadı: 7-C (No space left on device (os error 28))']);
    await expect(page.locator('#classesPanel')).toBeVisible();
    expect(await page.evaluate(() => state.className)).toBe('9-E');
    expect((await classRows(page)).map((r) => [r.name, r.mark])).toEqual([['5-A', 'yeni'], ['6-B', 'yeni'], ['9-E', null]]);
  });
});

test.describe('the starts kept on this board', () => {
  test('Başlat keeps each start of a class with students, at most 500, the oldest dropped', async ({ page }) => {
    const old = Array.from({ length: 500 }, (_, i) => ({ className: 'K' + i, at: MONDAY - (500 - i) * WEEK }));
    await page.addInitScript((list) => {
      if (!sessionStorage.getItem('__startsSeeded')) {
        localStorage.setItem('mirvoStarts', JSON.stringify(list));
        sessionStorage.setItem('__startsSeeded', '1');
      }
    }, old);
    await openBrowserMode(page, { stored: { className: ' 4-B ', students: [student('b1', 'Ada')] } });
    await page.clock.setFixedTime(MONDAY);
    await page.waitForFunction(() => window.mirvoPageReady === true);
    await page.click('#startBtn');
    const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('mirvoStarts')));
    expect(kept).toHaveLength(500);
    expect(kept[0]).toEqual(old[1]);
    expect(kept[499], 'the name as Başlat leaves it').toEqual({ className: '4-B', at: MONDAY });
    // A start without students is no lesson.
    await page.click('#editBtn');
    await page.click('#clearBtn');
    await page.click('#startBtn');
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('mirvoStarts')).length)).toBe(500);
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('mirvoStarts'))[499].className)).toBe('4-B');
  });
});

// Seeds the starts and a class before the page loads, on the fixed clock.
async function seedStarts(page, list) {
  await page.addInitScript((l) => {
    if (!sessionStorage.getItem('__startsSeeded')) {
      localStorage.setItem('mirvoStarts', JSON.stringify(l));
      sessionStorage.setItem('__startsSeeded', '1');
    }
  }, list);
}

// What #nowClass offers: its two lines, or null when hidden.
function offered(page) {
  return page.evaluate(() => (el('nowClass').classList.contains('hidden') ? null
    : [el('nowClass').querySelector('.nowClassName').textContent, el('nowClass').querySelector('.nowClassWhen').textContent]));
}

test.describe('#nowClass', () => {
  const at = (ms) => ({ className: '5-B', at: MONDAY + ms });
  const cases = [
    { what: 'a week ago at this hour', starts: [at(-WEEK - 5 * MINUTE)], offers: '5-B' },
    { what: 'four weeks ago, 40 minutes later in the day', starts: [at(-4 * WEEK + 40 * MINUTE)], offers: '5-B' },
    { what: 'two weeks ago, 40 minutes earlier in the day', starts: [at(-2 * WEEK - 40 * MINUTE)], offers: '5-B' },
    { what: 'today, twenty minutes ago: the lesson under way', starts: [at(-20 * MINUTE)], offers: null },
    { what: 'a week ago, 41 minutes earlier in the day', starts: [at(-WEEK - 41 * MINUTE)], offers: null },
    { what: 'five weeks ago', starts: [at(-5 * WEEK)], offers: null },
    { what: 'yesterday at this hour', starts: [at(-WEEK / 7)], offers: null },
    { what: 'on another weekday at this hour', starts: [at(-WEEK + 2 * WEEK / 7)], offers: null },
    { what: 'a start later than now', starts: [at(10 * MINUTE)], offers: null },
    { what: 'no start at all', starts: [], offers: null },
    { what: 'the class started most often, over one started last',
      starts: [at(-2 * WEEK), { className: '6-C', at: MONDAY - WEEK }, at(-3 * WEEK + 10 * MINUTE)], offers: '5-B' },
    { what: 'at a tie, the one started last, under the name it had then',
      starts: [at(-2 * WEEK), { className: '6-C', at: MONDAY - 3 * WEEK }, { className: '6 c', at: MONDAY - WEEK }, at(-4 * WEEK)], offers: '6 c' },
    { what: 'entries that are no starts are passed over',
      starts: [null, { className: 5, at: MONDAY - WEEK }, { className: '', at: MONDAY - WEEK }, { className: '7-A', at: 'x' }, at(-WEEK)], offers: '5-B' },
  ];
  test('offers the class started on this weekday within 40 minutes of now in the last four weeks, or nothing', async ({ page }) => {
    await openBrowserMode(page, { stored: { className: '1-H', students: [student('h1', 'Nur')] } });
    await page.clock.setFixedTime(MONDAY);
    await page.waitForFunction(() => window.mirvoPageReady === true);
    for (const c of cases) {
      // Shown anew as the setup panel shows its class.
      await page.evaluate((list) => {
        localStorage.setItem('mirvoStarts', JSON.stringify(list));
        renderStudents();
      }, c.starts);
      expect(await offered(page), c.what).toEqual(c.offers === null ? null : ['▶ ' + c.offers, 'bu saatte']);
    }
    // Storage that holds no list, or none at all.
    for (const text of ['{"a":1}', 'not json']) {
      await page.evaluate((t) => {
        localStorage.setItem('mirvoStarts', t);
        renderStudents();
      }, text);
      expect(await offered(page), text).toBeNull();
    }
  });

  test('is shown when the page starts with the setup panel, and its tap switches to the shelved class and starts it', async ({ page }) => {
    await seedStarts(page, [{ className: '5-B', at: MONDAY - WEEK + 3 * MINUTE }, { className: '7-A', at: MONDAY - WEEK + 60 * MINUTE }]);
    await page.clock.setFixedTime(MONDAY);
    await openDesktopMode(page, {
      loadState: JSON.stringify({ className: '7-A', students: [student('a1', 'Efe')] }),
      shelf: { k1: fileText('5-B', [student('b1', 'Ada'), student('b2', 'Bora')]) },
    });
    await idle(page);
    expect(await offered(page)).toEqual(['▶ 5-B', 'bu saatte']);
    expect(await page.evaluate(() => __fakeHost.calls.map((c) => c.cmd)), 'nothing is asked of the host for it').toEqual(['load_state']);
    await page.click('#nowClass');
    await idle(page);
    await expect(page.locator('#setup')).toBeHidden();
    expect(await cardNames(page)).toEqual(['Ada', 'Bora']);
    expect(await shelfNames(page)).toEqual(['7-A']);
    expect((await starts(page)).map((s) => [s.className, s.at])).toEqual([
      ['5-B', MONDAY - WEEK + 3 * MINUTE], ['7-A', MONDAY - WEEK + 60 * MINUTE], ['5-B', MONDAY],
    ]);
  });

  test('its tap starts the current class, a class of the school (read for it), or says that the class is gone', async ({ page }) => {
    await seedStarts(page, [{ className: '6-A', at: MONDAY - WEEK }]);
    await page.clock.setFixedTime(MONDAY);
    await openDesktopMode(page, {
      loadState: JSON.stringify({ className: '6-A', students: [student('a1', 'Efe')] }),
      schoolFiles: [{ id: 'f1', name: 'okul.xlsx', place: 'school', sheets: [{ name: '8-C', rows: [['Ad Soyad'], ['Gül Tan']] }] }],
    });
    await idle(page);
    await page.click('#nowClass');
    await idle(page);
    await expect(page.locator('#setup')).toBeHidden();
    expect(await cardNames(page), 'the current class').toEqual(['Efe']);

    await page.evaluate((t) => localStorage.setItem('mirvoStarts', JSON.stringify([{ className: '8-C', at: t }])), MONDAY - 2 * WEEK);
    await page.click('#editBtn');
    expect(await offered(page)).toEqual(['▶ 8-C', 'bu saatte']);
    await page.click('#nowClass');
    await idle(page);
    await expect(page.locator('#setup')).toBeHidden();
    // A column of full names reads as given names and a surname, and a class comes in with its
    // children's given names, as the list import brings it by default.
    expect(await cardNames(page), 'the school\'s class').toEqual(['Gül']);
    expect(await shelfNames(page)).toEqual(['6-A']);

    await page.evaluate((t) => localStorage.setItem('mirvoStarts', JSON.stringify([{ className: '9-Z', at: t }])), MONDAY - WEEK);
    await page.click('#editBtn');
    await page.click('#nowClass');
    await idle(page);
    expect(await page.evaluate(() => __fakeHost.alerts)).toEqual(['Bu sınıf bulunamadı: 9-Z']);
    await expect(page.locator('#setup')).toBeVisible();
    expect(await page.evaluate(() => state.className)).toBe('8-C');
  });

  test('in a browser it works from the classes the browser has', async ({ page }) => {
    await seedStarts(page, [{ className: '5-B', at: MONDAY - 3 * WEEK - 15 * MINUTE }]);
    await page.clock.setFixedTime(MONDAY);
    await openBrowserMode(page, { stored: { className: '5-B', students: [student('b1', 'Ada')] } });
    await page.waitForFunction(() => window.mirvoPageReady === true && classes.pending === 0);
    // 5-B goes onto the browser's shelf, and a new class 7-A is made.
    await page.click('#classesBtn');
    await page.waitForFunction(() => classes.pending === 0);
    await page.click('#newClassBtn');
    await page.waitForFunction(() => classes.pending === 0);
    await page.fill('#className', '7-A');
    await page.fill('#studentName', 'Efe');
    await page.press('#studentName', 'Enter');
    expect(await offered(page)).toEqual(['▶ 5-B', 'bu saatte']);
    await page.click('#nowClass');
    await page.waitForFunction(() => classes.pending === 0);
    await expect(page.locator('#setup')).toBeHidden();
    expect(await cardNames(page)).toEqual(['Ada']);
    await page.click('#editBtn');
    await page.click('#classesBtn');
    await page.waitForFunction(() => classes.pending === 0);
    await expect(page.locator('#classesList .classTitle')).toHaveText(['5-B', '7-A']);
    await expect(page.locator('#schoolClasses')).toBeHidden();
    await expect(page.locator('#stickClasses')).toBeHidden();
  });
});
