// Sınıflarım on the desktop, behind a fake host that keeps the class shelf in memory: the
// panel's list, a switch and the order of its steps, what a failing step leaves, a new class,
// deleting with the question on the item, an import that keeps the class it replaces, the
// leftover rule, and Escape.
'use strict';

const { test, expect } = require('@playwright/test');
const { openDesktopMode, failOnPageErrors } = require('./support/page');
const { BALLOON_NAMES, PNG_DOT } = require('./support/activity');

test.describe.configure({ mode: 'parallel' });
failOnPageErrors();

const ID_RE = /^[A-Za-z0-9_-]{1,64}$/;
const IMPORT_OK = 'Sınıf başarıyla yüklendi.';

// A class of `n` students whose ids and names start with `tag`.
function cls(className, n, tag = className.replace(/[^A-Za-z0-9]/g, '') || 'x') {
  const students = [];
  for (let i = 0; i < n; i++) {
    students.push({ id: tag + '-' + i, name: tag + ' Öğrenci ' + (i + 1), photo: i === 0 ? PNG_DOT : '', balloon: BALLOON_NAMES[i % 16] });
  }
  return { className, students };
}

// The text of a class file as an export writes it.
function fileText(c) {
  return JSON.stringify({ app: 'Mirvo', version: 1, exportedAt: '2026-01-05T08:30:00.000Z', ...c }, null, 2);
}

async function idle(page) {
  await page.waitForFunction(() => classes.pending === 0 && window.mirvoPageReady === true);
}

async function openPanel(page) {
  await page.click('#classesBtn');
  await idle(page);
  await expect(page.locator('#classesPanel')).toBeVisible();
}

// The panel's items as the teacher sees them.
function items(page) {
  return page.evaluate(() => [...document.querySelectorAll('#classesList .classItem')].map((item) => ({
    id: item.dataset.id,
    name: item.querySelector('.classTitle').textContent,
    count: item.querySelector('.classCount').textContent,
    current: item.classList.contains('current'),
    deletable: !!item.querySelector('.classDelete'),
  })));
}

// Everything a switch may change, for comparing before and after.
function snapshot(page) {
  return page.evaluate(() => ({
    className: state.className,
    students: JSON.parse(JSON.stringify(state.students)),
    field: el('className').value,
    rows: [...document.querySelectorAll('#students .student strong')].map((x) => x.textContent),
    stored: localStorage.getItem('mirvoState'),
    shelf: { ...__fakeHost.shelf },
  }));
}

// The shelf's commands and the saves, in the order sent, from `from` on.
function steps(page, from = 0) {
  return page.evaluate((n) => __fakeHost.events.slice(n).filter((e) => /^invoke:(save_state|list_classes|read_class|write_class|remove_class)$/.test(e))
    .map((e) => e.slice('invoke:'.length)), from);
}

function parsedShelf(page) {
  return page.evaluate(() => Object.entries(__fakeHost.shelf).map(([id, text]) => [id, JSON.parse(text)]));
}

