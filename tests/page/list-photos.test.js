// Listeden al, every list layout and the photo list: school numbers becoming ids and found
// again on a re-import, a class column, the surname of a column of full names, e-Okul blocks
// without a header row; then e-Okul's photo list: which pictures are photos and whose, how a
// photo finds its child (by the school number's id, or by name within the file's grade), the
// preview's counts, notes and switch, and Aktar's shrunk photos on the shelf and in the
// current class.
'use strict';

const path = require('path');
const { test, expect } = require('@playwright/test');
const { openDesktopMode, openBrowserMode, failOnPageErrors } = require('./support/page');

test.describe.configure({ mode: 'parallel' });
failOnPageErrors();

const ARTIFACTS = path.join(__dirname, '..', '..', 'build', 'artifacts');

// --- Grids ---

// A row of `width` cells, `cells` placing texts by column.
function row(cells, width = 13) {
  const r = Array(width).fill('');
  for (const [at, text] of Object.entries(cells)) r[Number(at)] = text;
  return r;
}

// One branch of e-Okul's class list report, as in list-import.test.js: the children are
// [schoolNo, given, family]; without `header` the block has no header row.
function eOkulBlock(title, children, { header = true } = {}) {
  return [
    row({ 0: 'T.C.' }),
    row({ 0: 'ATATÜRK ORTAOKULU' }),
    row({ 0: title }),
    row({ 0: 'Sınıf Öğretmeni :', 3: 'MEHMET DEMİR' }),
    row({ 0: 'Sınıf Başkanı :', 3: children[0][1] + ' ' + children[0][2] }),
    ...(header ? [row({ 0: 'S.No', 1: 'Öğrenci No', 2: 'Adı', 7: 'Soyadı', 11: 'Cinsiyeti', 12: 'Pansiyon Durum' })] : []),
    ...children.map(([no, given, family], i) =>
      row({ 0: String(i + 1), 1: String(no), 2: given, 7: family, 11: i % 2 ? 'Erkek' : 'Kız', 12: 'Yatılı Değil' })),
    row({ 0: 'Toplam Öğrenci Sayısı : ' + children.length }),
    row({ 0: 'OOG01001R020' }),
  ];
}

// The classes the interpreter finds: names both ways, and each child's school number.
async function interpret(page, sheets, fileName = 'liste.xls') {
  return page.evaluate(([s, f]) => listFromSheets(s, f).classes.map((c) => ({
    name: c.name, short: childNames(c.children, 'short'), full: childNames(c.children, 'full'),
    numbers: c.children.map((child) => child.number),
  })), [sheets, fileName]);
}

