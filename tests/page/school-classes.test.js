// The school's and a stick's classes in Sınıflarım, behind a fake host that lists and reads
// them: the two parts after the shelf, what is read and when (only when the panel opens or the
// files change, each file once while it is listed, one file at a time), a file that cannot be
// read, the stick's banner on the setup panel and on the sky, a school class's ▶ (a copy with
// its ids, or the class of that name brought up to date), and a browser, which has none of it.
'use strict';

const path = require('path');
const { test, expect } = require('@playwright/test');
const { openBrowserMode, openDesktopMode, failOnPageErrors } = require('./support/page');
const { BALLOON_NAMES, PNG_DOT } = require('./support/activity');

test.describe.configure({ mode: 'parallel' });
failOnPageErrors();

const ARTIFACTS = path.join(__dirname, '..', '..', 'build', 'artifacts');

function student(id, name, photo = '', balloon = 'balon10') {
  return { id, name, photo, balloon };
}

// The text of a class file as the export writes it.
function fileText(className, students) {
  return JSON.stringify({ app: 'Mirvo', version: 1, exportedAt: '2026-01-05T08:30:00.000Z', className, students }, null, 2);
}

const FIVE_B = [student('b1', 'Ada', PNG_DOT, 'balon12'), student('b2', 'Bora', '', 'balon13'), student('b3', 'Cem', '', 'nope')];

// A spreadsheet of two sheets named after their classes, with given and family names.
const SIXES = [
  { name: '6-A', rows: [['S.No', 'Adı', 'Soyadı', 'Cinsiyeti'], ['1', 'ALİ', 'KAYA', 'Erkek'], ['2', 'ALİ', 'ÇELİK', 'Erkek'], ['3', 'ECE', 'SU', 'Kız']] },
  { name: '6-B', rows: [['Adı Soyadı'], ['Nil Ak'], ['Oğuz Er']] },
];

// The school's folder: a class file, a spreadsheet of two classes, a CSV list (given to the
// page as bytes), a class file that is no class and one that the host cannot read.
const SCHOOL = [
  { id: 'f1', name: '5-B.sinif', place: 'school', text: fileText('5-B', FIVE_B) },
  { id: 'f2', name: 'altilar.xlsx', place: 'school', sheets: SIXES },
  { id: 'f3', name: '4-Ç.csv', place: 'school', data: Buffer.from('Ad;Soyad\nDeniz;Ay\nİpek;Öz\n').toString('base64') },
  { id: 'f4', name: 'bozuk.sinif', place: 'school', text: '{"className": "Yarım", "students": [' },
  { id: 'f5', name: 'kilitli.sinif', place: 'school', error: 'Permission denied (os error 13)' },
];
// A stick with a class file and a list of three classes.
const STICK = [
  { id: 'u1', name: 'Mirvo/7-A.sinif', place: 'stick', text: fileText('7-A', [student('a1', 'Efe'), student('a2', 'Fulya')]) },
  { id: 'u2', name: 'liste.ods', place: 'stick', sheets: [
    { name: '8-A', rows: [['Ad Soyad'], ['Gül Tan']] },
    { name: '8-B', rows: [['Ad Soyad'], ['Hale Un'], ['Işık Ün']] },
  ] },
];

async function idle(page) {
  await page.waitForFunction(() => window.mirvoPageReady === true && classes.pending === 0 && classes.reading === null);
}

async function openPanel(page) {
  await page.click('#classesBtn');
  await expect(page.locator('#classesPanel')).toBeVisible();
  await idle(page);
}

// A part's rows as the teacher sees them.
function partItems(page, id) {
  return page.evaluate((part) => [...document.querySelectorAll('#' + part + ' .classItem')].map((item) => ({
    name: item.dataset.name,
    title: item.querySelector('.classTitle').textContent,
    count: item.querySelector('.classCount').textContent,
    start: item.querySelector('.classStart') ? item.querySelector('.classStart').textContent : null,
  })), id);
}

// The host commands sent so far, by name.
function commands(page) {
  return page.evaluate(() => __fakeHost.calls.map((c) => c.cmd));
}

function reads(page) {
  return page.evaluate(() => __fakeHost.calls.filter((c) => c.cmd === 'read_school_file').map((c) => c.args.id));
}

function parsedShelf(page) {
  return page.evaluate(() => Object.values(__fakeHost.shelf).map((t) => JSON.parse(t)));
}