test.describe('the panel', () => {
  test('lists the current class and the shelf by name in Turkish order, and asks the host nothing at start-up', async ({ page }) => {
    // Turkish order: c before ç, ı (dotless) before i, o before ö, u before ü.
    const shelf = {
      k1: fileText(cls('Çiçekler', 3)),
      k2: fileText(cls('Cevizler', 12)),
      k3: fileText(cls('İnci', 1)),
      k4: fileText(cls('Ilgaz', 0)),
      k5: fileText(cls('Üzüm', 2)),
      k6: fileText(cls('Uçurtma', 5)),
      k7: fileText(cls('Ördek', 4)),
      k8: fileText({ className: '', students: [{ name: 'Adsız' }, { id: 'n' }, 7] }),
      bozuk: '{"className": "Yarım", "students": [',
      liste: '[1, 2]',
    };
    await openDesktopMode(page, { stored: cls('Orman', 2), loadState: JSON.stringify(cls('Orman', 2)) });
    await idle(page);
    expect(await page.evaluate(() => __fakeHost.calls.map((c) => c.cmd)), 'start-up asks only for the state file').toEqual(['load_state']);
    await page.evaluate((files) => Object.assign(__fakeHost.shelf, files), shelf);
    await expect(page.locator('#classesBtn')).toHaveText('📚 Sınıflarım');
    await openPanel(page);
    expect(await items(page)).toEqual([
      { id: 'k2', name: 'Cevizler', count: '12 öğrenci', current: false, deletable: true },
      { id: 'k1', name: 'Çiçekler', count: '3 öğrenci', current: false, deletable: true },
      { id: 'k4', name: 'Ilgaz', count: '0 öğrenci', current: false, deletable: true },
      { id: 'k3', name: 'İnci', count: '1 öğrenci', current: false, deletable: true },
      { id: '', name: 'Orman', count: '2 öğrenci', current: true, deletable: false },
      { id: 'k7', name: 'Ördek', count: '4 öğrenci', current: false, deletable: true },
      { id: 'k8', name: 'Sınıfım', count: '1 öğrenci', current: false, deletable: true },
      { id: 'k6', name: 'Uçurtma', count: '5 öğrenci', current: false, deletable: true },
      { id: 'k5', name: 'Üzüm', count: '2 öğrenci', current: false, deletable: true },
    ]);
    expect(await steps(page), 'opening lists the shelf once').toEqual(['list_classes']);
    await expect(page.locator('#newClassBtn')).toHaveText('➕ Yeni sınıf');
    // A tap on the current class changes nothing.
    const before = await snapshot(page);
    await page.click('.classItem.current');
    await idle(page);
    expect(await snapshot(page)).toEqual(before);
    await expect(page.locator('#classesPanel')).toBeVisible();
  });

  test('the button sits in the setup section after the sound button, beside the class name, outside the action row', async ({ page }) => {
    await openDesktopMode(page);
    await idle(page);
    const place = await page.evaluate(() => {
      const btn = el('classesBtn');
      const box = (e) => e.getBoundingClientRect();
      return {
        previous: btn.previousElementSibling.id,
        parent: btn.parentElement.tagName,
        inActions: !!btn.closest('.actions'),
        gapToField: box(el('className')).top - box(btn).bottom,
        rightEdge: Math.round(box(el('className')).right - box(btn).right),
        labelOverlap: box(btn).bottom > box(document.querySelector('label[for=className]')).top,
        panelAfterPicker: el('classesPanel').previousElementSibling.id,
      };
    });
    expect(place).toMatchObject({ previous: 'soundBtn', parent: 'SECTION', inActions: false, rightEdge: 0, labelOverlap: true, panelAfterPicker: 'balloonPicker' });
    expect(place.gapToField).toBeGreaterThanOrEqual(0);
    expect(place.gapToField).toBeLessThan(16);
  });

  test('a shelf that cannot be listed says so on the panel, with the host\'s words', async ({ page }) => {
    await openDesktopMode(page, { stored: cls('3-A', 2) });
    await idle(page);
    await page.evaluate(() => { __fakeHost.failures.list_classes = 'Permission denied (os error 13)'; });
    await openPanel(page);
    await expect(page.locator('#classesNote')).toHaveText('Sınıflar okunamadı: Permission denied (os error 13)');
    expect((await items(page)).map((i) => i.name)).toEqual(['3-A']);
  });

  test('the close button, the backdrop and Escape close it', async ({ page }) => {
    await openDesktopMode(page, { stored: cls('3-A', 2) });
    await idle(page);
    for (const close of [
      () => page.click('#classesCloseBtn'),
      () => page.mouse.click(5, 5),
      () => page.keyboard.press('Escape'),
    ]) {
      await openPanel(page);
      await close();
      await expect(page.locator('#classesPanel')).toBeHidden();
      await expect(page.locator('#setup')).toBeVisible();
    }
  });
});