test.describe('the interpreter', () => {
  const cases = [
    { what: 'a class column: one class per value, its values named as e-Okul blocks are; an empty cell is the class above',
      sheets: [{ name: 'Sayfa1', rows: [
        ['Öğrenci No', 'T.C. Kimlik No', 'Adı Soyadı', 'Sınıf'],
        ['412', '12345678901', 'ZEYNEP ÖZTÜRK', '5/A'],
        ['0418', '10987654321', 'İSMAİL ŞAHİN', '5-A'],
        ['425', '11111111110', 'ÇAĞLA NUR IŞIK', '5. Sınıf / A Şubesi'],
        ['431', '', 'ÖMER GÜNEŞ', ''],
        ['503', '', 'Defne Aksoy', '5 b'],
        ['601', '', 'IRMAK DOĞAN', 'Ana Sınıfı / A Şubesi'],
        ['602', '', 'Efe Arslan', 'Papatyalar'],
      ] }],
      classes: [
        { name: '5-A', short: ['Zeynep', 'İsmail', 'Çağla Nur', 'Ömer'], full: ['Zeynep Öztürk', 'İsmail Şahin', 'Çağla Nur Işık', 'Ömer Güneş'], numbers: ['412', '418', '425', '431'] },
        { name: '5-B', short: ['Defne'], full: ['Defne Aksoy'], numbers: ['503'] },
        { name: 'Anasınıfı-A', short: ['Irmak'], full: ['Irmak Doğan'], numbers: ['601'] },
        { name: 'Papatyalar', short: ['Efe'], full: ['Efe Arslan'], numbers: ['602'] },
      ] },
    { what: 'the headers "Sınıf/Şube" and "Şube", with given and family columns and no school number',
      sheets: [{ name: 'Sayfa1', rows: [['Adı', 'Soyadı', 'Sınıf/Şube'], ['Ali', 'Kaya', '10/I'], ['Can', 'Er', '10/İ']] },
        { name: 'Sayfa2', rows: [['Şube', 'Ad Soyad', 'Okul No'], ['7A', 'Nil Su', '77'], ['7A', 'Ece', 'x']] }],
      classes: [
        { name: '10-I', short: ['Ali'], full: ['Ali Kaya'], numbers: [''] },
        { name: '10-İ', short: ['Can'], full: ['Can Er'], numbers: [''] },
        { name: '7-A', short: ['Nil', 'Ece'], full: ['Nil Su', 'Ece'], numbers: ['77', ''] },
      ] },
    { what: 'e-Okul blocks without their header rows, found by the layout of their rows',
      sheets: [{ name: 'Sayfa1', rows: [
        ...eOkulBlock('ORTAOKUL - 6. Sınıf / C Şubesi', [[611, 'ECE', 'DOĞAN'], [612, 'ALİ', 'ŞAHİN'], [613, 'ALİ', 'ÇELİK']], { header: false }),
        ...eOkulBlock('ORTAOKUL - 6. Sınıf / D Şubesi', [[621, 'MERT', 'EKER']]),
      ] }],
      classes: [
        { name: '6-C', short: ['Ece', 'Ali Ş.', 'Ali Ç.'], full: ['Ece Doğan', 'Ali Şahin', 'Ali Çelik'], numbers: ['611', '612', '613'] },
        { name: '6-D', short: ['Mert'], full: ['Mert Eker'], numbers: ['621'] },
      ] },
    { what: 'a web page saved as .xls: the heading\'s table beside the list\'s is no class',
      sheets: [{ name: '', rows: [['T.C. ANKARA / ÇANKAYA'], ['Çankaya Atatürk Ortaokulu', 'Öğrenci & Veli Listesi']] },
        { name: '', rows: [['5. Sınıf Öğrenci Listesi'], ['Öğrenci No', 'T.C. Kimlik No', 'Adı Soyadı', 'Sınıf'],
          ['412', '12345678950', 'ÇAĞLA NUR IŞIK', '5/A'], ['503', '31415926536', 'ÖMER FARUK GÜNEŞ', '5/B']] }],
      classes: [
        { name: '5-A', short: ['Çağla Nur'], full: ['Çağla Nur Işık'], numbers: ['412'] },
        { name: '5-B', short: ['Ömer Faruk'], full: ['Ömer Faruk Güneş'], numbers: ['503'] },
      ] },
    { what: 'a school number is digits only; an identity number in that column is none',
      sheets: [{ name: '8-A', rows: [['Öğrenci No', 'Adı', 'Soyadı'], ['12345678901', 'Nur', 'Ak'], ['8-12', 'Oya', 'Su'], ['00815', 'Ege', 'Tan']] }],
      classes: [{ name: '8-A', short: ['Nur', 'Oya', 'Ege'], full: ['Nur Ak', 'Oya Su', 'Ege Tan'], numbers: ['', '', '815'] }] },
  ];

  test('each layout gives its classes, names and school numbers', async ({ page }) => {
    await openBrowserMode(page);
    for (const c of cases) {
      const got = await interpret(page, c.sheets);
      expect(got, c.what).toEqual(c.classes);
      expect(JSON.stringify(got), c.what + ': no identity number, gender or boarding').not.toMatch(/\d{11}|Kız|Erkek|Yatılı|MEHMET/);
    }
  });

  test('in slices it finds the same classes as at once', async ({ page }) => {
    await openBrowserMode(page);
    const rows = [];
    for (let b = 0; b < 40; b++) {
      rows.push(...eOkulBlock((1 + (b % 12)) + '. Sınıf / ' + 'ABCD'[Math.floor(b / 12)] + ' Şubesi',
        Array.from({ length: 35 }, (_, i) => [1000 + b * 100 + i, 'ÖĞRENCİ ' + i, 'SOYAD ' + b])));
    }
    const same = await page.evaluate(async (sheets) => {
      const once = listFromSheets(sheets, 'okul.xls');
      const sliced = await listFromSheetsInSlices(sheets, 'okul.xls');
      return { equal: JSON.stringify(once) === JSON.stringify(sliced), count: sliced.classes.length, kids: sliced.classes[39].children.length };
    }, [{ name: 'Sayfa1', rows }]);
    expect(same).toEqual({ equal: true, count: 40, kids: 35 });
  });
});

// --- The photo list ---