// The names on the waiting cards.
function cardNames(page) {
  return page.locator('#waiting .balloon .name').allTextContents();
}

test.describe('the parts', () => {
  test('show the school\'s and the stick\'s classes after the shelf, named as the import names them, each with its count and ▶', async ({ page }) => {
    await openDesktopMode(page, {
      loadState: JSON.stringify({ className: '3-A', students: [student('c1', 'Nur')] }),
      shelf: { k1: fileText('2-D', [student('d1', 'Oya')]) },
      schoolFiles: [...SCHOOL, ...STICK],
    });
    await idle(page);
    expect(await commands(page), 'nothing is read before the panel opens').toEqual(['load_state']);
    await openPanel(page);
    await expect(page.locator('#schoolClasses .classesPartTitle')).toHaveText('🏫 Okulun sınıfları');
    await expect(page.locator('#stickClasses .classesPartTitle')).toHaveText('💾 USB bellek');
    expect(await partItems(page, 'schoolClasses')).toEqual([
      { name: '4-Ç', title: '4-Ç', count: '2 öğrenci', start: '▶' },
      { name: '5-B', title: '5-B', count: '3 öğrenci', start: '▶' },
      { name: '6-A', title: '6-A', count: '3 öğrenci', start: '▶' },
      { name: '6-B', title: '6-B', count: '2 öğrenci', start: '▶' },
    ]);
    expect(await partItems(page, 'stickClasses')).toEqual([
      { name: '7-A', title: '7-A', count: '2 öğrenci', start: '▶' },
      { name: '8-A', title: '8-A', count: '1 öğrenci', start: '▶' },
      { name: '8-B', title: '8-B', count: '2 öğrenci', start: '▶' },
    ]);
    // Every class row has its ▶ but the current class's.
    await expect(page.locator('#classesList .classItem:not(.current) .classStart')).toHaveText(['▶']);
    await expect(page.locator('#classesList .classItem.current .classStart')).toHaveCount(0);
    // The parts come after the shelf's list, in this order, inside the sheet.
    expect(await page.evaluate(() => {
      const order = [...el('classesPanel').querySelectorAll('#classesList, #schoolClasses, #stickClasses, #classesNote')];
      return order.map((e) => e.id);
    })).toEqual(['classesList', 'schoolClasses', 'stickClasses', 'classesNote']);
    // Each listed file was read once, the unreadable one too, and nothing was asked to be written.
    expect((await reads(page)).sort()).toEqual(['f1', 'f2', 'f3', 'f4', 'f5', 'u1', 'u2']);
    expect((await commands(page)).filter((c) => /write|remove|save/.test(c))).toEqual([]);
    await expect(page.locator('#classesNote')).toBeHidden();
  });

  test('a part without classes is hidden, and a changed listing reads only its new files and forgets the gone', async ({ page }) => {
    await openDesktopMode(page, { schoolFiles: SCHOOL.slice(0, 2) });
    await idle(page);
    await openPanel(page);
    await expect(page.locator('#stickClasses')).toBeHidden();
    expect(await reads(page)).toEqual(['f1', 'f2']);
    // Opened again unchanged: listed again, nothing read again, and drawn at once.
    await page.click('#classesCloseBtn');
    await page.evaluate(() => { __fakeHost.calls.length = 0; });
    await page.click('#classesBtn');
    expect((await partItems(page, 'schoolClasses')).map((i) => i.name), 'drawn before any answer').toEqual(['5-B', '6-A', '6-B']);
    await idle(page);
    expect(await commands(page)).toEqual(['list_school_files', 'list_classes']);
    // The spreadsheet goes, a stick comes: only the stick's files are read.
    await page.evaluate((stick) => {
      __fakeHost.calls.length = 0;
      __fakeHost.schoolFiles = [__fakeHost.schoolFiles[0], ...stick];
      schoolFilesChanged();
    }, STICK);
    await idle(page);
    expect(await reads(page)).toEqual(['u1', 'u2']);
    expect((await partItems(page, 'schoolClasses')).map((i) => i.name)).toEqual(['5-B']);
    expect((await partItems(page, 'stickClasses')).map((i) => i.name)).toEqual(['7-A', '8-A', '8-B']);
    // A file that could not be read is tried again at the next reading; one that was read is not.
    await page.evaluate(() => {
      __fakeHost.calls.length = 0;
      __fakeHost.schoolFiles.push({ id: 'f9', name: '9-A.sinif', place: 'school', error: 'Input/output error (os error 5)' });
      schoolFilesChanged();
    });
    await idle(page);
    await page.evaluate((text) => {
      __fakeHost.schoolFiles[__fakeHost.schoolFiles.length - 1] = { id: 'f9', name: '9-A.sinif', place: 'school', text };
      schoolFilesChanged();
    }, fileText('9-A', [student('n1', 'Naz')]));
    await idle(page);
    expect(await reads(page)).toEqual(['f9', 'f9']);
    expect((await partItems(page, 'schoolClasses')).map((i) => i.name)).toEqual(['5-B', '9-A']);
  });

  test('a change that comes while the files are read has them listed once more, and the reading lets the page run between files', async ({ page }) => {
    const many = Array.from({ length: 6 }, (_, i) => ({ id: 'm' + i, name: 'sinif' + i + '.sinif', place: 'school', text: fileText('1-' + 'ABCDEF'[i], [student('x' + i, 'Öğrenci ' + i)]) }));
    await openDesktopMode(page, { schoolFiles: many });
    await idle(page);
    const order = await page.evaluate(async () => {
      const log = [];
      const real = __HOST__.invoke;
      // Each read schedules a task; the next read is asked for only after that task has run.
      __HOST__.invoke = (cmd, args) => {
        if (cmd === 'read_school_file') {
          log.push('read ' + args.id);
          setTimeout(() => log.push('task ' + args.id), 0);
        }
        if (cmd === 'list_school_files') log.push('list');
        return real.call(__HOST__, cmd, args);
      };
      schoolFilesChanged();
      // A change during the reading: a new file, after the others.
      __fakeHost.schoolFiles.push({ id: 'late', name: 'gec.sinif', place: 'school', text: __fakeHost.schoolFiles[0].text.replace('1-A', '1-G') });
      schoolFilesChanged();
      await classes.reading;
      await new Promise((r) => setTimeout(r, 0));
      return log;
    });
    expect(order[0]).toBe('list');
    // Every file is read once; the one listed later is read after the second listing.
    expect(order.filter((e) => e.startsWith('read')).sort()).toEqual(['read late', 'read m0', 'read m1', 'read m2', 'read m3', 'read m4', 'read m5']);
    expect(order.filter((e) => e === 'list')).toHaveLength(2);
    expect(order.indexOf('read late')).toBeGreaterThan(order.lastIndexOf('list'));
    for (const id of ['m0', 'm1', 'm2', 'm3', 'm4']) {
      const next = order.find((e, k) => k > order.indexOf('read ' + id) && e.startsWith('read'));
      expect(order.indexOf('task ' + id), 'the page ran between ' + id + ' and ' + next).toBeLessThan(order.indexOf(next));
    }
    await openPanel(page);
    expect((await partItems(page, 'schoolClasses')).map((i) => i.name)).toEqual(['1-A', '1-B', '1-C', '1-D', '1-E', '1-F', '1-G']);
  });

  test('answers that are no files of the school are left out, and the rest shown', async ({ page }) => {
    await openDesktopMode(page, { schoolFiles: [SCHOOL[0]] });
    await idle(page);
    await page.evaluate(() => {
      __fakeHost.handlers.list_school_files = () => [
        { id: 'f1', name: '5-B.sinif', place: 'school' },
        { id: 'x1', name: 'a.sinif', place: 'desk' },
        { id: '', name: 'b.sinif', place: 'school' },
        { id: 7, name: 'c.sinif', place: 'school' },
        null,
        { id: 'x2', place: 'stick' },
      ];
    });
    await openPanel(page);
    expect(await reads(page)).toEqual(['f1']);
    expect((await partItems(page, 'schoolClasses')).map((i) => i.name)).toEqual(['5-B']);
    // A listing that is no list, or that fails, keeps what was read.
    for (const answer of [() => ({ files: [] }), () => { throw 'Permission denied (os error 13)'; }]) {
      await page.evaluate((text) => {
        __fakeHost.handlers.list_school_files = eval(text);
        schoolFilesChanged();
      }, answer.toString());
      await idle(page);
      expect((await partItems(page, 'schoolClasses')).map((i) => i.name)).toEqual(['5-B']);
    }
    // A class file's name that looks like markup stays text.
    await page.evaluate((text) => {
      delete __fakeHost.handlers.list_school_files;
      __fakeHost.schoolFiles = [{ id: 'e1', name: 'x.sinif', place: 'school', text }];
      schoolFilesChanged();
    }, fileText('<img src=x onerror="window.__hit=1">', [student('e', '<b>E</b>')]));
    await idle(page);
    expect((await partItems(page, 'schoolClasses')).map((i) => i.title)).toEqual(['<img src=x onerror="window.__hit=1">']);
    expect(await page.locator('#schoolClasses img, #schoolClasses b').count()).toBe(0);
    expect(await page.evaluate(() => window.__hit)).toBeUndefined();
  });
});

