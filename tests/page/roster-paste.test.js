// Pasting a class list into the student name field: how pasted lines become names, one
// rebuild and one save for the whole list, the bag order of the pictures, the limit of
// 200, the note under the field, and a real paste from the clipboard.
'use strict';

const path = require('path');
const { test, expect } = require('@playwright/test');
const { openBrowserMode, openDesktopMode, failOnPageErrors } = require('./support/page.js');

test.describe.configure({ mode: 'parallel' });

const SCREENS = path.join(__dirname, '..', '..', 'build', 'screens');

failOnPageErrors();

// Dispatches a paste event carrying `text` as plain text (and `html` as markup when given)
// at the focused name field, as a browser does for a paste; returns whether the page took
// the paste over. Installed in the page before it loads, as window.__paste.
test.beforeEach(async ({ page }) => {
  await page.addInitScript(() => {
    window.__paste = (plain, markup) => {
      const field = document.getElementById('studentName');
      field.focus();
      const data = new DataTransfer();
      if (plain !== null) data.setData('text/plain', plain);
      if (markup) data.setData('text/html', markup);
      const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
      field.dispatchEvent(event);
      return event.defaultPrevented;
    };
  });
});

async function paste(page, text, { html } = {}) {
  return page.evaluate(([plain, markup]) => window.__paste(plain, markup), [text, html || null]);
}

async function rowNames(page) {
  return page.locator('#students .student strong').allTextContents();
}

function numberedRows(names) {
  return names.map((name, i) => (i + 1) + '. ' + name);
}

// A class list of n distinct names, as one text with the given line end.
function classList(n, end = '\n') {
  const names = Array.from({ length: n }, (_, i) => 'Öğrenci ' + String(i + 1).padStart(3, '0'));
  return { names, text: names.join(end) + end };
}