// e-Okul's photo list of `branches` ([heading, children], a child [number, name, picture],
// number null for a caption without one): seven children to a row, each picture anchored
// to two cells with the caption "AD SOYAD <okul no>" in the cell below; the heading only for
// the first branch. A picture is a text naming what the page makes of it (photoBytes below):
// 'p:<seed>' a JPEG photo of its own, 'none' the report's one "no photo" picture.
function photoList(branches, { width = 14 } = {}) {
  const rows = [row({ 1: 'ANKARA / ÇANKAYA - Atatürk Ortaokulu' }, width), row({ 1: 'Fotoğraflı Öğrenci Listesi' }, width),
    row({ 0: branches[0][0] }, width), row({}, width)];
  const pictures = [];
  for (const [, children] of branches) {
    for (let start = 0; start < children.length; start += 7) {
      const r = rows.length;
      const captions = {};
      children.slice(start, start + 7).forEach(([number, name, picture], k) => {
        pictures.push({ row: r, col: 2 * k, lastRow: r + 1, lastCol: 2 * k + 1, type: 'jpeg', data: picture });
        captions[2 * k] = number === null ? name : name + ' ' + number;
      });
      rows.push(row({}, width), row(captions, width), row({}, width));
    }
  }
  rows.push(row({ 0: 'OOG01001R080' }, width));
  return [{ name: 'Fotoğraflı Öğrenci Listesi', rows, pictures }];
}

// The photo list's pictures made real in the page: a 300 × 400 JPEG for each seed, drawn on
// a canvas, and one small grey picture for every 'none'. Sets the fake host's read_sheet to
// answer it; returns the number of distinct pictures.
async function servePhotoList(page, fileName, sheets) {
  return page.evaluate(([name, grid]) => {
    const made = new Map();
    const bytes = (what) => {
      if (!made.has(what)) {
        const canvas = document.createElement('canvas');
        const big = what !== 'none';
        canvas.width = big ? 300 : 40;
        canvas.height = big ? 400 : 50;
        const ctx = canvas.getContext('2d');
        const seed = big ? Number(what.slice(2)) : 0;
        ctx.fillStyle = big ? 'hsl(' + (seed * 47 % 360) + ',60%,60%)' : '#ccc';
        ctx.fillRect(0, 0, canvas.width, canvas.height);
        ctx.fillStyle = '#f2c9a0';
        ctx.beginPath();
        ctx.arc(canvas.width / 2, canvas.height * 0.4, canvas.width / 4, 0, 7);
        ctx.fill();
        made.set(what, canvas.toDataURL('image/jpeg', 0.8).split(',')[1]);
      }
      return made.get(what);
    };
    const answer = { sheets: grid.map((s) => ({ ...s, pictures: s.pictures.map((p) => ({ ...p, data: typeof p.data === 'string' && /^(p:\d+|none)$/.test(p.data) ? bytes(p.data) : p.data })) })) };
    window.__photoListAnswer = answer;
    __fakeHost.handlers.read_sheet = (args) => (args.name === name ? answer : Promise.reject('not a spreadsheet'));
    return made.size;
  }, [fileName, sheets]);
}