test.describe('the stick\'s banner', () => {
  test('tells the stick\'s classes over the setup panel and the sky, opens Sınıflarım, and goes with the stick', async ({ page }) => {
    await openDesktopMode(page, {
      loadState: JSON.stringify({ className: '3-A', students: [student('c1', 'Nur'), student('c2', 'Pelin')] }),
      schoolFiles: SCHOOL.slice(0, 1),
    });
    await idle(page);
    await page.evaluate(() => schoolFilesChanged());
    await idle(page);
    await expect(page.locator('#stickBanner'), 'no stick, no banner').toBeHidden();
    await page.evaluate((stick) => {
      __fakeHost.schoolFiles.push(...stick);
      schoolFilesChanged();
    }, STICK);
    await idle(page);
    const banner = page.locator('#stickBanner');
    await expect(banner).toHaveText('💾 USB bellekte 3 sınıf');
    // Seen on top of the setup panel, where a tap reaches it.
    const onTop = () => page.evaluate(() => {
      const box = el('stickBanner').getBoundingClientRect();
      return document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) === el('stickBanner');
    });
    expect(await onTop()).toBe(true);
    await banner.click();
    await expect(page.locator('#classesPanel')).toBeVisible();
    await idle(page);
    expect((await partItems(page, 'stickClasses')).map((i) => i.name)).toEqual(['7-A', '8-A', '8-B']);
    await page.keyboard.press('Escape');
    await expect(page.locator('#classesPanel')).toBeHidden();
    await expect(banner, 'Escape leaves the banner').toBeVisible();

    // On the sky too; there ▶ on a stick class starts it.
    await page.click('#startBtn');
    await expect(page.locator('#setup')).toBeHidden();
    expect(await onTop()).toBe(true);
    await banner.click();
    await expect(page.locator('#classesPanel')).toBeVisible();
    await idle(page);
    await page.click('#stickClasses .classItem[data-name="8-B"] .classStart');
    await idle(page);
    await expect(page.locator('#classesPanel')).toBeHidden();
    await expect(page.locator('#setup')).toBeHidden();
    // A column of whole names reads as given names and surnames; the class comes in with given
    // names, as the list import brings one by default.
    expect(await cardNames(page), 'one column of whole names').toEqual(['Hale', 'Işık']);
    expect((await parsedShelf(page)).map((c) => [c.className, c.students.map((s) => s.name)])).toEqual([['3-A', ['Nur', 'Pelin']]]);

    // The stick goes: its classes and the banner go.
    await page.evaluate(() => {
      __fakeHost.schoolFiles = __fakeHost.schoolFiles.filter((f) => f.place !== 'stick');
      schoolFilesChanged();
    });
    await idle(page);
    await expect(banner).toBeHidden();
    await page.click('#editBtn');
    await openPanel(page);
    await expect(page.locator('#stickClasses')).toBeHidden();
    expect((await partItems(page, 'schoolClasses')).map((i) => i.name)).toEqual(['5-B']);
  });
});