test.describe('switching class', () => {
  test('shelves the current class, makes the chosen one current, then takes it off the shelf', async ({ page }) => {
    const chosen = cls('2-B', 3);
    await openDesktopMode(page, { stored: cls('1-A', 2), shelf: { k1: fileText(chosen) } });
    await idle(page);
    // Today's marks, the picker's round and a balloon in the air, all of the old class.
    await page.click('#startBtn');
    await page.evaluate(() => {
      moments.absent.add('1A-1');
      picking.drawn.add('1A-0');
      picking.lastId = '1A-0';
    });
    await page.click('#waiting .balloon');
    expect(await page.evaluate(() => state.flying.size)).toBe(1);
    await page.click('#editBtn');
    await openPanel(page);
    const from = await page.evaluate(() => __fakeHost.events.length);
    await page.click('.classItem[data-id="k1"]');
    await idle(page);

    expect(await steps(page, from)).toEqual(['read_class', 'write_class', 'save_state', 'remove_class']);
    const got = await snapshot(page);
    expect(got.className).toBe('2-B');
    expect(got.students).toEqual(chosen.students);
    expect(got.field).toBe('2-B');
    expect(got.rows).toEqual(['1. 2B Öğrenci 1', '2. 2B Öğrenci 2', '3. 2B Öğrenci 3']);
    expect(JSON.parse(got.stored)).toEqual(chosen);
    const shelf = await parsedShelf(page);
    expect(shelf).toHaveLength(1);
    const [id, file] = shelf[0];
    expect(id).toMatch(ID_RE);
    expect(id).not.toBe('k1');
    // The shelved text is the export's own class file of the class it replaced.
    const text = await page.evaluate((k) => __fakeHost.shelf[k], id);
    expect(text).toBe(JSON.stringify({ app: 'Mirvo', version: 1, exportedAt: file.exportedAt, ...cls('1-A', 2) }, null, 2));
    const lesson = await page.evaluate(() => ({
      flying: state.flying.size, absent: [...moments.absent], drawn: [...picking.drawn], lastId: picking.lastId,
    }));
    expect(lesson).toEqual({ flying: 0, absent: [], drawn: [], lastId: null });
    await expect(page.locator('#classesPanel')).toBeHidden();
    // And back again: the first class returns whole, and the shelf holds the second.
    await openPanel(page);
    await page.click(`.classItem[data-id="${id}"]`);
    await idle(page);
    expect((await snapshot(page)).students).toEqual(cls('1-A', 2).students);
    const after = await parsedShelf(page);
    expect(after.map(([, f]) => [f.className, f.students])).toEqual([['2-B', chosen.students]]);
  });

  // Each row: the step that fails, what the teacher is told, and what is left afterwards.
  const failures = [
    { fails: { read_class: 'Permission denied (os error 13)' }, told: 'Sınıf değiştirilemedi: Permission denied (os error 13)', sent: ['read_class'], changed: false },
    { fails: { write_class: 'No space left on device (os error 28)' }, told: 'Sınıf değiştirilemedi: No space left on device (os error 28)', sent: ['read_class', 'write_class'], changed: false },
    { fails: { save_state: 'Read-only file system (os error 30)' }, told: null, sent: ['read_class', 'write_class', 'save_state'], changed: true, chosenStays: true },
    { fails: { remove_class: 'Permission denied (os error 13)' }, told: null, sent: ['read_class', 'write_class', 'save_state', 'remove_class'], changed: true, chosenStays: true },
  ];
  for (const row of failures) {
    test(`when ${Object.keys(row.fails)[0]} fails, no class is lost`, async ({ page }) => {
      const current = cls('1-A', 2);
      const chosen = cls('2-B', 3);
      await openDesktopMode(page, { stored: current, shelf: { k1: fileText(chosen) } });
      await idle(page);
      await openPanel(page);
      const before = await snapshot(page);
      await page.evaluate((fails) => {
        for (const [cmd, text] of Object.entries(fails)) {
          if (cmd === 'save_state') __fakeHost.handlers.save_state = () => { throw text; };
          else __fakeHost.failures[cmd] = text;
        }
      }, row.fails);
      const from = await page.evaluate(() => __fakeHost.events.length);
      await page.click('.classItem[data-id="k1"]');
      await idle(page);
      expect(await steps(page, from)).toEqual(row.sent);
      expect(await page.evaluate(() => __fakeHost.alerts)).toEqual(row.told ? [row.told] : []);
      const got = await snapshot(page);
      if (!row.changed) {
        expect(got).toEqual(before);
        await expect(page.locator('#classesPanel')).toBeVisible();
        return;
      }
      expect(got.students).toEqual(chosen.students);
      // Both classes are kept: the old one shelved, the chosen one still on the shelf too.
      const shelf = await parsedShelf(page);
      expect(shelf.map(([, f]) => f.className).sort()).toEqual(['1-A', '2-B']);
      expect(Object.keys(got.shelf)).toContain('k1');
      if (row.fails.remove_class) {
        // Once removing works again, the next listing merges the copy away: listed once.
        await page.evaluate(() => { __fakeHost.failures = {}; });
        await openPanel(page);
        expect((await items(page)).map((i) => [i.name, i.current])).toEqual([['1-A', false], ['2-B', true]]);
        expect(Object.keys(await page.evaluate(() => __fakeHost.shelf))).not.toContain('k1');
      }
    });
  }

  test('a shelved file that is not a class any more changes nothing', async ({ page }) => {
    await openDesktopMode(page, { stored: cls('1-A', 2), shelf: { k1: fileText(cls('2-B', 3)) } });
    await idle(page);
    await openPanel(page);
    await page.evaluate(() => { __fakeHost.shelf.k1 = 'bozuk'; });
    const before = await snapshot(page);
    await page.click('.classItem[data-id="k1"]');
    await idle(page);
    expect(await page.evaluate(() => __fakeHost.alerts)).toEqual(['Sınıf değiştirilemedi: Bu dosya geçerli bir Mirvo sınıf dosyası değil.']);
    expect(await snapshot(page)).toEqual(before);
  });

  test('an empty current class is not shelved', async ({ page }) => {
    await openDesktopMode(page, { stored: cls('Boş', 0), shelf: { k1: fileText(cls('2-B', 3)) } });
    await idle(page);
    await openPanel(page);
    const from = await page.evaluate(() => __fakeHost.events.length);
    await page.click('.classItem[data-id="k1"]');
    await idle(page);
    expect(await steps(page, from)).toEqual(['read_class', 'save_state', 'remove_class']);
    expect(await page.evaluate(() => __fakeHost.shelf)).toEqual({});
    expect(await page.evaluate(() => state.className)).toBe('2-B');
  });
});