test.describe('which pictures are photos, and whose', () => {
  test('captions, placeholders, grades and pictures that are no photo', async ({ page }) => {
    await openBrowserMode(page);
    const sheets = photoList([
      ['9. Sınıf / A Şubesi', [[412, 'ZEYNEP ÖZTÜRK', 'A1'], [418, 'İSMAİL ŞAHİN', 'none'], [425, 'ÇAĞLA NUR IŞIK', 'A3'],
        [431, 'ÖMER FARUK GÜNEŞ', 'A4'], [437, 'ŞEYMA ÇELİK', 'none'], [442, 'EFE ARSLAN', 'A6'], [449, 'IRMAK DOĞAN', 'A7'],
        [455, 'ELİF YILMAZ', 'A8'], [null, 'YUSUF KAYA', 'A9']]],
      // The second branch has no heading; one child's picture is the placeholder's bytes stored again.
      ['9. Sınıf / B Şubesi', [[503, 'DEFNE AKSOY', 'B1'], [507, 'MUSTAFA ERDOĞAN', 'none'], [511, 'ASYA KILIÇ', 'B3']]],
    ]);
    const pictures = sheets[0].pictures;
    // Pictures whose captions are out of their reach: beside their columns (the seventh child's
    // caption is in its first column), five rows under them.
    pictures.push({ row: 4, col: 13, lastRow: 5, lastCol: 13, type: 'jpeg', data: 'X1' });
    pictures.push({ row: 0, col: 4, lastRow: 0, lastCol: 5, type: 'jpeg', data: 'X2' });
    // The school's logo over the heading, whose caption is the branch heading; a metafile under a child.
    pictures.push({ row: 0, col: 0, lastRow: 1, lastCol: 0, type: 'jpeg', data: 'LOGO' });
    pictures.push({ row: 4, col: 0, lastRow: 5, lastCol: 1, type: 'emf', data: 'EMF1' });
    const got = await page.evaluate((s) => photosFromSheets(s), sheets);
    expect(got.levels).toEqual(['9']);
    expect(got.numbered).toBe(true);
    // The placeholder's three children, and the metafile over Zeynep's photo.
    expect(got.placeholders).toBe(4);
    expect(got.photos.map((p) => [p.given, p.family, p.number, p.data])).toEqual([
      ['Zeynep', 'Öztürk', '412', 'A1'], ['Çağla Nur', 'Işık', '425', 'A3'], ['Ömer Faruk', 'Güneş', '431', 'A4'],
      ['Efe', 'Arslan', '442', 'A6'], ['Irmak', 'Doğan', '449', 'A7'], ['Elif', 'Yılmaz', '455', 'A8'],
      ['Yusuf', 'Kaya', '', 'A9'], ['Defne', 'Aksoy', '503', 'B1'], ['Asya', 'Kılıç', '511', 'B3'],
    ]);
  });

  test('the same bytes under two children are no photo, and the caption is the nearest text below within three rows', async ({ page }) => {
    await openBrowserMode(page);
    const got = await page.evaluate(() => {
      const rows = [['', '', ''], ['', '', ''], ['ALİ VELİ 12', '', ''], ['', '', 'NUR AK 13'], ['', '', ''], ['', '', ''], ['', 'CAN ER 14', '']];
      const pic = (r, c, lastRow, lastCol, data) => ({ row: r, col: c, lastRow, lastCol, type: 'jpeg', data });
      return [
        photosFromSheets([{ name: '', rows, pictures: [pic(0, 0, 1, 1, 'S'), pic(1, 2, 2, 2, 'S')] }]),
        photosFromSheets([{ name: '', rows, pictures: [pic(0, 0, 0, 1, 'A'), pic(3, 1, 3, 1, 'B'), pic(2, 1, 2, 2, 'C')] }]),
      ].map((f) => ({ placeholders: f.placeholders, photos: f.photos.map((p) => [p.given + ' ' + p.family, p.number, p.data]) }));
    });
    expect(got[0], 'one picture under two children').toEqual({ placeholders: 2, photos: [] });
    // A: "ALİ VELİ 12" two rows below; B: "CAN ER 14" three rows below; C: the nearest row
    // below it with a text in its columns is "NUR AK 13".
    expect(got[1]).toEqual({ placeholders: 0, photos: [['Ali Veli', '12', 'A'], ['Can Er', '14', 'B'], ['Nur Ak', '13', 'C']] });
  });

  test('the host answer keeps only well-formed pictures', async ({ page }) => {
    await openBrowserMode(page);
    const got = await page.evaluate(() => {
      const jpeg = btoa('\xff\xd8\xff\xe0 rest of a jpeg');
      const png = btoa('\x89PNG\r\n\x1a\n rest of a png');
      const p = (extra) => ({ row: 1, col: 2, lastRow: 2, lastCol: 3, type: 'jpeg', data: jpeg, ...extra });
      const sheets = answeredSheets({ sheets: [{ name: 'S', rows: [['a']], pictures: [
        p({}), p({ type: 'png', data: png }), p({ type: 'png' }), p({ type: 'gif' }), p({ data: jpeg.slice(1) }),
        p({ data: '!!!!' + jpeg }), p({ row: -1 }), p({ row: 1.5 }), p({ lastRow: 0 }), p({ lastCol: 1 }), p({ col: '2' }),
        p({ row: 70000, lastRow: 70000 }), null, 'x',
      ] }, { name: 'T', rows: [] }] });
      return sheets.map((s) => s.pictures.map((q) => q.type + ' ' + q.row + ',' + q.col + '-' + q.lastRow + ',' + q.lastCol));
    });
    expect(got).toEqual([['jpeg 1,2-2,3', 'png 1,2-2,3'], []]);
  });
});