test.describe('pasted lines become names', () => {
  // names: the students a paste adds, in order; null when the paste is left to the browser.
  const cases = [
    { what: 'spreadsheet rows with row and school numbers',
      text: '1\t523\tAyşe\tYılmaz\n2\t524\tMert Can\tÖztürk\n3\t525\tİlker\tŞahin\n',
      names: ['Ayşe Yılmaz', 'Mert Can Öztürk', 'İlker Şahin'] },
    { what: 'spreadsheet rows with dates, dashes, empty cells and a row of numbers only',
      text: '1\t12.09.2015\tEce\t-\n12\t\t\n2\t—\tDeniz\t \tKaya\t\n',
      names: ['Ece', 'Deniz Kaya'] },
    { what: 'bullets and numbered list markers',
      text: '  • Mert Can  \n- Ali\n* Zeynep\n1. Ece\n12) Can\n3.Nur\n•\tSelin\n',
      names: ['Mert Can', 'Ali', 'Zeynep', 'Ece', 'Can', 'Nur', 'Selin'] },
    { what: 'blank and white-space lines between names',
      text: '\n\nAyşe\n\n   \n\t\nMert\n\n\n',
      names: ['Ayşe', 'Mert'] },
    { what: 'Windows line ends', text: 'Ayşe Yılmaz\r\nMert Can\r\n', names: ['Ayşe Yılmaz', 'Mert Can'] },
    { what: 'old Mac line ends', text: 'Ayşe\rMert\rZeynep', names: ['Ayşe', 'Mert', 'Zeynep'] },
    { what: 'mixed line ends', text: 'Ayşe\r\nMert\rZeynep\nEce', names: ['Ayşe', 'Mert', 'Zeynep', 'Ece'] },
    { what: 'runs of spaces and no-break spaces',
      text: 'Ayşe    Nur   Yılmaz\nMert\u00a0\u00a0Can\u00a0',
      names: ['Ayşe Nur Yılmaz', 'Mert Can'] },
    { what: 'names with hyphens, apostrophes and numbers inside',
      text: "Ali-Rıza\nO'Neil\nAyşe 2",
      names: ['Ali-Rıza', "O'Neil", 'Ayşe 2'] },
    { what: 'text that looks like markup stays text',
      text: '<b>Ali</b>\n<img src=x onerror=alert(1)>\nTom & Jerry',
      names: ['<b>Ali</b>', '<img src=x onerror=alert(1)>', 'Tom & Jerry'] },
    { what: 'a copied e-Okul web table with its header row: first names, an initial where two share one',
      text: 'S.No\tÖğrenci No\tAdı\tSoyadı\tCinsiyeti\tPansiyon Durum\n' +
        '1\t107\tAYŞE NUR\tYILMAZ\tKız\tYatılı Değil\n2\t108\tIŞIL\tKAYA\tKız\tYatılı Değil\n' +
        '3\t109\tALİ\tŞAHİN\tErkek\tYatılı\n4\t110\tALİ\tÇELİK\tErkek\tYatılı Değil\n5\t111\tİrem\tÖz\tKız\t\n',
      names: ['Ayşe Nur', 'Işıl', 'Ali Ş.', 'Ali Ç.', 'İrem'] },
    { what: 'copied e-Okul rows without the header row: gender and boarding left out, capitals in title case',
      text: '1\t107\tAYŞE NUR\tYILMAZ\tKız\tYatılı Değil\n2\t108\tMERT\tKAYA\tErkek\tYatılı\n',
      names: ['Ayşe Nur Yılmaz', 'Mert Kaya'] },
    { what: 'a single line', text: 'Ayşe Yılmaz', names: null },
    { what: 'a single spreadsheet cell with its line end', text: 'Ayşe Yılmaz\r\n', names: null },
    { what: 'a single line among blank lines', text: '\n\n  Mert\n\n', names: null },
    { what: 'a single spreadsheet row', text: '1\t523\tAyşe\tYılmaz', names: null },
    { what: 'only numbers', text: '1\n2\n3\n', names: [] },
    { what: 'numbers, dates and dashes only', text: '1\t523\n12.09.2015\n-\n—\t42', names: [] },
  ];

  test('each pasted text gives exactly its names, in line order', async ({ page }) => {
    test.slow();
    await openBrowserMode(page);
    for (const c of cases) {
      const label = c.what + ': ' + JSON.stringify(c.text);
      // One round trip per case: empty roster, empty field, no note, then the paste.
      const got = await page.evaluate((text) => {
        el('clearBtn').click();
        el('studentName').value = '';
        hidePasteNote();
        const before = localStorage.getItem('mirvoState');
        const took = window.__paste(text, null);
        return {
          took,
          before,
          names: state.students.map((s) => s.name),
          rows: [...document.querySelectorAll('#students .student strong')].map((e) => e.textContent),
          field: el('studentName').value,
          note: el('pasteNote').classList.contains('hidden') ? null : el('pasteNote').textContent,
          stored: localStorage.getItem('mirvoState'),
          markup: document.querySelectorAll('#students strong *').length,
        };
      }, c.text);
      if (c.names === null) {
        expect(got.took, label).toBe(false);
        expect(got.names, label).toEqual([]);
        expect(got.note, label).toBe(null);
        expect(got.stored, label).toBe(got.before);
        continue;
      }
      expect(got.took, label).toBe(true);
      expect(got.names, label).toEqual(c.names);
      expect(got.rows, label).toEqual(numberedRows(c.names));
      expect(got.field, label).toBe('');
      expect(got.note, label).toBe(c.names.length + ' öğrenci eklendi.');
      expect(got.markup, label + ': names stay text').toBe(0);
      if (c.names.length === 0) {
        expect(got.stored, label + ': nothing added, nothing saved').toBe(got.before);
      } else {
        expect(JSON.parse(got.stored).students.map((s) => s.name), label).toEqual(c.names);
      }
    }
  });

  test('only the plain text of a paste is read, never its markup', async ({ page }) => {
    await openBrowserMode(page);
    const html = '<ul><li>Ali<img src=x onerror="window.__hit=1"></li><li>Veli</li></ul>';
    expect(await paste(page, 'Ali\nVeli', { html })).toBe(true);
    expect(await rowNames(page)).toEqual(['1. Ali', '2. Veli']);
    // Markup alone is no list: the paste is left to the browser.
    expect(await paste(page, null, { html: '<p>Can</p><p>Ece</p>' })).toBe(false);
    expect(await rowNames(page)).toEqual(['1. Ali', '2. Veli']);
    expect(await page.evaluate(() => window.__hit)).toBeUndefined();
  });

  test('pasted students follow the roster already there and keep its numbering', async ({ page }) => {
    await openBrowserMode(page, {
      stored: { className: '4-A', students: [{ id: 'a1', name: 'Ada', photo: '', balloon: 'balon10' }] },
    });
    await page.fill('#studentName', 'half typed');
    expect(await paste(page, 'Bora\nCem')).toBe(true);
    expect(await rowNames(page)).toEqual(['1. Ada', '2. Bora', '3. Cem']);
    await expect(page.locator('#counter')).toHaveText('3 öğrenci');
    await expect(page.locator('#studentName')).toHaveValue('');
    await expect(page.locator('#studentName')).toBeFocused();
    await expect(page.locator('#className')).toHaveValue('4-A');
    const students = await page.evaluate(() => state.students);
    expect(students[0]).toEqual({ id: 'a1', name: 'Ada', photo: '', balloon: 'balon10' });
    for (const s of students.slice(1)) {
      expect(s.id).toMatch(/^s[0-9a-z]{8}[0-9a-z]{0,5}$/);
      expect(s.photo).toBe('');
    }
    expect(new Set(students.map((s) => s.id)).size).toBe(3);
  });
});