test.describe('a new class', () => {
  const rows = [
    { what: 'shelves a class with students and starts an empty "Sınıfım"', current: cls('3-C', 4), fails: null, shelved: true },
    { what: 'shelves nothing when the current class is empty', current: cls('3-C', 0), fails: null, shelved: false },
    { what: 'changes nothing when the shelf cannot be written', current: cls('3-C', 4), fails: 'Disk quota exceeded (os error 122)', shelved: false },
  ];
  for (const row of rows) {
    test(row.what, async ({ page }) => {
      await openDesktopMode(page, { stored: row.current });
      await idle(page);
      await openPanel(page);
      if (row.fails) await page.evaluate((t) => { __fakeHost.failures.write_class = t; }, row.fails);
      const before = await snapshot(page);
      await page.click('#newClassBtn');
      await idle(page);
      const got = await snapshot(page);
      if (row.fails) {
        expect(await page.evaluate(() => __fakeHost.alerts)).toEqual(['Yeni sınıf açılamadı: ' + row.fails]);
        expect(got).toEqual(before);
        return;
      }
      expect(await page.evaluate(() => __fakeHost.alerts)).toEqual([]);
      expect(got).toMatchObject({ className: 'Sınıfım', students: [], field: 'Sınıfım', rows: [] });
      expect(JSON.parse(got.stored)).toEqual({ className: 'Sınıfım', students: [] });
      const shelf = await parsedShelf(page);
      expect(shelf.map(([, f]) => ({ className: f.className, students: f.students })))
        .toEqual(row.shelved ? [row.current] : []);
      await expect(page.locator('#counter')).toHaveText('0 öğrenci');
    });
  }
});