test.describe('matching', () => {
  // The classes: the current one and the shelf's, [className, [[id, name, photo?]]].
  const cases = [
    { what: 'by the id of the school number, in every class that has it, whatever the names',
      photos: [['Zeynep', 'Öztürk', '412'], ['Ali', 'Kaya', '413'], ['Nur', 'Ak', '999']],
      list: [['9-A', [['n412', 'Zeyno'], ['s1', 'Ali Kaya']]], ['Koro', [['n412', 'Zeynep Ö.']]], ['9-B', [['n413', 'Ali']]]],
      matches: [['9-A', 'Zeyno', 0], ['Koro', 'Zeynep Ö.', 0], ['9-B', 'Ali', 1]], unmatched: 1 },
    { what: 'by name in the classes of the grade without number ids: the full name, the initial, the first name',
      photos: [['Zeynep', 'Öztürk', '412'], ['Ali', 'Şahin', '413'], ['Ali', 'Çelik', '414'], ['Ece', 'Su', ''], ['Can', 'Er', '']],
      list: [['9/A', [['s1', 'zeynep öztürk'], ['s2', 'Ali Ş.'], ['s3', 'Ali Ç.']]], ['9-B', [['s4', 'Ece']]], ['10-A', [['s5', 'Can']]]],
      matches: [['9/A', 'zeynep öztürk', 0], ['9/A', 'Ali Ş.', 1], ['9/A', 'Ali Ç.', 2], ['9-B', 'Ece', 3]], unmatched: 1 },
    { what: 'a name two children of the grade share, or two photos share, matches nobody',
      photos: [['Ece', 'Su', ''], ['Can', 'Er', ''], ['Can', 'Ok', ''], ['Nil', 'Ay', '']],
      list: [['9-A', [['s1', 'Ece'], ['s2', 'Can']]], ['9-B', [['s3', 'Ece'], ['s4', 'Nil Ay']]]],
      matches: [['9-B', 'Nil Ay', 3]], unmatched: 3 },
    { what: 'never by name in a class with number ids, in a class of another grade, or without a grade',
      photos: [['Ece', 'Su', '7'], ['Can', 'Er', '']],
      list: [['9-A', [['n5', 'Ece Su'], ['s2', 'Can Er']]], ['Papatyalar', [['s3', 'Ece Su']]], ['19-A', [['s4', 'Can Er']]]],
      matches: [], unmatched: 2 },
    { what: 'no file grade: by number only',
      levels: [], photos: [['Ece', 'Su', '7'], ['Can', 'Er', '']],
      list: [['9-A', [['n7', 'Ece'], ['s2', 'Can Er']]]],
      matches: [['9-A', 'Ece', 0]], unmatched: 1 },
  ];

  test('which child each photo is for', async ({ page }) => {
    await openBrowserMode(page);
    for (const c of cases) {
      const got = await page.evaluate(({ photos, list, levels }) => {
        const found = { photos: photos.map(([given, family, number], i) => ({ given, family, number, type: 'jpeg', data: 'P' + i })), placeholders: 0, numbered: true, levels };
        const classList = list.map(([className, students]) => ({ className, students: students.map(([id, name, photo]) => ({ id, name, photo: photo || '' })) }));
        const m = photoMatches(found, classList);
        return { matches: m.matches.map((x) => [classList[x.at].className, classList[x.at].students[x.student].name, x.photo]), unmatched: m.unmatched };
      }, { photos: c.photos, list: c.list, levels: c.levels || ['9'] });
      expect(got, c.what).toEqual({ matches: c.matches, unmatched: c.unmatched });
    }
  });
});

// --- Through the preview, on the desktop ---

async function idle(page) {
  await page.waitForFunction(() => window.mirvoPageReady === true && classes.startedUp && classes.pending === 0);
}

function fileText(className, students) {
  return JSON.stringify({ app: 'Mirvo', version: 1, exportedAt: '2026-01-05T08:30:00.000Z', className, students }, null, 2);
}

function student(id, name, photo = '', balloon = 'balon10') {
  return { id, name, photo, balloon };
}

// The preview's items as the teacher sees them.
function previewItems(page) {
  return page.evaluate(() => [...document.querySelectorAll('#listClasses .listClass')].map((item) => ({
    name: item.dataset.name,
    count: item.querySelector('.classCount').textContent,
    names: item.querySelector('.listNames').textContent,
    status: item.querySelector('.listStatus').textContent,
    checked: item.querySelector('input[type=checkbox]').checked,
  })));
}

// The list as the host hands a file opened with the program over: what its reader read, here
// the fake host's read_sheet answer for that file.
async function openList(page, name) {
  await page.evaluate(async (n) => openListFile(n, await hostCall('read_sheet', { name: n, data: 'AAAA' }).catch(() => null)), name);
  await expect(page.locator('#listPreview')).toBeVisible();
  await idle(page);
}

// The photos of a class as stored: for each student, null without a photo, or the photo's
// type and its decoded size.
function storedPhotos(page, text) {
  return page.evaluate(async (t) => Promise.all(JSON.parse(t).students.map(async (s) => {
    if (!s.photo) return null;
    const img = await decodePicture(s.photo);
    return { jpeg: s.photo.startsWith('data:image/jpeg;base64,'), w: img ? img.naturalWidth : 0, h: img ? img.naturalHeight : 0 };
  })), text);
}

