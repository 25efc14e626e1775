// Listeden al: whole classes from one list file. The interpreter on a table of grids (e-Okul's
// class list report, plain tables, rows without a header, limits), text files in UTF-8 and
// Windows-1254, the preview (focus, Enter, the three ways to close it), Aktar's merge with the
// shelf and the current class, a failing write, an unreadable file, names that look like
// markup, and what a browser says of a spreadsheet.
'use strict';

const fs = require('fs');
const path = require('path');
const { test, expect } = require('@playwright/test');
const { openBrowserMode, openDesktopMode, failOnPageErrors } = require('./support/page');
const { BALLOON_NAMES, PNG_DOT } = require('./support/activity');

test.describe.configure({ mode: 'parallel' });
failOnPageErrors();

const ARTIFACTS = path.join(__dirname, '..', '..', 'build', 'artifacts');
const UNREADABLE = 'Bu dosya okunamadı.';

// --- Grids as the host's sheet reader gives them ---

// A row of `width` cells, `cells` placing texts by column.
function row(cells, width = 13) {
  const r = Array(width).fill('');
  for (const [at, text] of Object.entries(cells)) r[Number(at)] = text;
  return r;
}

// One branch of e-Okul's class list report: the school's heading, the title, the teacher's and
// the class president's rows, the header row over merged cells (Adı spans C–G and Soyadı H–K,
// each text in the first cell of its merge), the children [schoolNo, given, family, gender],
// the footer, the report's code and a date serial.
function eOkulBlock(title, children) {
  const girls = children.filter((c) => c[3] === 'Kız').length;
  return [
    row({ 0: 'T.C.' }),
    row({ 0: 'ÇANKAYA KAYMAKAMLIĞI' }),
    row({ 0: 'ATATÜRK ANADOLU LİSESİ' }),
    row({ 0: title }),
    row({ 0: 'Sınıf Öğretmeni :', 3: 'MEHMET DEMİR' }),
    row({ 0: 'Sınıf Başkanı :', 3: children[0][1] + ' ' + children[0][2] }),
    row({ 0: 'S.No', 1: 'Öğrenci No', 2: 'Adı', 7: 'Soyadı', 11: 'Cinsiyeti', 12: 'Pansiyon Durum' }),
    ...children.map(([no, given, family, gender], i) =>
      row({ 0: String(i + 1), 1: String(no), 2: given, 7: family, 11: gender, 12: 'Yatılı Değil' })),
    row({ 0: 'Kız Öğrenci Sayısı : ' + girls }),
    row({ 0: 'Erkek Öğrenci Sayısı : ' + (children.length - girls) }),
    row({ 0: 'Toplam Öğrenci Sayısı : ' + children.length }),
    row({ 0: 'OOG01001R020' }),
    row({ 0: '46012' }),
  ];
}

// Children of a block: school numbers from `from`, alternately girls and boys.
function kids(from, names) {
  return names.map(([given, family], i) => [from + i, given, family, i % 2 === 0 ? 'Kız' : 'Erkek']);
}

// n children named "Öğrenci 001" … with surnames, for the limits.
function manyKids(n) {
  return Array.from({ length: n }, (_, i) => [100 + i, 'ÖĞRENCİ ' + String(i + 1).padStart(3, '0'), 'KAYA', 'Kız']);
}

// The classes the interpreter finds, with their names both ways of naming.
async function interpret(page, sheets, fileName) {
  return page.evaluate(([s, f]) => {
    const found = listFromSheets(s, f);
    return {
      over: found.over,
      classes: found.classes.map((c) => ({
        name: c.name, short: childNames(c.children, 'short'), full: childNames(c.children, 'full'), cut: c.cut,
      })),
    };
  }, [sheets, fileName]);
}

// Every text of a grid that is no name: school numbers, identity numbers, gender, boarding.
const NEVER_READ = /\b\d{3,}\b|Kız|Erkek|Yatılı|Pansiyon|Cinsiyet/;