test.describe('deleting a shelved class', () => {
  test('asks on the item itself, with a finger-sized yes, and removes only on yes', async ({ page }) => {
    await openDesktopMode(page, { stored: cls('1-A', 2), shelf: { k1: fileText(cls('2-B', 3)), k2: fileText(cls('4-D', 1)) } });
    await page.evaluate(() => {
      window.__nativeAsks = 0;
      window.confirm = () => { window.__nativeAsks++; return true; };
    });
    await idle(page);
    await openPanel(page);
    const from = await page.evaluate(() => __fakeHost.events.length);
    await page.click('.classItem[data-id="k1"] .classDelete');
    await expect(page.locator('.classItem[data-id="k1"] .classDeleteYes')).toBeVisible();
    await expect(page.locator('.classDeleteYes')).toHaveCount(1);
    const yes = await page.locator('.classDeleteYes').boundingBox();
    expect(yes.height).toBeGreaterThanOrEqual(44);
    expect(yes.width).toBeGreaterThanOrEqual(88);
    expect(await steps(page, from), 'the question alone removes nothing').toEqual([]);
    // "Vazgeç" puts the item back as it was.
    await page.click('.classItem[data-id="k1"] .classDeleteNo');
    await expect(page.locator('.classDeleteYes')).toHaveCount(0);
    await page.click('.classItem[data-id="k1"] .classDelete');
    await page.click('.classItem[data-id="k1"] .classDeleteYes');
    await idle(page);
    expect(await steps(page, from)).toEqual(['remove_class', 'list_classes']);
    expect(Object.keys(await page.evaluate(() => __fakeHost.shelf))).toEqual(['k2']);
    expect((await items(page)).map((i) => i.name)).toEqual(['1-A', '4-D']);
    expect(await page.evaluate(() => ({ asks: window.__nativeAsks, className: state.className }))).toEqual({ asks: 0, className: '1-A' });
    await expect(page.locator('#classesPanel')).toBeVisible();
  });

  test('a removal that fails is told and the class stays listed', async ({ page }) => {
    await openDesktopMode(page, { stored: cls('1-A', 2), shelf: { k1: fileText(cls('2-B', 3)) } });
    await idle(page);
    await openPanel(page);
    await page.evaluate(() => { __fakeHost.failures.remove_class = 'Permission denied (os error 13)'; });
    await page.click('.classItem[data-id="k1"] .classDelete');
    await page.click('.classItem[data-id="k1"] .classDeleteYes');
    await idle(page);
    expect(await page.evaluate(() => __fakeHost.alerts)).toEqual(['Sınıf silinemedi: Permission denied (os error 13)']);
    expect((await items(page)).map((i) => i.id)).toEqual(['', 'k1']);
  });
});

test.describe('importing a class file', () => {
  // Each row: the class before the import, whether the shelf can be written, and what is on the
  // shelf after it.
  const rows = [
    { what: 'puts the class it replaces onto the shelf', current: cls('1-A', 2), fails: null, shelved: [cls('1-A', 2)] },
    { what: 'shelves nothing in place of an empty class', current: cls('1-A', 0), fails: null, shelved: [] },
    { what: 'goes on with only its own message when the shelf cannot be written', current: cls('1-A', 2), fails: 'No space left on device (os error 28)', shelved: [] },
  ];
  for (const row of rows) {
    test(row.what, async ({ page }) => {
      await openDesktopMode(page, { stored: row.current, loadState: JSON.stringify(row.current) });
      await idle(page);
      if (row.fails) await page.evaluate((t) => { __fakeHost.failures.write_class = t; }, row.fails);
      const incoming = cls('5-E', 3);
      await page.setInputFiles('#importFile', { name: 'x.sinif', mimeType: 'application/json', buffer: Buffer.from(fileText(incoming)) });
      await expect.poll(() => page.evaluate(() => __fakeHost.alerts)).toEqual([IMPORT_OK]);
      await idle(page);
      expect(await page.evaluate(() => state.students)).toEqual(incoming.students);
      const shelf = await parsedShelf(page);
      expect(shelf.map(([, f]) => ({ className: f.className, students: f.students }))).toEqual(row.shelved);
      // The class went onto the shelf before the import replaced it.
      const order = await steps(page);
      if (row.current.students.length) expect(order).toEqual(['write_class', 'save_state']);
      else expect(order).toEqual(['save_state']);
    });
  }

  test('a file opened with the program keeps the replaced class too', async ({ page }) => {
    await openDesktopMode(page, { stored: cls('1-A', 2) });
    await idle(page);
    await page.evaluate((text) => importClassText(text), fileText(cls('6-F', 1)));
    await expect.poll(() => page.evaluate(() => __fakeHost.alerts)).toEqual([IMPORT_OK]);
    await idle(page);
    await openPanel(page);
    expect((await items(page)).map((i) => [i.name, i.count, i.current])).toEqual([['1-A', '2 öğrenci', false], ['6-F', '1 öğrenci', true]]);
  });
});