const CLASS_LIST = 'OOG01001R020.XLS';
const PHOTO_LIST = 'OOG01001R080.XLS';
const classList = [{ name: 'Sayfa1', rows: [
  ...eOkulBlock('ORTAOKUL - 9. Sınıf / A Şubesi', [[412, 'ZEYNEP', 'ÖZTÜRK'], [418, 'İSMAİL', 'ŞAHİN'], [425, 'ÇAĞLA NUR', 'IŞIK']]),
  ...eOkulBlock('ORTAOKUL - 9. Sınıf / B Şubesi', [[503, 'DEFNE', 'AKSOY'], [507, 'MUSTAFA', 'ERDOĞAN'], [511, 'ASYA', 'KILIÇ']]),
] }];
const photoSheets = photoList([
  ['9. Sınıf / A Şubesi', [[412, 'ZEYNEP ÖZTÜRK', 'p:1'], [418, 'İSMAİL ŞAHİN', 'none'], [425, 'ÇAĞLA NUR IŞIK', 'p:3']]],
  ['9. Sınıf / B Şubesi', [[503, 'DEFNE AKSOY', 'p:4'], [507, 'MUSTAFA ERDOĞAN', 'p:5'], [511, 'ASYA KILIÇ', 'none'], [777, 'YENİ GELEN', 'p:7']]],
]);

test.describe('ids on a re-import', () => {
  test('a child is found again by the id of its school number: a corrected name, first names then full names, never doubled', async ({ page }) => {
    const shelf = { old: fileText('9-B', [student('s1', 'Defne'), student('s2', 'Mustafa')]) };
    await openDesktopMode(page, { shelf, loadState: JSON.stringify({ className: 'Eski', students: [student('h1', 'Nur')] }), sheets: { [CLASS_LIST]: classList } });
    await idle(page);
    await openList(page, CLASS_LIST);
    expect((await previewItems(page)).map((i) => i.status)).toEqual(['yeni sınıf', '1 yeni']);
    await page.click('#listImportConfirm');
    await idle(page);
    const shelved = () => page.evaluate(() => Object.fromEntries(Object.values(__fakeHost.shelf).map((t) => JSON.parse(t))
      .map((c) => [c.className, c.students.map((s) => s.id + ' ' + s.name)])));
    // 9-B, imported before with first names, keeps its children and their ids; the new child
    // gets the id of its number.
    expect(await shelved()).toEqual({
      '9-A': ['n412 Zeynep', 'n418 İsmail', 'n425 Çağla Nur'],
      '9-B': ['s1 Defne', 's2 Mustafa', 'n511 Asya'],
    });
    // Again with full names, a corrected name (Çağla Nur → Çağla) and a new child.
    const again = [{ name: 'Sayfa1', rows: eOkulBlock('ORTAOKUL - 9. Sınıf / A Şubesi',
      [[412, 'ZEYNEP', 'ÖZTÜRK'], [418, 'İSMAİL', 'ŞAHİN'], [425, 'ÇAĞLA', 'IŞIK'], [430, 'ALİ', 'KAYA']]) }];
    await page.evaluate((sheets) => { __fakeHost.handlers.read_sheet = () => ({ sheets }); }, again);
    await openList(page, 'yeniden.xls');
    await page.click('#listNaming [data-naming="full"]');
    expect((await previewItems(page)).map((i) => i.status)).toEqual(['1 yeni']);
    await page.click('#listImportConfirm');
    await idle(page);
    expect((await shelved())['9-A']).toEqual(['n412 Zeynep', 'n418 İsmail', 'n425 Çağla Nur', 'n430 Ali Kaya']);
    // The current class, made by hand, is as it was.
    expect(await page.evaluate(() => state.students.map((s) => s.id + ' ' + s.name))).toEqual(['h1 Nur']);
  });
});

