// Class files: the export's text and file name, the answers of the save dialog, the browser
// download, and the import's checks and cleaning.
'use strict';

const fs = require('fs');
const { test, expect } = require('@playwright/test');
const { openBrowserMode, openDesktopMode } = require('./support/page');
const { BALLOON_NAMES, PNG_DOT, installControls, makeClass } = require('./support/activity');

test.describe.configure({ mode: 'parallel' });

const OK_TEXT = 'Sınıf başarıyla yüklendi.';
const BAD_TEXT = 'Bu dosya geçerli bir Mirvo sınıf dosyası değil.';
const ISO_RE = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;
const FRESH_ID_RE = /^s[0-9a-z]{8}[0-9a-z]{0,5}$/;

// Sets the class-name field as the teacher types it, presses save and returns the
// export_class_file call.
async function exportAs(page, name) {
  if (name !== undefined) await page.fill('#className', name);
  const before = await page.evaluate(() => __fakeHost.calls.length);
  await page.click('#exportBtn');
  await expect.poll(() => page.evaluate((n) => __fakeHost.calls.slice(n).filter((c) => c.cmd === 'export_class_file').length, before)).toBe(1);
  return page.evaluate((n) => __fakeHost.calls.slice(n).find((c) => c.cmd === 'export_class_file').args, before);
}

// Chooses a file in the hidden input and waits for the import's message (desktop fake host).
async function importFile(page, contents, name = 'sinif.sinif') {
  const before = await page.evaluate(() => __fakeHost.alerts.length);
  await page.setInputFiles('#importFile', {
    name, mimeType: 'application/json', buffer: Buffer.isBuffer(contents) ? contents : Buffer.from(contents, 'utf8'),
  });
  await expect.poll(() => page.evaluate(() => __fakeHost.alerts.length), { message: `message after importing ${contents}` }).toBe(before + 1);
  return page.evaluate(() => __fakeHost.alerts[__fakeHost.alerts.length - 1]);
}

async function snapshot(page) {
  return page.evaluate(() => ({
    className: state.className,
    students: JSON.parse(JSON.stringify(state.students)),
    stored: localStorage.getItem('mirvoState'),
    field: el('className').value,
    rows: [...document.querySelectorAll('#students .student strong')].map((x) => x.textContent),
    counter: el('counter').textContent,
    inputValue: el('importFile').value,
    saves: __fakeHost.calls.filter((c) => c.cmd === 'save_state').length,
  }));
}