test.describe('never lost, never doubled', () => {
  // The rule itself, as a table: the current class, a shelved class, and whether the shelved
  // one is a leftover copy of the current one.
  const a = cls('1-A', 3).students;
  const rows = [
    ['the same name and students', { className: '1-A', students: a }, { className: '1-A', students: a }, true],
    ['both empty, same name', { className: 'Sınıfım', students: [] }, { className: 'Sınıfım', students: [] }, true],
    ['another name', { className: '1-A', students: a }, { className: '1-B', students: a }, false],
    ['a name differing only in case', { className: '1-A', students: a }, { className: '1-a', students: a }, false],
    ['one student fewer', { className: '1-A', students: a }, { className: '1-A', students: a.slice(1) }, false],
    ['one student more', { className: '1-A', students: a.slice(1) }, { className: '1-A', students: a }, false],
    ['the same students in another order', { className: '1-A', students: a }, { className: '1-A', students: [a[1], a[0], a[2]] }, false],
    ['another id', { className: '1-A', students: a }, { className: '1-A', students: [{ ...a[0], id: 'other' }, a[1], a[2]] }, false],
    ['another name of a student', { className: '1-A', students: a }, { className: '1-A', students: [a[0], { ...a[1], name: 'Başka' }, a[2]] }, false],
    ['another photo', { className: '1-A', students: a }, { className: '1-A', students: [{ ...a[0], photo: '' }, a[1], a[2]] }, false],
    ['another balloon', { className: '1-A', students: a }, { className: '1-A', students: [a[0], a[1], { ...a[2], balloon: 'balon24' === a[2].balloon ? 'balon1' : 'balon24' }] }, false],
    ['a number id against its text', { className: '1-A', students: [{ ...a[0], id: '7' }] }, { className: '1-A', students: [{ ...a[0], id: 7 }] }, false],
    ['no shelved class', { className: '1-A', students: a }, null, false],
  ];
  test('the leftover rule', async ({ page }) => {
    await openDesktopMode(page);
    await idle(page);
    const got = await page.evaluate((list) => list.map(([, current, shelved]) => isLeftover(current, shelved)), rows);
    rows.forEach(([what, , , want], k) => expect(got[k], what).toBe(want));
  });

  test('a shelved copy of the current class is merged away when the panel opens', async ({ page }) => {
    const current = cls('1-A', 3);
    const near = { className: '1-A', students: current.students.slice(0, 2).concat([{ ...current.students[2], name: 'Başka' }]) };
    await openDesktopMode(page, {
      stored: current,
      shelf: { copy: fileText(current), near: fileText(near), other: fileText(cls('2-B', 3)) },
    });
    await idle(page);
    await openPanel(page);
    expect((await items(page)).map((i) => [i.id, i.name])).toEqual([['', '1-A'], ['near', '1-A'], ['other', '2-B']]);
    expect(Object.keys(await page.evaluate(() => __fakeHost.shelf)).sort()).toEqual(['near', 'other']);
  });

  test('no copy is merged away while the current class is not known to be stored', async ({ page }) => {
    const current = cls('1-A', 3);
    await openDesktopMode(page, { stored: cls('1-A', 2), shelf: { copy: fileText(current) } });
    await idle(page);
    // The teacher adds the third student, and the state file refuses that save.
    await page.evaluate(() => { __fakeHost.handlers.save_state = () => { throw 'Read-only file system (os error 30)'; }; });
    await page.evaluate((s) => changeClass(() => { state.students.push(s); }), current.students[2]);
    await openPanel(page);
    expect((await items(page)).map((i) => i.id)).toEqual(['', 'copy']);
    expect(Object.keys(await page.evaluate(() => __fakeHost.shelf))).toEqual(['copy']);
  });
});

test.describe('Escape', () => {
  test('closes the delete question, then the panel, then leaves full screen', async ({ page }) => {
    await openDesktopMode(page, { stored: cls('1-A', 2), shelf: { k1: fileText(cls('2-B', 3)) } });
    await idle(page);
    await page.evaluate(() => { __fakeHost.fullscreen = true; });
    await openPanel(page);
    await page.click('.classItem[data-id="k1"] .classDelete');
    const layers = () => page.evaluate(() => ({
      question: document.querySelectorAll('.classDeleteYes').length,
      panel: !el('classesPanel').classList.contains('hidden'),
      setup: !el('setup').classList.contains('hidden'),
      fullscreen: __fakeHost.fullscreen,
    }));
    const presses = [
      { question: 0, panel: true, setup: true, fullscreen: true },
      { question: 0, panel: false, setup: true, fullscreen: true },
      { question: 0, panel: false, setup: true, fullscreen: false },
    ];
    for (const [k, want] of presses.entries()) {
      await page.keyboard.press('Escape');
      await expect.poll(layers, { message: `after Escape ${k + 1}` }).toEqual(want);
    }
    expect(await page.evaluate(() => Object.keys(__fakeHost.shelf))).toEqual(['k1']);
  });
});