test.describe('the photo list', () => {
  // The class list imported, 9-A current with Zeynep's photo already there, 9-B on the shelf.
  async function withClasses(page, options = {}) {
    await openDesktopMode(page, { sheets: { [CLASS_LIST]: classList }, loadState: JSON.stringify({ className: 'Sınıfım', students: [] }), ...options });
    await idle(page);
    await openList(page, CLASS_LIST);
    await page.click('#listImportConfirm');
    await idle(page);
    const old = await page.evaluate(() => {
      const canvas = document.createElement('canvas');
      canvas.width = 20;
      canvas.height = 20;
      const photo = canvas.toDataURL('image/jpeg');
      changeClass(() => { state.students[0].photo = photo; });
      return photo;
    });
    await servePhotoList(page, PHOTO_LIST, photoSheets);
    return old;
  }

  test('the preview: each class with its photos, the ones matched by nobody, the switch off', async ({ page }) => {
    await withClasses(page);
    const writes = () => page.evaluate(() => __fakeHost.calls.filter((c) => /^(write_class|remove_class|save_state)$/.test(c.cmd)).length);
    const before = await writes();
    await openList(page, PHOTO_LIST);
    await expect(page.locator('#listFileName')).toHaveText(PHOTO_LIST);
    expect(await previewItems(page)).toEqual([
      { name: '9-A', count: '1 fotoğraf', names: 'Çağla Nur', status: '1 yeni, 1 korunur', checked: true },
      { name: '9-B', count: '2 fotoğraf', names: 'Defne, Mustafa', status: '2 yeni', checked: true },
    ]);
    await expect(page.locator('#listNotes')).toHaveText('1 fotoğraf eşleşmedi\n2 öğrencinin listede fotoğrafı yok');
    await expect(page.locator('#listNaming')).toBeHidden();
    await expect(page.locator('#listRenew')).toBeVisible();
    await expect(page.locator('#listRenew')).toHaveText('Var olan fotoğrafları da yenile');
    await expect(page.locator('#listRenewPhotos')).not.toBeChecked();
    await expect(page.locator('#listImportConfirm')).toBeFocused();
    await expect(page.locator('.listClass[data-name="9-B"] .listFaces img')).toHaveCount(2);
    await page.click('#listRenew');
    expect((await previewItems(page))[0]).toMatchObject({ count: '2 fotoğraf', names: 'Zeynep, Çağla Nur', status: '1 yeni, 1 yenilenecek' });
    expect(await writes(), 'nothing is written before Aktar').toBe(before);
    // A class list's preview has no switch.
    await page.keyboard.press('Escape');
    await page.evaluate(() => { delete __fakeHost.handlers.read_sheet; });
    await openList(page, CLASS_LIST);
    await expect(page.locator('#listRenew')).toBeHidden();
    await expect(page.locator('#listNaming')).toBeVisible();
  });

  for (const renew of [false, true]) {
    test(`Aktar with the switch ${renew ? 'on' : 'off'}: JPEG photos of at most 256 px, in the current class and on the shelf`, async ({ page }) => {
      const old = await withClasses(page);
      await openList(page, PHOTO_LIST);
      if (renew) await page.click('#listRenew');
      await page.click('#listImportConfirm');
      await idle(page);
      await expect(page.locator('#listPreview')).toBeHidden();
      const current = await page.evaluate(() => ({ className: state.className, students: state.students }));
      expect(current.className).toBe('9-A');
      const kept = current.students[0].photo === old;
      expect(kept, 'Zeynep keeps her photo only with the switch off').toBe(!renew);
      const shrunk = { jpeg: true, w: 256, h: 341 };
      expect(await storedPhotos(page, JSON.stringify(current))).toEqual([renew ? shrunk : { jpeg: true, w: 20, h: 20 }, null, shrunk]);
      expect(JSON.parse(await page.evaluate(() => localStorage.getItem('mirvoState'))).students[2].photo).toBe(current.students[2].photo);
      const shelf = await page.evaluate(() => Object.values(__fakeHost.shelf));
      expect(shelf).toHaveLength(1);
      expect(JSON.parse(shelf[0]).students.map((s) => s.id + ' ' + s.name)).toEqual(['n503 Defne', 'n507 Mustafa', 'n511 Asya']);
      expect(await storedPhotos(page, shelf[0])).toEqual([shrunk, shrunk, null]);
      expect(await page.evaluate(() => __fakeHost.alerts)).toEqual([]);
    });
  }

  test('a class left unchecked gets none', async ({ page }) => {
    await withClasses(page);
    await openList(page, PHOTO_LIST);
    await page.locator('.listClass[data-name="9-A"] input').uncheck();
    await page.click('#listImportConfirm');
    await idle(page);
    expect(await page.evaluate(() => state.students.map((s) => !!s.photo))).toEqual([true, false, false]);
    const shelf = await page.evaluate(() => Object.values(__fakeHost.shelf));
    expect((await storedPhotos(page, shelf[0])).map((p) => p !== null)).toEqual([true, true, false]);
  });

  test('a failed write names the classes not written', async ({ page }) => {
    await withClasses(page);
    // 9-B and a class 9-C on the shelf, both to get photos; the write of 9-C fails.
    await page.evaluate(() => {
      __fakeHost.shelf.c9 = JSON.stringify({ app: 'Mirvo', version: 1, className: '9-C', students: [{ id: 'n777', name: 'Yeni', photo: '', balloon: 'balon1' }] });
    });
    await openList(page, PHOTO_LIST);
    expect((await previewItems(page)).map((i) => i.name)).toEqual(['9-A', '9-B', '9-C']);
    await page.evaluate(() => {
      __fakeHost.handlers.write_class = ({ id, contents }) => {
        if (id === 'c9') throw 'No space left on device (os error 28)';
        __fakeHost.shelf[id] = contents;
        return null;
      };
    });
    await page.click('#listImportConfirm');
    await idle(page);
    expect(await page.evaluate(() => __fakeHost.alerts)).toEqual(['Şu sınıflar aktarılamadı: 9-C (No space left on device (os error 28))']);
    expect(await page.evaluate(() => JSON.parse(__fakeHost.shelf.c9).students[0].photo)).toBe('');
    expect(await page.evaluate(() => state.students[2].photo.startsWith('data:image/jpeg'))).toBe(true);
    await expect(page.locator('#listPreview')).toBeHidden();
  });

  test('before the class list: the preview says to import it first, and Aktar does nothing', async ({ page }) => {
    await openDesktopMode(page, { loadState: JSON.stringify({ className: '4-D', students: [student('d1', 'Nur')] }) });
    await idle(page);
    await servePhotoList(page, PHOTO_LIST, photoSheets);
    await openList(page, PHOTO_LIST);
    await expect(page.locator('#listClasses .listClass')).toHaveCount(0);
    await expect(page.locator('#listNotes')).toHaveText('5 fotoğraf eşleşmedi\n2 öğrencinin listede fotoğrafı yok\n' +
      'Fotoğraflar hiçbir öğrenciyle eşleşmedi. Önce sınıf ' +
      'listesini aktarın: e-Okul\'un sınıf listesini 📄 Listeden al ile açıp Aktar\'a dokunun, sonra fotoğraf listesini yeniden açın.');
    await expect(page.locator('#listImportConfirm')).toBeDisabled();
    await expect(page.locator('#listPreviewClose')).toBeFocused();
    await page.evaluate(() => importListClasses());
    await idle(page);
    expect(await page.evaluate(() => __fakeHost.calls.filter((c) => c.cmd === 'write_class').length)).toBe(0);
  });

  test('the faces are small copies that come after the preview is drawn, each made once', async ({ page }) => {
    const shelf = {};
    for (const [k, name] of ['9-A', '9-B', '9-C'].entries()) {
      shelf['k' + k] = fileText(name, Array.from({ length: 5 }, (_, i) => student('n' + (k * 5 + i + 1), name + ' öğrenci ' + i)));
    }
    await openDesktopMode(page, { shelf, loadState: JSON.stringify({ className: 'Eski', students: [student('h1', 'Nur')] }) });
    await idle(page);
    await servePhotoList(page, PHOTO_LIST, photoList([['9. Sınıf / A Şubesi',
      Array.from({ length: 15 }, (_, i) => [i + 1, 'ÇOCUK ' + 'ABCÇDEFGĞHIİJKL'[i], 'p:' + i])]]));
    const got = await page.evaluate(async () => {
      await openListFile('OOG01001R080.XLS', window.__photoListAnswer);
      const shown = [document.querySelectorAll('.listFaces img').length, document.querySelectorAll('.listFaces img[src]').length];
      const first = document.querySelector('.listFaces img');
      // A re-render keeps the faces made.
      el('listRenewPhotos').click();
      return [...shown, document.querySelector('.listFaces img') === first];
    });
    expect(got).toEqual([15, 0, true]);
    await page.waitForFunction(() => !listImport.photos.filling);
    await expect(page.locator('.listFaces img[src^="data:image/jpeg;base64,"]')).toHaveCount(15);
    const sizes = await page.evaluate(() => Promise.all([...document.querySelectorAll('.listFaces img')].map(async (f) => {
      await f.decode();
      return f.naturalWidth + '×' + f.naturalHeight;
    })));
    expect(new Set(sizes)).toEqual(new Set(['72×88']));
  });

  test('a screenshot of the preview with photos at 1920×1080', async ({ page }) => {
    await page.setViewportSize({ width: 1920, height: 1080 });
    await withClasses(page);
    await openList(page, PHOTO_LIST);
    await page.waitForFunction(() => !listImport.photos.filling);
    await page.evaluate(() => Promise.all([...document.querySelectorAll('.listFaces img')].map((i) => i.decode())));
    await page.screenshot({ path: path.join(ARTIFACTS, 'list-photos-preview.png') });
    expect(await page.evaluate(() => [...document.querySelectorAll('.listFaces img')].every((i) => i.naturalWidth === 72))).toBe(true);
  });
});