test.describe('one paste, one change', () => {
  test('a 40-name paste rebuilds and saves once and deals 40 pictures in bag order', async ({ page }) => {
    await openDesktopMode(page);
    // Three students typed first leave the bag part-dealt; the paste must go on from there.
    for (const name of ['Ada', 'Bora', 'Cem']) {
      await page.fill('#studentName', name);
      await page.press('#studentName', 'Enter');
    }
    await page.evaluate(() => {
      window.__dealt = [];
      window.__renders = 0;
      const deal = nextBalloon;
      const render = renderStudents;
      window.nextBalloon = () => { const b = deal(); window.__dealt.push(b); return b; };
      window.renderStudents = () => { window.__renders++; render(); };
      window.__fakeHost.calls.length = 0;
      window.__fakeHost.events.length = 0;
    });
    const { names, text } = classList(40);
    expect(await paste(page, text)).toBe(true);
    const got = await page.evaluate(() => ({
      students: state.students,
      dealt: window.__dealt,
      renders: window.__renders,
      calls: window.__fakeHost.calls,
      stores: window.__fakeHost.events.filter((e) => e === 'localStorage.setItem').length,
      stored: localStorage.getItem('mirvoState'),
    }));
    expect(got.students.map((s) => s.name)).toEqual(['Ada', 'Bora', 'Cem', ...names]);
    expect(got.renders, 'roster rebuilds').toBe(1);
    expect(got.calls.map((c) => c.cmd), 'host calls').toEqual(['save_state']);
    expect(got.stores, 'local storage writes').toBe(1);
    expect(got.calls[0].args.contents).toBe(got.stored);
    expect(JSON.parse(got.stored).students).toEqual(got.students);

    // Every pasted student got the next picture dealt, in line order.
    expect(got.dealt).toHaveLength(40);
    expect(got.students.slice(3).map((s) => s.balloon)).toEqual(got.dealt);
    // The bag holds each picture once: 3 typed + 40 pasted are dealt as runs of 16 that
    // never repeat a picture within a run.
    const all = got.students.map((s) => s.balloon);
    for (let from = 0; from < all.length; from += 16) {
      const run = all.slice(from, from + 16);
      expect(new Set(run).size, `pictures ${from + 1} to ${from + run.length}`).toBe(run.length);
    }
    await expect(page.locator('#pasteNote')).toHaveText('40 öğrenci eklendi.');
    await expect(page.locator('#counter')).toHaveText('43 öğrenci');
  });

  test('a pasted class survives a reload from the stored copy', async ({ page }) => {
    await openBrowserMode(page);
    const { names, text } = classList(12, '\r\n');
    await paste(page, text);
    const before = await page.evaluate(() => state.students);
    await page.reload();
    expect(await page.evaluate(() => state.students)).toEqual(before);
    expect(await rowNames(page)).toEqual(numberedRows(names));
  });
});