test.describe('the interpreter', () => {
  const threeBranches = [
    ...eOkulBlock('AL - 10. Sınıf / I Şubesi (ALANI YOK) Sınıf Listesi',
      kids(101, [['IŞIL', 'KOÇ'], ['ALİ', 'ŞAHİN'], ['ALİ', 'ÇELİK'], ['EMRE', 'YILDIZ']])),
    ...eOkulBlock('AL - 10. Sınıf / İ Şubesi (ALANI YOK) Sınıf Listesi',
      kids(201, [['İREM', 'ÖZ'], ['AYŞE NUR', 'YILMAZ']])),
    ...eOkulBlock('Hazırlık Sınıfı / A Şubesi', kids(301, [['ÇAĞAN', 'GÜNEŞ'], ['ŞULE', 'AK']])),
  ];
  const cases = [
    { what: 'an e-Okul report of three branches, 10/I and 10/İ apart', file: 'OOG01001R020.XLS',
      sheets: [{ name: 'Sayfa1', rows: threeBranches }],
      classes: [
        { name: '10-I', short: ['Işıl', 'Ali Ş.', 'Ali Ç.', 'Emre'], full: ['Işıl Koç', 'Ali Şahin', 'Ali Çelik', 'Emre Yıldız'] },
        { name: '10-İ', short: ['İrem', 'Ayşe Nur'], full: ['İrem Öz', 'Ayşe Nur Yılmaz'] },
        { name: 'Hazırlık-A', short: ['Çağan', 'Şule'], full: ['Çağan Güneş', 'Şule Ak'] },
      ] },
    { what: 'primary and pre-school blocks, in capitals, and a block whose rows start a cell off its header',
      file: 'liste.xls',
      sheets: [{ name: 'Rapor', rows: [
        ...eOkulBlock('İLKOKUL - 5. SINIF / B ŞUBESİ SINIF LİSTESİ', kids(11, [['ECE', 'DOĞAN']])),
        ...eOkulBlock('Ana Sınıfı / C Şubesi', kids(21, [['Deniz', 'Kaya']])),
        ...eOkulBlock('1. Sınıf / Ç Şubesi', kids(31, [['MERT', 'EKER']])).map((r, i) => (i === 7 ? ['1', '31', '', 'MERT', '', '', '', '', 'EKER', '', '', 'Erkek', ''] : r)),
      ] }],
      classes: [
        { name: '5-B', short: ['Ece'], full: ['Ece Doğan'] },
        { name: 'Anasınıfı-C', short: ['Deniz'], full: ['Deniz Kaya'] },
        { name: '1-Ç', short: ['Mert'], full: ['Mert Eker'] },
      ] },
    { what: 'a plain table: one column of full names, whose last word is the surname; identity, school number, gender and note columns never read',
      file: '7-B listesi.xlsx',
      sheets: [{ name: 'Sheet1', rows: [
        ['Sıra', 'T.C. Kimlik No', 'Öğrenci No', 'Adı Soyadı', 'Cinsiyeti', 'Açıklama'],
        ['1', '12345678901', '512', 'AYŞE NUR YILMAZ', 'Kız', 'Gözlüklü'],
        ['2', '10987654321', '513', 'Mert can Öztürk', 'Erkek', ''],
        ['3', '11111111110', '514', 'ALİ-RIZA ŞEN', 'Erkek', 'Servis'],
        ['', '', '', '', '', ''],
      ] }],
      classes: [{ name: '7-B listesi', short: ['Ayşe Nur', 'Mert can', 'Ali-Rıza'], full: ['Ayşe Nur Yılmaz', 'Mert can Öztürk', 'Ali-Rıza Şen'] }] },
    { what: 'headers matched ignoring case and Turkish letters, below a heading of its own',
      file: 'sinif.ods',
      sheets: [{ name: '6-C', rows: [
        ['6-C Sınıfı Öğrenci Listesi'],
        [],
        ['NO', 'ADI', 'SOYADI', 'TC KİMLİK'],
        ['1', 'Zeynep', 'Ak', '22222222222'],
        ['2', 'zeynep', 'Bal', '33333333333'],
        ['3', 'Cem', 'Ay', '44444444444'],
      ] }, { name: 'Tablo2', rows: [['İSİM'], ['AYŞE'], ['Ömer']] },
      { name: 'Sayfa3', rows: [['Öğrencinin Adı Soyadı', 'Veli Telefonu'], ['Can Er', '05321234567']] }],
      classes: [
        { name: '6-C', short: ['Zeynep A.', 'zeynep B.', 'Cem'], full: ['Zeynep Ak', 'zeynep Bal', 'Cem Ay'] },
        { name: 'sinif', short: ['Ayşe', 'Ömer'], full: ['Ayşe', 'Ömer'] },
        { name: 'sinif (2)', short: ['Can'], full: ['Can Er'] },
      ] },
    { what: 'first names that share the surname\'s initial too keep the whole surname',
      file: 'a.csv',
      sheets: [{ name: '', rows: [['Ad', 'Soyad'], ['Ali', 'Şahin'], ['Ali', 'Şen'], ['Ali', 'Çelik'], ['Ece', '']] }],
      classes: [{ name: 'a', short: ['Ali Şahin', 'Ali Şen', 'Ali Ç.', 'Ece'], full: ['Ali Şahin', 'Ali Şen', 'Ali Çelik', 'Ece'] }] },
    { what: 'rows without a header: the cells with letters, gender and boarding left out',
      file: 'liste.txt',
      sheets: [{ name: '', rows: [
        ['1', '107', 'AYŞE NUR', 'YILMAZ', 'Kız', 'Yatılı Değil'],
        ['2', '12345678901', 'Mert', 'Öztürk', 'Erkek'],
        ['3.', '', '• Ece'],
        ['4', '12.09.2015', '—'],
      ] }],
      classes: [{ name: 'liste', short: ['Ayşe Nur Yılmaz', 'Mert Öztürk', 'Ece'], full: ['Ayşe Nur Yılmaz', 'Mert Öztürk', 'Ece'] }] },
    { what: 'a table whose rows name their branch in a column of their own is a class per branch, not a report',
      file: 'okul.xlsx',
      sheets: [{ name: 'Öğrenciler', rows: [
        ['Sınıfı', 'Adı', 'Soyadı'], ['5. Sınıf / A Şubesi', 'Ece', 'Su'], ['5. Sınıf / B Şubesi', 'Nil', 'Ak'],
      ] }],
      classes: [{ name: '5-A', short: ['Ece'], full: ['Ece Su'] }, { name: '5-B', short: ['Nil'], full: ['Nil Ak'] }] },
    { what: 'sheets without names are no class; a file without any gives none',
      file: 'bos.xlsx',
      sheets: [{ name: 'Sayfa1', rows: [['S.No', 'Adı', 'Soyadı'], ['1', '', ''], ['2', '41', '-']] }, { name: 'Sayfa2', rows: [] }],
      classes: [] },
  ];

  test('each grid gives exactly its classes and names, and nothing else of the grid', async ({ page }) => {
    await openBrowserMode(page);
    for (const c of cases) {
      const got = await interpret(page, c.sheets, c.file);
      expect(got.over, c.what).toBe(false);
      expect(got.classes, c.what).toEqual(c.classes.map((x) => ({ cut: false, ...x })));
      expect(JSON.stringify(got), c.what + ': nothing but names').not.toMatch(NEVER_READ);
      expect(JSON.stringify(got), c.what).not.toMatch(/Başkan|Öğretmen|MEHMET|Sayısı|OOG|T\.C\./);
    }
  });

  test('a class keeps 200 children and a file 100 classes, and says when it had more', async ({ page }) => {
    await openBrowserMode(page);
    const limits = [
      { children: 200, cut: false }, { children: 201, cut: true }, { children: 450, cut: true },
    ];
    for (const l of limits) {
      const got = await interpret(page, [{ name: 'Sayfa1', rows: eOkulBlock('9. Sınıf / A Şubesi', manyKids(l.children)) }], 'x.xls');
      expect(got.classes[0].short, l.children + ' children').toHaveLength(200);
      expect(got.classes[0].short[199]).toBe('Öğrenci 200');
      expect(got.classes[0].cut, l.children + ' children').toBe(l.cut);
    }
    for (const n of [100, 101]) {
      const rows = [];
      for (let i = 0; i < n; i++) rows.push(...eOkulBlock((1 + (i % 12)) + '. Sınıf / ' + 'ABCDEFGHIJ'[Math.floor(i / 12)] + ' Şubesi', kids(i * 10, [['Ada', 'Su']])));
      const got = await interpret(page, [{ name: 'Sayfa1', rows }], 'okul.xls');
      expect(got.classes, n + ' branches').toHaveLength(100);
      expect(got.over, n + ' branches').toBe(n > 100);
      expect(got.classes.slice(0, 13).map((c) => c.name)).toEqual([
        '1-A', '2-A', '3-A', '4-A', '5-A', '6-A', '7-A', '8-A', '9-A', '10-A', '11-A', '12-A', '1-B',
      ]);
    }
  });
});