test.describe('a school class', () => {
  test('▶ puts the current class onto the shelf, makes a copy with its ids current and starts the lesson; a row tap only opens it', async ({ page }) => {
    await openDesktopMode(page, {
      loadState: JSON.stringify({ className: '3-A', students: [student('c1', 'Nur')] }),
      schoolFiles: SCHOOL,
    });
    await idle(page);
    await openPanel(page);
    await page.click('#schoolClasses .classItem[data-name="5-B"] .classStart');
    await idle(page);
    await expect(page.locator('#setup')).toBeHidden();
    const got = await page.evaluate(() => ({ className: state.className, students: JSON.parse(JSON.stringify(state.students)) }));
    expect(got.className).toBe('5-B');
    expect(got.students.map((s) => [s.id, s.name, s.photo])).toEqual([['b1', 'Ada', PNG_DOT], ['b2', 'Bora', ''], ['b3', 'Cem', '']]);
    expect(got.students.slice(0, 2).map((s) => s.balloon)).toEqual(['balon12', 'balon13']);
    expect(BALLOON_NAMES, 'a balloon that is none of the catalogue\'s gets one').toContain(got.students[2].balloon);
    expect(await cardNames(page)).toEqual(['Ada', 'Bora', 'Cem']);
    expect((await parsedShelf(page)).map((c) => c.className)).toEqual(['3-A']);
    expect(JSON.parse(await page.evaluate(() => localStorage.getItem('mirvoState'))).className).toBe('5-B');
    // What was read stays as read: the next copy is a copy again.
    expect(await page.evaluate(() => classes.files.get('f1').classes[0].students[2].balloon)).toBeUndefined();

    // A row tap on a list's class opens it on the setup panel, without starting it.
    await page.click('#editBtn');
    await openPanel(page);
    await page.click('#schoolClasses .classItem[data-name="6-A"] .classTitle');
    await idle(page);
    await expect(page.locator('#classesPanel')).toBeHidden();
    await expect(page.locator('#setup')).toBeVisible();
    await expect(page.locator('#className')).toHaveValue('6-A');
    await expect(page.locator('#students .student strong')).toHaveText(['1. Ali K.', '2. Ali Ç.', '3. Ece']);
    expect((await parsedShelf(page)).map((c) => c.className).sort()).toEqual(['3-A', '5-B']);
    // The CSV's class, through the bytes the host handed over.
    await openPanel(page);
    await page.click('#schoolClasses .classItem[data-name="4-Ç"] .classStart');
    await idle(page);
    expect(await cardNames(page)).toEqual(['Deniz', 'İpek']);
  });

  const updates = [
    { what: 'on the shelf', current: { className: '3-A', students: [student('c1', 'Nur')] },
      shelf: { k1: fileText('6-a', [student('s1', 'Ali Kaya', PNG_DOT, 'balon2'), student('s2', 'Zeynep')]) },
      start: '6-A', className: '6-a', names: ['Ali Kaya', 'Zeynep', 'Ali Ç.', 'Ece'], kept: 2, shelfAfter: ['3-A'] },
    { what: 'the current class', current: { className: '5-B', students: [student('q1', 'Ada', '', 'balon1'), student('b2', 'Dilek')] },
      shelf: {}, start: '5-B', className: '5-B', names: ['Ada', 'Dilek', 'Bora', 'Cem'], kept: 2, shelfAfter: [] },
  ];
  for (const c of updates) {
    test(`of a name that ${c.what} has brings that class up to date, adding children and removing none, and starts it`, async ({ page }) => {
      await openDesktopMode(page, { loadState: JSON.stringify(c.current), shelf: c.shelf, schoolFiles: SCHOOL });
      await idle(page);
      const before = c.what === 'the current class' ? c.current.students : JSON.parse(c.shelf.k1).students;
      await openPanel(page);
      await page.evaluate(() => { __fakeHost.calls.length = 0; });
      await page.click(`#schoolClasses .classItem[data-name="${c.start}"] .classStart`);
      await idle(page);
      await expect(page.locator('#setup')).toBeHidden();
      const got = await page.evaluate(() => ({ className: state.className, students: JSON.parse(JSON.stringify(state.students)) }));
      expect(got.className).toBe(c.className);
      expect(got.students.map((s) => s.name)).toEqual(c.names);
      expect(got.students.slice(0, c.kept), 'the children there stay as they were').toEqual(before);
      const ids = got.students.map((s) => s.id);
      expect(new Set(ids).size, 'no id twice').toBe(ids.length);
      expect((await parsedShelf(page)).map((x) => x.className), 'no class doubled').toEqual(c.shelfAfter);
      if (c.what === 'the current class') {
        // A copied child keeps its id unless the class has it already.
        expect(got.students[3].id).toBe('b3');
        expect(got.students[2].id).not.toBe('b2');
        expect(await commands(page), 'the current class is only saved').not.toContain('write_class');
      }
    });
  }

  test('a failing shelf changes nothing and says so', async ({ page }) => {
    const current = { className: '3-A', students: [student('c1', 'Nur')] };
    await openDesktopMode(page, { loadState: JSON.stringify(current), schoolFiles: SCHOOL });
    await idle(page);
    await openPanel(page);
    await page.evaluate(() => { __fakeHost.failures.write_class = 'No space left on device (os error 28)'; });
    await page.click('#schoolClasses .classItem[data-name="5-B"] .classStart');
    await idle(page);
    expect(await page.evaluate(() => __fakeHost.alerts)).toEqual(['Sınıf değiştirilemedi: No space left on device (os error 28)']);
    expect(await page.evaluate(() => JSON.parse(JSON.stringify({ className: state.className, students: state.students })))).toEqual(current);
    await expect(page.locator('#setup')).toBeVisible();
  });

  test('a screenshot of Sınıflarım with the school\'s and a stick\'s classes at 1920×1080', async ({ page }) => {
    await page.setViewportSize({ width: 1920, height: 1080 });
    // The school's list of 40 classes besides.
    const forty = Array.from({ length: 40 }, (_, i) => ({ name: (9 + (i % 4)) + '-' + 'ABCDEFGHIJ'[Math.floor(i / 4)],
      rows: [['Adı Soyadı'], ...Array.from({ length: 25 }, (__, k) => ['Öğrenci ' + (k + 1)])] }));
    await openDesktopMode(page, {
      loadState: JSON.stringify({ className: '3-A', students: [student('c1', 'Nur')] }),
      shelf: { k1: fileText('2-D', [student('d1', 'Oya')]) },
      schoolFiles: [...SCHOOL, { id: 'f6', name: 'lise.xls', place: 'school', sheets: forty }, ...STICK],
    });
    await idle(page);
    await page.evaluate(() => schoolFilesChanged());
    await idle(page);
    await page.screenshot({ path: path.join(ARTIFACTS, 'school-setup.png') });
    await openPanel(page);
    await page.screenshot({ path: path.join(ARTIFACTS, 'school-classes.png') });
    await expect(page.locator('#schoolClasses .classItem')).toHaveCount(44);
    // Numbers in names go by their value: 9-J, then 10-A.
    const names = (await partItems(page, 'schoolClasses')).map((i) => i.name);
    expect(names.slice(0, 6)).toEqual(['4-Ç', '5-B', '6-A', '6-B', '9-A', '9-B']);
    expect(names.slice(13, 15)).toEqual(['9-J', '10-A']);
    // The sheet holds all three parts on the screen, none overflowing it, and the long school
    // part leaves the others their first two rows in sight: only it scrolls.
    const seen = await page.evaluate(() => {
      const sheet = document.querySelector('.classesSheet').getBoundingClientRect();
      const rowsInSight = (list) => {
        const box = list.getBoundingClientRect();
        return [...list.querySelectorAll('.classItem')].filter((r) => r.getBoundingClientRect().top >= box.top &&
          r.getBoundingClientRect().bottom <= box.bottom + 1).length;
      };
      return {
        inSheet: ['classesList', 'schoolClasses', 'stickClasses'].every((id) => {
          const box = el(id).getBoundingClientRect();
          return box.top >= sheet.top && box.bottom <= sheet.bottom;
        }),
        shelf: rowsInSight(el('classesList')),
        school: rowsInSight(el('schoolClasses').querySelector('.classesPartList')),
        stick: rowsInSight(el('stickClasses').querySelector('.classesPartList')),
        schoolScrolls: el('schoolClasses').querySelector('.classesPartList').scrollHeight > el('schoolClasses').querySelector('.classesPartList').clientHeight,
      };
    });
    expect(seen).toMatchObject({ inSheet: true, shelf: 2, stick: 2, schoolScrolls: true });
    expect(seen.school).toBeGreaterThanOrEqual(4);
  });
});

test.describe('in a browser', () => {
  test('there are no school parts and no banner, and nothing is asked', async ({ page }) => {
    await openBrowserMode(page, { stored: { className: '3-A', students: [student('c1', 'Nur')] } });
    await page.waitForFunction(() => window.mirvoPageReady === true && classes.pending === 0);
    await page.evaluate(() => schoolFilesChanged());
    await page.click('#classesBtn');
    await page.waitForFunction(() => classes.pending === 0);
    await expect(page.locator('#classesList .classItem')).toHaveCount(1);
    await expect(page.locator('#schoolClasses')).toBeHidden();
    await expect(page.locator('#stickClasses')).toBeHidden();
    await expect(page.locator('#stickBanner')).toBeHidden();
    expect(await page.evaluate(() => [classes.files.size, classes.reading])).toEqual([0, null]);
  });
});