test.describe('the limit of 200', () => {
  const cases = [
    { what: '199 names', lines: 199, added: 199, note: '199 öğrenci eklendi.' },
    { what: '200 names', lines: 200, added: 200, note: '200 öğrenci eklendi.' },
    { what: '201 names', lines: 201, added: 200, note: 'İlk 200 öğrenci eklendi.' },
    { what: '250 names', lines: 250, added: 200, note: 'İlk 200 öğrenci eklendi.' },
    { what: '100,000 names', lines: 100000, added: 200, note: 'İlk 200 öğrenci eklendi.' },
  ];
  for (const c of cases) {
    test(`a paste of ${c.what} adds ${c.added}`, async ({ page }) => {
      await openDesktopMode(page);
      await page.evaluate(() => { window.__fakeHost.calls.length = 0; });
      const { names, text } = classList(c.lines);
      expect(await paste(page, text)).toBe(true);
      await expect(page.locator('#pasteNote')).toHaveText(c.note);
      await expect(page.locator('#counter')).toHaveText(c.added + ' öğrenci');
      expect(await page.evaluate(() => state.students.map((s) => s.name))).toEqual(names.slice(0, c.added));
      const saves = await page.evaluate(() => window.__fakeHost.calls.filter((x) => x.cmd === 'save_state'));
      expect(saves).toHaveLength(1);
      expect(JSON.parse(saves[0].args.contents).students).toHaveLength(c.added);
      // The page still answers input: a name typed next is added as usual.
      await page.fill('#studentName', 'Son');
      await page.press('#studentName', 'Enter');
      await expect(page.locator('#counter')).toHaveText((c.added + 1) + ' öğrenci');
    });
  }

  test('lines that give no name do not count toward the limit', async ({ page }) => {
    await openBrowserMode(page);
    const { names } = classList(200);
    const text = names.map((n, i) => (i % 2 === 0 ? (i + 1) + '\t' + (500 + i) + '\n' : '') + n).join('\n');
    expect(await paste(page, text)).toBe(true);
    await expect(page.locator('#pasteNote')).toHaveText('200 öğrenci eklendi.');
    expect(await page.evaluate(() => state.students.map((s) => s.name))).toEqual(names);
  });
});