// --- Files through the chooser ---

async function idle(page) {
  await page.waitForFunction(() => window.mirvoPageReady === true && classes.startedUp && classes.pending === 0);
}

// Opens Sınıflarım (unless it is open) and chooses a file with "📄 Listeden al".
async function chooseList(page, name, buffer) {
  if (await page.locator('#classesPanel').isHidden()) await page.click('#classesBtn');
  await idle(page);
  await expect(page.locator('#listImportBtn')).toHaveText('📄 Listeden al');
  const chooser = page.waitForEvent('filechooser');
  await page.click('#listImportBtn');
  await (await chooser).setFiles({ name, mimeType: 'application/octet-stream', buffer });
}

// The preview's classes as the teacher sees them.
function previewItems(page) {
  return page.evaluate(() => [...document.querySelectorAll('#listClasses .listClass')].map((item) => ({
    name: item.dataset.name,
    title: item.querySelector('.classTitle').textContent,
    count: item.querySelector('.classCount').textContent,
    names: item.querySelector('.listNames').textContent,
    status: item.querySelector('.listStatus').textContent,
    checked: item.querySelector('input[type=checkbox]').checked,
  })));
}

// Windows-1254 bytes of a text: ASCII as it is, the Turkish letters at their code points.
const CP1254 = { 'Ç': 0xc7, 'Ğ': 0xd0, 'İ': 0xdd, 'Ö': 0xd6, 'Ş': 0xde, 'Ü': 0xdc, 'ç': 0xe7, 'ğ': 0xf0, 'ı': 0xfd, 'ö': 0xf6, 'ş': 0xfe, 'ü': 0xfc };
function cp1254(text) {
  return Buffer.from([...text].map((c) => (c in CP1254 ? CP1254[c] : c.charCodeAt(0))));
}