test.describe('class file export', () => {
  test('file names come from the trimmed class name', async ({ page }) => {
    await openDesktopMode(page, { stored: makeClass(1) });
    const cases = [
      ['1-H', '1-H-Mirvo.sinif'],
      ['3/B Sınıfı', '3-B-Sınıfı-Mirvo.sinif'],
      ['a - b', 'a---b-Mirvo.sinif'],
      ['!!!', 'sinifim-Mirvo.sinif'],
      ['', 'Sınıfım-Mirvo.sinif'],
      ['   ', 'Sınıfım-Mirvo.sinif'],
      ['  1-H  ', '1-H-Mirvo.sinif'],
      ['_a_', '_a_-Mirvo.sinif'],
      ['__x y__', '__x-y__-Mirvo.sinif'],
      ['🎈 3A', '3A-Mirvo.sinif'],
      ['🎈🎈', 'sinifim-Mirvo.sinif'],
      ['s\u0327ube', 's-ube-Mirvo.sinif'],
      ['---a---', 'a-Mirvo.sinif'],
      ['-', 'sinifim-Mirvo.sinif'],
      ['a..b', 'a-b-Mirvo.sinif'],
      ['Ⅻ-B ½', 'Ⅻ-B-½-Mirvo.sinif'],
      ['٣ب', '٣ب-Mirvo.sinif'],
      ['Çğİöşü ÇĞIÖŞÜ', 'Çğİöşü-ÇĞIÖŞÜ-Mirvo.sinif'],
      ['a\tb  c', 'a-b-c-Mirvo.sinif'],
      ['x/../y', 'x-y-Mirvo.sinif'],
    ];
    for (const [name, want] of cases) {
      const args = await exportAs(page, name);
      expect(args.suggestedName, `file name for class name ${JSON.stringify(name)}`).toBe(want);
      const cls = JSON.parse(args.contents).className;
      expect(cls, `className in the file for ${JSON.stringify(name)}`).toBe(name.trim() || 'Sınıfım');
    }
  });

  test('the file holds the class as indented JSON, with the trimmed name kept in memory only', async ({ page }) => {
    const cls = {
      className: '1-H',
      students: [
        { id: 'a1', name: 'Ayşe "Su" \\ Çınar', photo: PNG_DOT, balloon: 'balon12' },
        { id: 'b2', name: 'Ömer\tİz', photo: '', balloon: 'balon1' },
      ],
    };
    const cases = [
      { cls, field: '  3/B Şube  ', className: '3/B Şube' },
      { cls: { className: 'Boş', students: [] }, field: 'Boş', className: 'Boş' },
    ];
    for (const c of cases) {
      const p = await page.context().browser().newPage();
      await openDesktopMode(p, { stored: c.cls });
      await p.fill('#className', c.field);
      const storedBefore = await p.evaluate(() => localStorage.getItem('mirvoState'));
      const savesBefore = await p.evaluate(() => __fakeHost.calls.filter((x) => x.cmd === 'save_state').length);
      const args = await exportAs(p);
      const text = args.contents;
      const exportedAt = JSON.parse(text).exportedAt;
      const label = `export of ${JSON.stringify(c)}`;
      expect(exportedAt, label).toMatch(ISO_RE);
      expect(new Date(exportedAt).toISOString(), label).toBe(exportedAt);
      const want = JSON.stringify({
        app: 'Mirvo', version: 1, exportedAt, className: c.className,
        students: c.cls.students.map(({ id, name, photo, balloon }) => ({ id, name, photo, balloon })),
      }, null, 2);
      expect(text, label).toBe(want);
      expect(text.charCodeAt(0), label).not.toBe(0xfeff);
      if (!c.cls.students.length) expect(text, label).toContain('"students": []');
      else expect(text, label).toContain('Ayşe \\"Su\\" \\\\ Çınar');
      const after = await p.evaluate(() => ({
        className: state.className, field: el('className').value, stored: localStorage.getItem('mirvoState'),
        saves: __fakeHost.calls.filter((x) => x.cmd === 'save_state').length,
      }));
      expect(after, label).toEqual({ className: c.className, field: c.field, stored: storedBefore, saves: savesBefore });
      await p.close();
    }
  });

  test('only the four student members are written, and a missing one is left out', async ({ page }) => {
    await openDesktopMode(page, { stored: makeClass(0) });
    await page.evaluate(() => {
      state.students = [
        { id: 'k', name: 'Kaan', balloon: 'balon2', extra: 'x' },
        { name: 'Lale', id: 'l', photo: 'data:image/png;base64,AAAA', balloon: 'balon10', age: 7 },
      ];
    });
    const args = await exportAs(page, '1-H');
    const students = JSON.parse(args.contents).students;
    expect(students.map((s) => Object.keys(s))).toEqual([['id', 'name', 'balloon'], ['id', 'name', 'photo', 'balloon']]);
    expect(students).toEqual([
      { id: 'k', name: 'Kaan', balloon: 'balon2' },
      { id: 'l', name: 'Lale', photo: 'data:image/png;base64,AAAA', balloon: 'balon10' },
    ]);
  });

  test('the save dialog answer decides the message', async ({ page }) => {
    await openDesktopMode(page, { stored: makeClass(2) });
    const cases = [
      { answer: 'true', alerts: ['Sınıf dosyası kaydedildi.'] },
      { answer: 'false', alerts: [] },
      { answer: 'fail', error: 'Permission denied (os error 13)', alerts: ['Sınıf dosyası kaydedilemedi: Permission denied (os error 13)'] },
      { answer: 'fail', error: 'İptal değil: disk dolu', alerts: ['Sınıf dosyası kaydedilemedi: İptal değil: disk dolu'] },
    ];
    for (const c of cases) {
      await page.evaluate(({ answer, error }) => {
        __fakeHost.alerts.length = 0;
        window.__answered = false;
        __fakeHost.handlers.export_class_file = () => {
          window.__answered = true;
          if (answer === 'fail') return Promise.reject(error);
          return answer === 'true';
        };
      }, c);
      await page.click('#exportBtn');
      await expect.poll(() => page.evaluate(() => window.__answered)).toBe(true);
      // Let the answer's handler run before reading the messages.
      await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
      expect(await page.evaluate(() => __fakeHost.alerts), `messages for answer ${JSON.stringify(c)}`).toEqual(c.alerts);
    }
  });

  test('in a browser the class file is downloaded without a message', async ({ page }) => {
    const dialogs = [];
    page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
    const cls = makeClass(2, { photos: { 1: PNG_DOT } });
    await openBrowserMode(page, { stored: cls });
    await page.evaluate(() => {
      window.__blobs = [];
      window.__revoked = [];
      const create = URL.createObjectURL.bind(URL);
      const revoke = URL.revokeObjectURL.bind(URL);
      URL.createObjectURL = (b) => { const u = create(b); __blobs.push({ url: u, type: b.type }); return u; };
      URL.revokeObjectURL = (u) => { __revoked.push(u); revoke(u); };
    });
    await page.fill('#className', ' 3/B Sınıfı ');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#exportBtn')]);
    expect(download.suggestedFilename()).toBe('3-B-Sınıfı-Mirvo.sinif');
    const text = fs.readFileSync(await download.path(), 'utf8');
    const data = JSON.parse(text);
    expect(data.exportedAt).toMatch(ISO_RE);
    expect(text).toBe(JSON.stringify({ app: 'Mirvo', version: 1, exportedAt: data.exportedAt, className: '3/B Sınıfı', students: cls.students }, null, 2));
    await expect.poll(() => page.evaluate(() => __revoked.length)).toBe(1);
    const after = await page.evaluate(() => ({ blobs: __blobs, revoked: __revoked, links: document.querySelectorAll('a[download]').length }));
    expect(after.blobs.map((b) => b.type)).toEqual(['application/json']);
    expect(after.revoked).toEqual([after.blobs[0].url]);
    expect(after.links).toBe(0);
    expect(dialogs).toEqual([]);
  });

  test('a class saved and loaded again comes back the same', async ({ page }) => {
    const cls = {
      className: '4-C',
      students: [
        { id: 'p1', name: 'Zeynep <Ş>', photo: PNG_DOT, balloon: 'balon24' },
        { id: 'p2', name: '', photo: '', balloon: 'balon2' },
        { id: 'p2', name: 'Aynı id', photo: '', balloon: 'balon13' },
      ],
    };
    await openDesktopMode(page, { stored: cls });
    const args = await exportAs(page, ' 4-C ');
    await page.click('#clearBtn');
    await page.fill('#className', 'başka');
    expect(await importFile(page, args.contents)).toBe(OK_TEXT);
    const got = await snapshot(page);
    expect({ className: got.className, students: got.students, field: got.field }).toEqual({ className: '4-C', students: cls.students, field: '4-C' });
  });
});