test.describe('the note under the field', () => {
  test('sits under the field and goes at the next typing', async ({ page }) => {
    await openBrowserMode(page);
    const note = page.locator('#pasteNote');
    await expect(note).toBeHidden();
    await paste(page, 'Ayşe\nMert');
    await expect(note).toBeVisible();
    await expect(note).toHaveText('2 öğrenci eklendi.');
    await expect(note).toHaveAttribute('role', 'status');
    const box = await page.evaluate(() => {
      const r = (id) => el(id).getBoundingClientRect();
      const row = document.querySelector('.addrow').getBoundingClientRect();
      return { note: r('pasteNote'), row, counter: r('counter') };
    });
    expect(box.note.top).toBeGreaterThanOrEqual(box.row.bottom);
    expect(box.note.left).toBeCloseTo(box.row.left, 0);
    expect(box.counter.top).toBeGreaterThanOrEqual(box.note.bottom);
    await page.keyboard.type('E');
    await expect(note).toBeHidden();
    await expect(page.locator('#studentName')).toHaveValue('E');
    // A second paste shows it again with its own count.
    await paste(page, 'Can\nEce\nNur');
    await expect(note).toHaveText('3 öğrenci eklendi.');
    await expect(note).toBeVisible();
  });

  test('goes by itself after a few seconds, counted from the last paste', async ({ page }) => {
    await page.clock.install({ time: new Date('2026-01-05T08:00:00Z') });
    await openBrowserMode(page);
    // Time stands still from here on, however slowly the steps below run.
    await page.clock.pauseAt(new Date('2026-01-05T08:00:10Z'));
    const note = page.locator('#pasteNote');
    await paste(page, 'Ayşe\nMert');
    await page.clock.runFor(2500);
    await paste(page, 'Can\nEce\nNur');
    await page.clock.runFor(2500);
    await expect(note, 'the second paste starts the wait again').toBeVisible();
    await expect(note).toHaveText('3 öğrenci eklendi.');
    await page.clock.runFor(10000);
    await expect(note).toBeHidden();
    expect(await rowNames(page)).toEqual(numberedRows(['Ayşe', 'Mert', 'Can', 'Ece', 'Nur']));
  });

  test('a screenshot of the panel right after a 30-name paste', async ({ page }) => {
    await openBrowserMode(page);
    const text = Array.from({ length: 30 }, (_, i) => (i + 1) + '\t' + (4100 + i) + '\t' +
      ['Ayşe', 'Mert', 'Zeynep', 'Çağan', 'İlker', 'Şule'][i % 6] + '\t' +
      ['Yılmaz', 'Öztürk', 'Kaya', 'Doğan', 'Güneş'][i % 5]).join('\r\n');
    await paste(page, text);
    await expect(page.locator('#pasteNote')).toHaveText('30 öğrenci eklendi.');
    await expect(page.locator('#counter')).toHaveText('30 öğrenci');
    await page.evaluate(() => Promise.all([...document.images].map((i) => (i.complete ? null : new Promise((r) => { i.onload = i.onerror = r; })))));
    await page.screenshot({ path: path.join(SCREENS, 'panel-after-paste-30.png') });
    expect(await rowNames(page)).toHaveLength(30);
    expect((await rowNames(page))[0]).toBe('1. Ayşe Yılmaz');
  });
});

test.describe('a real paste from the clipboard', () => {
  test.beforeEach(async ({ context }) => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  });

  async function copy(page, text) {
    await page.evaluate((t) => navigator.clipboard.writeText(t), text);
  }

  test('Ctrl+V of a list adds the class; of one line fills the field as before', async ({ page }) => {
    await openDesktopMode(page);
    await page.evaluate(() => { window.__fakeHost.calls.length = 0; });
    await copy(page, '1\tAyşe\tYılmaz\r\n2\tMert\tCan\r\n');
    await page.click('#studentName');
    await page.keyboard.press('Control+V');
    await expect(page.locator('#pasteNote')).toHaveText('2 öğrenci eklendi.');
    expect(await rowNames(page)).toEqual(['1. Ayşe Yılmaz', '2. Mert Can']);
    await expect(page.locator('#studentName')).toHaveValue('');

    await copy(page, 'Zeynep Kaya');
    await page.keyboard.press('Control+V');
    await expect(page.locator('#studentName')).toHaveValue('Zeynep Kaya');
    await expect(page.locator('#pasteNote'), 'the pasted line is typing').toBeHidden();
    expect(await rowNames(page)).toHaveLength(2);
    await page.keyboard.press('Enter');
    expect(await rowNames(page)).toEqual(['1. Ayşe Yılmaz', '2. Mert Can', '3. Zeynep Kaya']);
    const saves = await page.evaluate(() => window.__fakeHost.calls.filter((x) => x.cmd === 'save_state').length);
    expect(saves, 'one save for the list, one for the confirmed name').toBe(2);
  });
});