test.describe('text files', () => {
  const csvCases = [
    { what: 'UTF-8 with its mark, commas and quoted cells', file: '4-D.csv',
      bytes: Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('Sıra,"Adı, Soyadı",Not\r\n1,"ÇAĞLA ""ÇİÇO"" IŞIK",\r\n2,İlker Şahin,"iki\r\nsatır"\r\n')]),
      names: 'Çağla "çiço", İlker', count: '2 öğrenci' },
    { what: 'UTF-8 without its mark, one name a line', file: 'liste.txt',
      bytes: Buffer.from('Ayşe\nMert Can\nÖmer\n'), names: 'Ayşe, Mert Can, Ömer', count: '3 öğrenci' },
    { what: 'Windows-1254 with semicolons, as Turkish Excel saves CSV', file: 'Sınıf 3-E.csv',
      bytes: cp1254('S.No;Adı;Soyadı;Cinsiyeti\r\n1;GÜLŞEN;ÖZDAĞ;Kız\r\n2;Ilgın;Çakır;Kız\r\n3;İSMAİL;ŞİMŞEK;Erkek\r\n'),
      names: 'Gülşen, Ilgın, İsmail', count: '3 öğrenci', title: 'Sınıf 3-E' },
    { what: 'a tab-separated file', file: '2-F.tsv',
      bytes: Buffer.from('No\tAd Soyad\n7\tDerya Ünal\n8\tOğuz Kılıç\n'), names: 'Derya, Oğuz', count: '2 öğrenci' },
  ];
  for (const mode of ['browser', 'desktop']) {
    test(`read in the page in ${mode} mode`, async ({ page }) => {
      if (mode === 'desktop') await openDesktopMode(page);
      else await openBrowserMode(page);
      await idle(page);
      for (const c of csvCases) {
        await chooseList(page, c.file, c.bytes);
        await expect(page.locator('#listPreview'), c.what).toBeVisible();
        const title = c.title || c.file.replace(/\.[^.]+$/, '');
        expect(await previewItems(page), c.what).toEqual([
          { name: title, title, count: c.count, names: c.names, status: 'yeni sınıf, açılacak', checked: true },
        ]);
        await page.click('#listPreviewClose');
        await page.click('#classesCloseBtn');
      }
      if (mode === 'desktop') {
        const cmds = await page.evaluate(() => __fakeHost.calls.map((c) => c.cmd));
        expect(cmds.filter((c) => c === 'read_sheet'), 'text files never go to the host').toEqual([]);
      }
    });
  }
});

// --- The preview and Aktar on the desktop ---

// A class as the shelf keeps it.
function fileText(className, students) {
  return JSON.stringify({ app: 'Mirvo', version: 1, exportedAt: '2026-01-05T08:30:00.000Z', className, students }, null, 2);
}

function student(id, name, photo = '', balloon = 'balon10') {
  return { id, name, photo, balloon };
}

// The state, the shelf and what was written, for comparing before and after.
function snapshot(page) {
  return page.evaluate(() => ({
    state: JSON.parse(JSON.stringify({ className: state.className, students: state.students })),
    stored: localStorage.getItem('mirvoState'),
    shelf: { ...__fakeHost.shelf },
    writes: __fakeHost.calls.filter((c) => /^(save_state|write_class|remove_class)$/.test(c.cmd)).length,
  }));
}

const REPORT = 'OOG01001R020.XLS';
const reportSheets = [{ name: 'Sayfa1', rows: [
  ...eOkulBlock('ORTAOKUL - 5. Sınıf / A Şubesi', kids(501, [['ADA', 'SU'], ['BORA', 'TAN'], ['CEM', 'UZ'], ['DENİZ', 'AY'], ['EFE', 'ER']])),
  ...eOkulBlock('ORTAOKUL - 6. Sınıf / B Şubesi', kids(601, [['FATMA', 'GÜL'], ['GİZEM', 'SU']])),
  ...eOkulBlock('ORTAOKUL - 7. Sınıf / C Şubesi', kids(701, [['HAKAN', 'OK'], ['IRMAK', 'EL'], ['İPEK', 'SAZ']])),
] }];

async function openReport(page, options = {}) {
  await openDesktopMode(page, { sheets: { [REPORT]: reportSheets }, ...options });
  await idle(page);
  await chooseList(page, REPORT, Buffer.from('not really a spreadsheet, the fake reads its grid'));
  await expect(page.locator('#listPreview')).toBeVisible();
  await idle(page);
}