test.describe('class file import', () => {
  const start = makeClass(2, { className: 'Önceki' });

  // Each row: a file's text and either null (rejected) or the class expected from it. In the
  // expected students, id 'fresh' stands for a new id and balloon 'bag' for a dealt picture.
  const rejected = [
    ['not JSON', 'bu bir sınıf değil'],
    ['truncated JSON', '{"students": ['],
    ['a top-level list', '[]'],
    ['a list holding a class', '[{"students": []}]'],
    ['a number', '5'],
    ['null', 'null'],
    ['a text', '"students"'],
    ['true', 'true'],
    ['an object without students', '{"className": "X"}'],
    ['students as an object', '{"students": {"0": {"name": "A"}}}'],
    ['students as a text', '{"students": "A,B"}'],
    ['students null', '{"students": null}'],
    ['an empty file', ''],
  ];
  for (const [title, text] of rejected) {
    test(`a file with ${title} is refused and the class is kept`, async ({ page }) => {
      await openDesktopMode(page, { stored: start });
      const before = await snapshot(page);
      const message = await importFile(page, text);
      expect(message, `message for ${JSON.stringify(text)}`).toBe(BAD_TEXT);
      const after = await snapshot(page);
      expect(after, `class after ${JSON.stringify(text)}`).toEqual({ ...before, inputValue: '' });
    });
  }

  const v = (o) => JSON.stringify(o);
  const accepted = [
    ['an empty student list', v({ students: [] }), { className: 'Sınıfım', students: [] }],
    ['entries that are not students', v({
      className: 'K', students: [null, 5, 'Ali', true, [], { id: 'a' }, { name: 5 }, { name: null }, { name: ['x'] },
        { id: 'ok', name: 'Ali', photo: '', balloon: 'balon2' }, { id: 'e', name: '' }],
    }), { className: 'K', students: [{ id: 'ok', name: 'Ali', photo: '', balloon: 'balon2' }, { id: 'e', name: '', photo: '', balloon: 'bag' }] }],
    ['ids of every kind', v({
      className: 'K', students: [
        { name: 'A', id: 7 }, { name: 'B' }, { name: 'C', id: '' }, { name: 'D', id: 0 }, { name: 'E', id: false },
        { name: 'F', id: null }, { name: 'G', id: true }, { name: 'H', id: 'x' }, { name: 'I', id: 'x' }, { name: 'J', id: ' ' },
        { name: 'K', id: [] }, { name: 'L', id: 2.5 },
      ],
    }), {
      className: 'K',
      students: [['7', 'A'], ['fresh', 'B'], ['fresh', 'C'], ['fresh', 'D'], ['fresh', 'E'], ['fresh', 'F'], ['true', 'G'],
        ['x', 'H'], ['x', 'I'], [' ', 'J'], ['fresh', 'K'], ['2.5', 'L']]
        .map(([id, name]) => ({ id, name, photo: '', balloon: 'bag' })),
    }],
    ['balloons and photos to clean', v({
      className: 'K', students: [
        { id: '1', name: 'a', balloon: 'balon21', photo: 'https://example.org/a.png' },
        { id: '2', name: 'b', balloon: 'Balon1', photo: '<img src=x onerror="window.__pwned=1">' },
        { id: '3', name: 'c', balloon: 5, photo: 5 },
        { id: '4', name: 'd', balloon: 'balon24', photo: PNG_DOT },
        { id: '5', name: 'e', balloon: 'balon1 ', photo: PNG_DOT + '\n' },
        { id: '6', name: 'f', balloon: null, photo: 'data:text/html;base64,PHNjcmlwdD4=' },
        { id: '7', name: 'g', balloon: 'balon10', photo: 'DATA:IMAGE/JPEG;BASE64,/9j/' },
      ],
    }), {
      className: 'K',
      students: [
        { id: '1', name: 'a', photo: '', balloon: 'bag' },
        { id: '2', name: 'b', photo: '', balloon: 'bag' },
        { id: '3', name: 'c', photo: '', balloon: 'bag' },
        { id: '4', name: 'd', photo: PNG_DOT, balloon: 'balon24' },
        { id: '5', name: 'e', photo: '', balloon: 'bag' },
        { id: '6', name: 'f', photo: '', balloon: 'bag' },
        { id: '7', name: 'g', photo: 'DATA:IMAGE/JPEG;BASE64,/9j/', balloon: 'balon10' },
      ],
    }],
    ['a numeric class name', v({ className: 5, students: [] }), { className: '5', students: [] }],
    ['class name true', v({ className: true, students: [] }), { className: 'true', students: [] }],
    ['class name false', v({ className: false, students: [] }), { className: 'Sınıfım', students: [] }],
    ['class name 0', v({ className: 0, students: [] }), { className: 'Sınıfım', students: [] }],
    ['class name null', v({ className: null, students: [] }), { className: 'Sınıfım', students: [] }],
    ['an empty class name', v({ className: '', students: [] }), { className: 'Sınıfım', students: [] }],
    ['a class name with spaces', v({ className: '  2-A  ', students: [] }), { className: '  2-A  ', students: [] }],
    ['names kept as written', v({ className: 'K', students: [{ id: 'n', name: '  <b>Ali</b> & Veli  ', balloon: 'balon13' }] }),
      { className: 'K', students: [{ id: 'n', name: '  <b>Ali</b> & Veli  ', photo: '', balloon: 'balon13' }] }],
    ['a stored class', '{"className":"1-H","students":[{"id":"s1","name":"Ada","photo":"","balloon":"balon19"}]}',
      { className: '1-H', students: [{ id: 's1', name: 'Ada', photo: '', balloon: 'balon19' }] }],
    ['a byte-order mark', '\ufeff' + v({ className: 'BOM', students: [{ id: 'b', name: 'Bora', balloon: 'balon11' }] }),
      { className: 'BOM', students: [{ id: 'b', name: 'Bora', photo: '', balloon: 'balon11' }] }],
    ['members of other versions', v({ app: 'Başka', version: 99, exportedAt: 'dün', className: 'V', extra: { a: 1 }, students: [{ id: 'v', name: 'Vedat', balloon: 'balon15', photo: '', age: 9, photos: [] }] }),
      { className: 'V', students: [{ id: 'v', name: 'Vedat', photo: '', balloon: 'balon15' }] }],
  ];
  for (const [title, text, want] of accepted) {
    test(`a file with ${title} replaces the class`, async ({ page }) => {
      await openDesktopMode(page, { stored: start });
      const label = `import of ${text}`;
      const message = await importFile(page, text);
      expect(message, label).toBe(OK_TEXT);
      const got = await snapshot(page);
      expect(got.className, label).toBe(want.className);
      expect(got.students.length, `${label}: ${JSON.stringify(got.students)}`).toBe(want.students.length);
      got.students.forEach((s, i) => {
        const w = want.students[i];
        const l = `${label}: student ${i} ${JSON.stringify(s)}`;
        expect(Object.keys(s).sort(), l).toEqual(['balloon', 'id', 'name', 'photo']);
        if (w.id === 'fresh') expect(s.id, l).toMatch(FRESH_ID_RE);
        else expect(s.id, l).toBe(w.id);
        if (w.balloon === 'bag') expect(BALLOON_NAMES, l).toContain(s.balloon);
        else expect(s.balloon, l).toBe(w.balloon);
        expect({ name: s.name, photo: s.photo }, l).toEqual({ name: w.name, photo: w.photo });
      });
      expect(JSON.parse(got.stored), `${label}: stored`).toEqual({ className: got.className, students: got.students });
      expect(got.saves, `${label}: save_state sent`).toBeGreaterThan(0);
      const lastSave = await page.evaluate(() => __fakeHost.calls.filter((c) => c.cmd === 'save_state').pop().args.contents);
      expect(lastSave, `${label}: state file`).toBe(got.stored);
      expect({ field: got.field, rows: got.rows, counter: got.counter, inputValue: got.inputValue }, label).toEqual({
        field: want.className,
        rows: want.students.map((s, i) => `${i + 1}. ${s.name}`),
        counter: `${want.students.length} öğrenci`,
        inputValue: '',
      });
      expect(await page.evaluate(() => window.__pwned === undefined), label).toBe(true);
    });
  }

  test('bytes that are not UTF-8 become replacement characters', async ({ page }) => {
    await openDesktopMode(page, { stored: start });
    const buf = Buffer.concat([Buffer.from('{"students":[{"id":"u","name":"A'), Buffer.from([0xff, 0xc3]), Buffer.from('B","balloon":"balon1"}]}')]);
    expect(await importFile(page, buf)).toBe(OK_TEXT);
    const got = await page.evaluate(() => state.students.map((s) => s.name));
    expect(got).toEqual(['A\ufffd\ufffdB']);
  });

  test('the same file chosen twice is imported twice', async ({ page }) => {
    await openDesktopMode(page, { stored: start });
    const text = JSON.stringify({ className: 'Tekrar', students: [{ id: 't', name: 'Tuna', balloon: 'balon16' }] });
    expect(await importFile(page, text, 'ayni.sinif')).toBe(OK_TEXT);
    expect(await page.evaluate(() => [el('importFile').value, el('importFile').files.length])).toEqual(['', 0]);
    await page.click('#clearBtn');
    expect(await page.evaluate(() => state.students.length)).toBe(0);
    expect(await importFile(page, text, 'ayni.sinif')).toBe(OK_TEXT);
    const got = await page.evaluate(() => ({ names: state.students.map((s) => s.name), value: el('importFile').value, alerts: __fakeHost.alerts }));
    expect(got).toEqual({ names: ['Tuna'], value: '', alerts: [OK_TEXT, OK_TEXT] });
  });

  test('the load button opens a chooser for class files', async ({ page }) => {
    await openDesktopMode(page, { stored: start });
    expect(await page.getAttribute('#importFile', 'accept')).toBe('.sinif,.json,application/json');
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#importBtn')]);
    await chooser.setFiles({ name: 'k.json', mimeType: 'application/json', buffer: Buffer.from('{"className":"Seçilen","students":[]}') });
    await expect.poll(() => page.evaluate(() => __fakeHost.alerts)).toEqual([OK_TEXT]);
    expect(await page.evaluate(() => state.className)).toBe('Seçilen');
  });

  test('an import brings every flying balloon back', async ({ page }) => {
    await installControls(page);
    await openDesktopMode(page, { stored: makeClass(3) });
    await page.click('#startBtn');
    await page.evaluate(() => {
      for (const id of ['st2', 'st1']) [...document.querySelectorAll('#waiting .balloon')].find((c) => c.dataset.id === id).click();
    });
    expect(await page.evaluate(() => [...state.flying])).toEqual(['st2', 'st1']);
    expect(await importFile(page, JSON.stringify({ className: 'Yeni', students: [{ id: 'y', name: 'Yeni', balloon: 'balon1' }] }))).toBe(OK_TEXT);
    const got = await page.evaluate(() => ({
      flying: [...state.flying], motion: state.motion.size === undefined ? Object.keys(state.motion).length : state.motion.size,
      els: document.querySelectorAll('.flying').length,
    }));
    expect(got).toEqual({ flying: [], motion: 0, els: 0 });
  });

  test('in a browser the import messages are ordinary alerts', async ({ page }) => {
    const dialogs = [];
    page.on('dialog', (d) => { dialogs.push(d.message()); d.accept(); });
    await openBrowserMode(page, { stored: start });
    const cases = [
      ['{"students":[{"name":"Can"}]}', OK_TEXT],
      ['{"students":5}', BAD_TEXT],
    ];
    for (const [text, want] of cases) {
      const n = dialogs.length;
      await page.setInputFiles('#importFile', { name: 'a.sinif', mimeType: 'application/json', buffer: Buffer.from(text) });
      await expect.poll(() => dialogs.length, { message: text }).toBe(n + 1);
      expect(dialogs[n], text).toBe(want);
    }
    expect(await page.evaluate(() => state.students.map((s) => s.name))).toEqual(['Can']);
  });
});