test.describe('the preview', () => {
  const current = { className: '4-D', students: [student('d1', 'Nur'), student('d2', 'Oya')] };

  test('lists every class found, checked, and Aktar has the focus; Enter brings them in', async ({ page }) => {
    await openReport(page, { loadState: JSON.stringify(current) });
    const call = await page.evaluate(() => __fakeHost.calls.find((c) => c.cmd === 'read_sheet').args);
    expect(call.name).toBe(REPORT);
    expect(Buffer.from(call.data, 'base64').toString()).toBe('not really a spreadsheet, the fake reads its grid');
    await expect(page.locator('#listFileName')).toHaveText(REPORT);
    expect(await previewItems(page)).toEqual([
      { name: '5-A', title: '5-A', count: '5 öğrenci', names: 'Ada, Bora, Cem, Deniz, …', status: 'yeni sınıf', checked: true },
      { name: '6-B', title: '6-B', count: '2 öğrenci', names: 'Fatma, Gizem', status: 'yeni sınıf', checked: true },
      { name: '7-C', title: '7-C', count: '3 öğrenci', names: 'Hakan, Irmak, İpek', status: 'yeni sınıf', checked: true },
    ]);
    await expect(page.locator('#listImportConfirm')).toHaveText('Aktar');
    await expect(page.locator('#listImportConfirm')).toBeFocused();
    // The full names, then back.
    await page.click('#listNaming [data-naming="full"]');
    expect((await previewItems(page))[2].names).toBe('Hakan Ok, Irmak El, İpek Saz');
    await page.click('#listNaming [data-naming="short"]');
    await page.focus('#listImportConfirm');
    const before = await snapshot(page);
    expect(before.writes, 'nothing written before Aktar').toBe(0);

    await page.keyboard.press('Enter');
    await idle(page);
    await expect(page.locator('#listPreview')).toBeHidden();
    const after = await snapshot(page);
    expect(after.state, 'the current class has children and stays current').toEqual(before.state);
    const shelved = Object.values(after.shelf).map((t) => JSON.parse(t));
    expect(shelved.map((c) => [c.className, c.students.map((s) => s.name)]).sort()).toEqual([
      ['5-A', ['Ada', 'Bora', 'Cem', 'Deniz', 'Efe']],
      ['6-B', ['Fatma', 'Gizem']],
      ['7-C', ['Hakan', 'Irmak', 'İpek']],
    ]);
    // Each child's id is its school number's.
    expect(shelved.map((c) => c.students.map((s) => s.id)).sort()).toEqual([
      ['n501', 'n502', 'n503', 'n504', 'n505'], ['n601', 'n602'], ['n701', 'n702', 'n703'],
    ]);
    for (const c of shelved) {
      for (const s of c.students) {
        expect(s.photo).toBe('');
        expect(BALLOON_NAMES).toContain(s.balloon);
      }
    }
    // Only names reach the shelf: no other member, and no school number (but in the ids, checked
    // above), gender or boarding in any other text (the export's time is the page's own, so it is
    // left out).
    for (const c of shelved) {
      for (const s of c.students) expect(Object.keys(s).sort()).toEqual(['balloon', 'id', 'name', 'photo']);
    }
    const texts = shelved.map((c) => JSON.stringify([c.className, c.students.map((s) => [s.name, s.photo, s.balloon])]));
    expect(texts.join('\n'), 'only names reach the shelf').not.toMatch(/50\d|60\d|70\d|Kız|Erkek|Yatılı/);
    // Sınıflarım, still open beneath, lists them.
    await expect(page.locator('#classesList .classTitle')).toHaveText(['4-D', '5-A', '6-B', '7-C']);
  });

  for (const way of ['Escape', '✕', 'a tap outside']) {
    test(`closes with ${way} and writes nothing`, async ({ page }) => {
      await openReport(page, { loadState: JSON.stringify(current) });
      const before = await snapshot(page);
      if (way === 'Escape') await page.keyboard.press('Escape');
      else if (way === '✕') await page.click('#listPreviewClose');
      else await page.mouse.click(8, 8);
      await expect(page.locator('#listPreview')).toBeHidden();
      // Sınıflarım stays open under it, and the focus is back on the button that opened it.
      await expect(page.locator('#classesPanel')).toBeVisible();
      await expect(page.locator('#listImportBtn')).toBeFocused();
      await idle(page);
      expect(await snapshot(page)).toEqual(before);
      expect(before.writes).toBe(0);
    });
  }

  test('a class left unchecked is not brought in; with none checked Aktar does nothing', async ({ page }) => {
    await openReport(page, { loadState: JSON.stringify(current) });
    await page.click('.listClass[data-name="6-B"]');
    expect((await previewItems(page)).map((i) => i.checked)).toEqual([true, false, true]);
    await page.click('#listImportConfirm');
    await idle(page);
    const names = Object.values(await page.evaluate(() => __fakeHost.shelf)).map((t) => JSON.parse(t).className).sort();
    expect(names).toEqual(['5-A', '7-C']);

    await chooseList(page, REPORT, Buffer.from('x'));
    await expect(page.locator('#listPreview')).toBeVisible();
    for (const name of ['5-A', '6-B', '7-C']) await page.locator(`.listClass[data-name="${name}"] input`).uncheck();
    await expect(page.locator('#listImportConfirm')).toBeDisabled();
    const before = await snapshot(page);
    await page.evaluate(() => importListClasses());
    await idle(page);
    expect(await snapshot(page)).toEqual(before);
  });

  test('a name that looks like markup stays text in the preview and on the roster', async ({ page }) => {
    const evil = '<img src=x onerror="window.__hit=1">';
    await openDesktopMode(page, { sheets: { 'x.ods': [{ name: '8-A', rows: [['Adı Soyadı'], [evil], ['<b>Can</b>']] }] } });
    await idle(page);
    await chooseList(page, 'x.ods', Buffer.from('x'));
    await expect(page.locator('#listPreview')).toBeVisible();
    // One column of full names: the whole names are the full naming.
    await page.click('#listNaming [data-naming="full"]');
    expect((await previewItems(page))[0].names).toBe(evil + ', <b>Can</b>');
    expect(await page.locator('#listPreview img, #listPreview b').count()).toBe(0);
    await page.click('#listImportConfirm');
    await idle(page);
    expect(await page.evaluate(() => state.students.map((s) => s.name))).toEqual([evil, '<b>Can</b>']);
    expect(await page.locator('#students img:not(.balloonBtn img), #students b').count()).toBe(0);
    expect(await page.evaluate(() => window.__hit)).toBeUndefined();
  });

  test('the preview says when a file had more than it takes', async ({ page }) => {
    const rows = [];
    for (let i = 0; i < 101; i++) rows.push(...eOkulBlock((1 + (i % 12)) + '. Sınıf / ' + 'ABCDEFGHIJ'[Math.floor(i / 12)] + ' Şubesi', kids(i, [['Ada', 'Su']])));
    await openDesktopMode(page);
    await idle(page);
    await page.evaluate((sheets) => openListFile('okul.xls', { sheets }), [{ name: 'Sayfa1', rows }]);
    await expect(page.locator('#listPreview')).toBeVisible();
    await expect(page.locator('#listClasses .listClass')).toHaveCount(100);
    await expect(page.locator('#listNotes')).toHaveText("Dosyada 100'den fazla sınıf var; ilk 100 sınıf gösteriliyor.");
    await page.keyboard.press('Escape');

    await page.evaluate((data) => openListFile('kalabalık.csv', { data }),
      Buffer.from('Ad\n' + Array.from({ length: 201 }, (_, i) => 'Öğrenci ' + (i + 1)).join('\n')).toString('base64'));
    await expect(page.locator('#listNotes')).toHaveText("kalabalık: listede 200'den fazla öğrenci var; ilk 200 öğrenci alınır.");
    expect((await previewItems(page))[0].count).toBe('200 öğrenci');
  });

  test('openListFile shows the same preview for what the host read, without asking it again', async ({ page }) => {
    await openDesktopMode(page);
    await idle(page);
    await page.evaluate(([name, sheets]) => openListFile(name, { sheets }), [REPORT, reportSheets]);
    await expect(page.locator('#listPreview')).toBeVisible();
    await expect(page.locator('#listFileName')).toHaveText(REPORT);
    await expect(page.locator('#listImportConfirm')).toBeFocused();
    expect((await previewItems(page)).map((i) => i.name)).toEqual(['5-A', '6-B', '7-C']);
    await page.keyboard.press('Escape');
    await page.evaluate(([name, data]) => openListFile(name, { data }), ['5-A.csv', Buffer.from('Ad\nEce\nNil\n').toString('base64')]);
    expect(await previewItems(page)).toEqual([
      { name: '5-A', title: '5-A', count: '2 öğrenci', names: 'Ece, Nil', status: 'yeni sınıf, açılacak', checked: true },
    ]);
    await page.keyboard.press('Escape');
    expect(await page.evaluate(() => __fakeHost.calls.map((c) => c.cmd))).not.toContain('read_sheet');
  });

  test('what the host could not read of a list it was opened with is said in the page\'s words', async ({ page }) => {
    await openDesktopMode(page, { loadState: JSON.stringify({ className: '4-D', students: [student('d1', 'Nur')] }) });
    await idle(page);
    const before = await snapshot(page);
    const cases = [
      [REPORT, { tooLarge: true }, "Bu dosya okunamadı. Dosya 20 MB'tan büyük."],
      [REPORT, null, UNREADABLE],
      [REPORT, { sheets: 'none' }, UNREADABLE],
      // Bytes are taken only for a text list; a spreadsheet's are never read in the page.
      [REPORT, { data: Buffer.from('Ad\nEce\n').toString('base64') }, UNREADABLE],
    ];
    for (const [name, list, said] of cases) {
      await page.evaluate(() => { __fakeHost.alerts.length = 0; });
      await page.evaluate(([n, l]) => openListFile(n, l), [name, list]);
      await page.waitForFunction(() => __fakeHost.alerts.length > 0);
      expect(await page.evaluate(() => __fakeHost.alerts)).toEqual([said]);
      await expect(page.locator('#listPreview')).toBeHidden();
    }
    await idle(page);
    expect(await snapshot(page)).toEqual(before);
  });

  test('the page refuses a list above the size that the host takes', async () => {
    const header = fs.readFileSync(path.join(__dirname, '..', '..', 'host', 'core', 'lists', 'sheet_file.h'), 'utf8');
    const m = header.match(/kMaxSheetFileBytes\s*=\s*size_t\{(\d+)\}\s*\*\s*1024\s*\*\s*1024;/);
    expect(m).not.toBeNull();
    const html = fs.readFileSync(path.join(__dirname, '..', '..', 'page', 'index.html'), 'utf8');
    const mine = html.match(/const LIST_MAX_BYTES = (\d+) \* 1024 \* 1024;/);
    expect(mine).not.toBeNull();
    expect(Number(mine[1])).toBe(Number(m[1]));
  });

  test('a list opened with the program during the lesson keeps the activity keys and reaches the sky', async ({ page }) => {
    await openDesktopMode(page, { loadState: JSON.stringify({ className: '5-A', students: [student('a1', 'Ada')] }), sheets: { [REPORT]: reportSheets } });
    await idle(page);
    await page.click('#startBtn');
    await expect(page.locator('#waiting .balloon')).toHaveCount(1);
    await page.evaluate(([name, sheets]) => openListFile(name, { sheets }), [REPORT, reportSheets]);
    await expect(page.locator('#listPreview')).toBeVisible();
    expect((await previewItems(page))[0].status).toBe('4 yeni');
    // Space presses the focused Aktar; it picks nobody.
    await page.keyboard.press(' ');
    await idle(page);
    await expect(page.locator('#listPreview')).toBeHidden();
    expect(await page.evaluate(() => [picking.shownId, picking.rollId])).toEqual([null, null]);
    await expect(page.locator('#waiting .balloon')).toHaveCount(5);
    await expect(page.locator('#setup')).toBeHidden();
  });

  test('a screenshot at 1920×1080 with Sınıflarım beneath', async ({ page }) => {
    await page.setViewportSize({ width: 1920, height: 1080 });
    await openReport(page, {
      loadState: JSON.stringify(current),
      shelf: { k1: fileText('5-A', [student('a1', 'Ada'), student('a2', 'Bora')]), k2: fileText('6-B', [student('b1', 'Fatma'), student('b2', 'Gizem')]) },
    });
    await page.locator('.listClass[data-name="7-C"] input').uncheck();
    await page.screenshot({ path: path.join(ARTIFACTS, 'list-import-preview.png') });
    expect((await previewItems(page)).map((i) => i.status)).toEqual(['3 yeni', 'değişiklik yok', 'yeni sınıf']);
  });
});

test.describe('Aktar', () => {
  test('brings a class on the shelf and the current class up to date, removing nobody and keeping photos', async ({ page }) => {
    const shelf = {
      k1: fileText('5-A', [student('a1', 'Bora', PNG_DOT, 'balon12'), student('a2', 'ada', '', 'balon13'), student('a3', 'Zehra', '', 'balon14')]),
      k2: fileText('6-B', [student('b1', 'Fatma Gül'), student('b2', 'Gizem')]),
    };
    const current = { className: '7 C', students: [student('c1', 'Hakan', PNG_DOT, 'balon2')] };
    await openReport(page, { shelf, loadState: JSON.stringify(current) });
    expect(await previewItems(page)).toEqual([
      { name: '5-A', title: '5-A', count: '5 öğrenci', names: 'Ada, Bora, Cem, Deniz, …', status: '3 yeni', checked: true },
      { name: '6-B', title: '6-B', count: '2 öğrenci', names: 'Fatma, Gizem', status: 'değişiklik yok', checked: true },
      { name: '7-C', title: '7-C', count: '3 öğrenci', names: 'Hakan, Irmak, İpek', status: '2 yeni', checked: true },
    ]);
    await page.evaluate(() => { __fakeHost.calls.length = 0; });
    await page.click('#listImportConfirm');
    await idle(page);
    const got = await snapshot(page);
    const a = JSON.parse(got.shelf.k1);
    expect(a.className).toBe('5-A');
    expect(a.students.slice(0, 3), 'the children there stay as they were').toEqual(JSON.parse(shelf.k1).students);
    expect(a.students.slice(3).map((s) => s.name)).toEqual(['Cem', 'Deniz', 'Efe']);
    expect(got.shelf.k2, 'a class with no change is not written').toBe(shelf.k2);
    expect(Object.keys(got.shelf).sort(), 'no class doubled').toEqual(['k1', 'k2']);
    expect(got.state.className, 'the current class keeps its name').toBe('7 C');
    expect(got.state.students[0]).toEqual(current.students[0]);
    expect(got.state.students.map((s) => s.name)).toEqual(['Hakan', 'Irmak', 'İpek']);
    expect(JSON.parse(got.stored).students.map((s) => s.name)).toEqual(['Hakan', 'Irmak', 'İpek']);
    const writes = await page.evaluate(() => __fakeHost.calls.filter((c) => c.cmd === 'write_class').map((c) => c.args.id));
    expect(writes).toEqual(['k1']);
  });

  test('with an empty current class the first checked class becomes current', async ({ page }) => {
    const shelf = { k2: fileText('6-B', [student('b1', 'Gizem', PNG_DOT, 'balon16')]) };
    await openReport(page, { shelf, loadState: JSON.stringify({ className: 'Sınıfım', students: [] }) });
    await page.locator('.listClass[data-name="5-A"] input').uncheck();
    expect((await previewItems(page)).map((i) => i.status)).toEqual(['yeni sınıf', '1 yeni', 'yeni sınıf']);
    await page.click('#listImportConfirm');
    await idle(page);
    const got = await snapshot(page);
    expect(got.state.className).toBe('6-B');
    expect(got.state.students[0]).toEqual(student('b1', 'Gizem', PNG_DOT, 'balon16'));
    expect(got.state.students.map((s) => s.name)).toEqual(['Gizem', 'Fatma']);
    expect(Object.values(got.shelf).map((t) => JSON.parse(t).className), 'it left the shelf; 5-A was not checked').toEqual(['7-C']);
    await expect(page.locator('#students .student strong')).toHaveText(['1. Gizem', '2. Fatma']);
    await expect(page.locator('#className')).toHaveValue('6-B');
  });

  test('a failing write keeps the classes written before it and names the rest', async ({ page }) => {
    await openReport(page, { loadState: JSON.stringify({ className: '4-D', students: [student('d1', 'Nur')] }) });
    await page.evaluate(() => {
      let writes = 0;
      __fakeHost.handlers.write_class = ({ id, contents }) => {
        writes++;
        if (writes === 2) throw 'No space left on device (os error 28)';
        __fakeHost.shelf[id] = contents;
        return null;
      };
    });
    await page.click('#listImportConfirm');
    await idle(page);
    expect(await page.evaluate(() => __fakeHost.alerts)).toEqual([
      'Şu sınıflar aktarılamadı: 6-B, 7-C (No space left on device (os error 28))',
    ]);
    const names = Object.values(await page.evaluate(() => __fakeHost.shelf)).map((t) => JSON.parse(t).className);
    expect(names).toEqual(['5-A']);
    await expect(page.locator('#listPreview')).toBeHidden();
  });

  test('a file the host cannot read is said so and changes nothing', async ({ page }) => {
    await openDesktopMode(page, { loadState: JSON.stringify({ className: '4-D', students: [student('d1', 'Nur')] }) });
    await idle(page);
    const before = await snapshot(page);
    await chooseList(page, 'bozuk.xlsx', Buffer.from('PK\x03\x04 broken'));
    await page.waitForFunction(() => __fakeHost.alerts.length > 0);
    expect(await page.evaluate(() => __fakeHost.alerts)).toEqual([UNREADABLE]);
    await expect(page.locator('#listPreview')).toBeHidden();
    await idle(page);
    expect(await snapshot(page)).toEqual(before);
    expect(await page.evaluate(() => __fakeHost.calls.map((c) => c.cmd))).toContain('read_sheet');
  });
});

test.describe('in a browser', () => {
  test('a spreadsheet is said to be read by the desktop program, with the paste as the other way', async ({ page }) => {
    await openBrowserMode(page);
    await idle(page);
    const said = [];
    page.on('dialog', (d) => {
      said.push(d.message());
      d.dismiss();
    });
    const before = await page.evaluate(() => localStorage.getItem('mirvoState'));
    for (const name of ['liste.xlsx', 'e-Okul.XLS', 'sinif.ods']) {
      await chooseList(page, name, Buffer.from('PK'));
      await expect.poll(() => said.length).toBeGreaterThan(0);
      expect(said.pop(), name).toMatch(/^Excel ve LibreOffice dosyalarını \(\.xls, \.xlsx, \.ods\) Mirvo'nun bilgisayara kurulan sürümü okur\..*yapıştırabilirsiniz\.$/);
      await expect(page.locator('#listPreview')).toBeHidden();
      await page.click('#classesCloseBtn');
    }
    expect(await page.evaluate(() => localStorage.getItem('mirvoState'))).toBe(before);
  });

  test('a CSV becomes a class in IndexedDB and survives a reload', async ({ page }) => {
    await openBrowserMode(page, { stored: { className: '1-H', students: [student('h1', 'Nur')] } });
    await idle(page);
    await chooseList(page, '3-E.csv', Buffer.from('Adı;Soyadı\nALİ;KAYA\nALİ;ÇELİK\nECE;SU\n'));
    await expect(page.locator('#listPreview')).toBeVisible();
    await page.keyboard.press('Enter');
    await idle(page);
    await expect(page.locator('#classesList .classTitle')).toHaveText(['1-H', '3-E']);
    await page.reload();
    await idle(page);
    await page.click('#classesBtn');
    await idle(page);
    await page.click('.classItem:not(.current)');
    await idle(page);
    expect(await page.evaluate(() => [state.className, state.students.map((s) => s.name)])).toEqual(['3-E', ['Ali K.', 'Ali Ç.', 'Ece']]);
  });
});

