// Page skeleton: document head, the static element tree, layers at start, the theme and
// the looks of the setup panel and picker, and the narrow-screen rule.
'use strict';

const fs = require('fs');
const path = require('path');
const { test, expect } = require('@playwright/test');
const { openBrowserMode, failOnPageErrors } = require('./support/page.js');

const PAGE_FILE = path.join(__dirname, '..', '..', 'page', 'index.html');

failOnPageErrors();

const CLASS = {
  className: '1-H',
  students: [{ id: 'a1', name: 'Ada', photo: '', balloon: 'balon10' }],
};

test('the document head: standards mode, Turkish, utf-8, viewport and title in order', async ({ page }) => {
  await openBrowserMode(page);
  const head = await page.evaluate(() => ({
    mode: document.compatMode,
    doctype: document.doctype && document.doctype.name,
    lang: document.documentElement.getAttribute('lang'),
    charset: document.characterSet,
    title: document.title,
    children: Array.from(document.head.children).map((c) => [c.tagName, c.getAttribute('charset') || c.getAttribute('name') || '']),
    viewport: document.querySelector('meta[name="viewport"]').getAttribute('content'),
  }));
  expect(head).toEqual({
    mode: 'CSS1Compat',
    doctype: 'html',
    lang: 'tr',
    charset: 'UTF-8',
    title: 'Mirvo',
    children: [['META', 'utf-8'], ['META', 'viewport'], ['TITLE', ''], ['STYLE', '']],
    viewport: 'width=device-width,initial-scale=1,viewport-fit=cover',
  });
});

test('one classic script, the last child of the body, and no event attributes in the file', async ({ page }) => {
  await openBrowserMode(page, { stored: CLASS });
  const scripts = await page.evaluate(() => Array.from(document.scripts).map((s) => ({
    type: s.type, last: s === document.body.lastElementChild, src: s.src,
  })));
  expect(scripts).toEqual([{ type: '', last: true, src: '' }]);
  const html = fs.readFileSync(PAGE_FILE, 'utf8');
  expect(html.match(/<[a-z][^>]*\son[a-z]+\s*=/gi)).toBeNull();
  const live = await page.evaluate(() => Array.from(document.querySelectorAll('*'))
    .flatMap((e) => Array.from(e.attributes).filter((a) => /^on/i.test(a.name)).map((a) => e.tagName + ' ' + a.name)));
  expect(live).toEqual([]);
});

test('the static element tree holds every id the script uses', async ({ page }) => {
  await openBrowserMode(page);
  const ids = [
    ['app', 'DIV', 'app', 'BODY'],
    ['sky', 'DIV', 'sky', 'app'],
    ['waiting', 'DIV', 'waiting', 'sky'],
    ['editBtn', 'BUTTON', 'round', ''],
    ['resetBtn', 'BUTTON', 'round', ''],
    ['fullBtn', 'BUTTON', 'round', ''],
    ['setup', 'DIV', 'panelWrap', 'app'],
    ['className', 'INPUT', '', ''],
    ['studentName', 'INPUT', '', ''],
    ['addStudent', 'BUTTON', 'secondary', ''],
    ['counter', 'DIV', 'counter', ''],
    ['students', 'DIV', 'students', ''],
    ['startBtn', 'BUTTON', 'primary', ''],
    ['exportBtn', 'BUTTON', 'secondary', ''],
    ['importBtn', 'BUTTON', 'secondary', ''],
    ['clearBtn', 'BUTTON', 'danger', ''],
    ['importFile', 'INPUT', 'hidden', ''],
    ['balloonPicker', 'DIV', 'pickerOverlay sheet hidden', 'app'],
    ['pickerCloseBtn', 'BUTTON', 'pickerClose sheetClose', ''],
    ['pickerGrid', 'DIV', 'pickerGrid', ''],
    ['listImportBtn', 'BUTTON', 'secondary listImportBtn', ''],
    ['listImportFile', 'INPUT', 'hidden', ''],
    ['listPreview', 'DIV', 'sheet listOverlay hidden', 'app'],
    ['listClasses', 'DIV', 'classesList', ''],
    ['listImportConfirm', 'BUTTON', 'primary', ''],
    ['groupApartCatcher', 'DIV', 'toolCatcher hidden', 'app'],
    ['groupUnkept', 'DIV', 'groupUnkept hidden', 'groupPanel'],
    ['groupApart', 'BUTTON', '', 'groupPanel'],
    ['groupApartNote', 'DIV', 'groupApartNote hidden', 'groupPanel'],
    ['groupApartDone', 'BUTTON', 'hidden', 'groupPanel'],
    ['groupPairs', 'DIV', 'groupPairs', 'groupPanel'],
    ['schoolClasses', 'DIV', 'classesPart hidden', ''],
    ['stickClasses', 'DIV', 'classesPart hidden', ''],
    ['nowClass', 'BUTTON', 'nowClass hidden', 'ASIDE'],
    ['stickBanner', 'BUTTON', 'stickBanner hidden', 'app'],
  ];
  const got = await page.evaluate((list) => list.map(([id]) => {
    const e = document.getElementById(id);
    if (!e) return null;
    return [id, e.tagName, e.className, e.parentElement.id || e.parentElement.tagName];
  }), ids);
  ids.forEach(([id, tag, cls, parent], k) => {
    expect(got[k], id).not.toBeNull();
    expect(got[k].slice(0, 3), id).toEqual([id, tag, cls]);
    if (parent) expect(got[k][3], id).toBe(parent);
  });
  const order = await page.evaluate(() => ({
    sky: Array.from(el('sky').children).map((c) => c.id || c.className),
    app: Array.from(el('app').children).map((c) => c.id),
    toolbar: Array.from(document.querySelectorAll('.toolbar .group')).map((g) => Array.from(g.children).map((b) => b.id)),
    actions: Array.from(document.querySelector('.actions').children).map((c) => c.id),
  }));
  expect(order).toEqual({
    sky: ['toolbar', 'waiting', 'upCounter', 'celebration', 'pickBanner', 'dusk', 'timer', 'groupLegend', 'groupCheer'],
    app: ['sky', 'setup', 'balloonPicker', 'classesPanel', 'listPreview', 'timerCatcher', 'timerPanel', 'groupCatcher', 'groupApartCatcher', 'groupPanel',
      'stickBanner'],
    toolbar: [['editBtn', 'pickBtn', 'timerBtn', 'groupBtn'], ['resetBtn', 'fullBtn']],
    actions: ['startBtn', 'exportBtn', 'importBtn', 'clearBtn', 'importFile'],
  });
});

test('the setup panel texts', async ({ page }) => {
  await openBrowserMode(page);
  const texts = await page.evaluate(() => ({
    h1: document.querySelector('.panel h1').textContent,
    sub: document.querySelector('.panel .sub').textContent,
    labels: Array.from(document.querySelectorAll('.field label')).map((l) => l.textContent),
    className: el('className').getAttribute('value'),
    placeholder: el('studentName').getAttribute('placeholder'),
    buttons: ['addStudent', 'startBtn', 'exportBtn', 'importBtn', 'clearBtn'].map((id) => el(id).textContent),
    accept: el('importFile').getAttribute('accept'),
    hints: Array.from(document.querySelectorAll('aside .hint')).map((h) => [
      h.querySelector('strong').textContent, h.querySelectorAll('br').length, h.querySelector('.mini').textContent,
    ]),
    picker: [document.querySelector('.pickerHeader strong').textContent, el('pickerCloseBtn').textContent, el('pickerCloseBtn').type],
  }));
  expect(texts).toEqual({
    h1: '🎈 Mirvo',
    sub: 'Sınıfını oluştur, çocuklar etkinliğini bitirdikçe balonlarını uçursun.',
    labels: ['Sınıf adı', 'Öğrenci ekle'],
    className: '1-H',
    placeholder: 'Öğrencinin adı',
    buttons: ['+ Ekle', '▶ Başlat', '💾 Sınıfı Kaydet', '📂 Sınıfı Yükle', 'Listeyi temizle'],
    accept: '.sinif,.json,application/json',
    hints: [
      ['Fotoğraf isteğe bağlıdır.', 4, 'Sınıf listesi ve fotoğraflar localStorage içinde saklanır.'],
      ['Nasıl çalışır?', 4, 'İnternetsiz çalışır'],
    ],
    picker: ['🎈 Balon Seç', '✕', 'button'],
  });
  const hintText = await page.locator('aside .hint').allInnerTexts();
  expect(hintText[0]).toContain('Fotoğraf eklenmezse sepette sade bir çocuk avatarı görünür. Fotoğraf sadece bu tarayıcıda tutulur.');
  expect(hintText[1]).toContain('Balona bir kez dokununca uçuş başlar. Mirvo ekranda bağımsız ve yumuşak şekilde süzülür.');
});

test('at start the panel covers the page; picker, file input and waiting area are empty or hidden', async ({ page }) => {
  await openBrowserMode(page);
  await expect(page.locator('#setup')).toBeVisible();
  await expect(page.locator('#balloonPicker')).toBeHidden();
  await expect(page.locator('#importFile')).toBeHidden();
  expect(await page.locator('#waiting').evaluate((w) => w.children.length)).toBe(0);
  const scroll = await page.evaluate(() => ({
    page: document.documentElement.scrollHeight <= innerHeight && document.documentElement.scrollWidth <= innerWidth,
    top: document.elementFromPoint(innerWidth - 3, innerHeight - 3).closest('#setup') !== null,
  }));
  expect(scroll).toEqual({ page: true, top: true });
});

test.describe('looks', () => {
  // [selector, property, expected computed value]
  const looks = [
    ['html', 'overflow', 'hidden'],
    ['body', 'margin', '0px'],
    ['body', 'background-color', 'rgb(223, 243, 255)'],
    ['body', 'color', 'rgb(23, 49, 95)'],
    ['body', 'font-family', 'Arial, Helvetica, sans-serif'],
    ['#app', 'background-color', 'rgb(191, 230, 255)'],
    ['#app', 'position', 'relative'],
    ['#sky', 'overflow', 'hidden'],
    ['#sky', 'background-size', 'cover'],
    ['#sky', 'background-position', '50% 100%'],
    ['#setup', 'z-index', '100'],
    ['#setup', 'background-image', 'linear-gradient(135deg, rgb(232, 248, 255), rgb(204, 234, 255))'],
    ['#setup', 'padding', '24px'],
    ['.panel', 'background-color', 'rgba(255, 255, 255, 0.933)'],
    ['.panel', 'border-radius', '28px'],
    ['.panel', 'box-shadow', 'rgba(28, 73, 120, 0.16) 0px 16px 40px 0px'],
    ['.panel', 'padding', '26px'],
    ['.panel', 'gap', '24px'],
    ['.panel', 'width', '900px'],
    ['h1', 'margin', '0px 0px 6px'],
    ['.sub', 'margin', '0px 0px 22px'],
    ['.sub', 'color', 'rgb(85, 113, 154)'],
    ['.field label', 'font-weight', '700'],
    ['.field label', 'margin-bottom', '8px'],
    ['#className', 'padding', '13px 14px'],
    ['#className', 'border', '2px solid rgb(203, 217, 236)'],
    ['#className', 'border-radius', '12px'],
    ['#className', 'outline-style', 'none'],
    ['.addrow', 'gap', '8px'],
    ['.addrow', 'margin-top', '8px'],
    ['#startBtn', 'background-color', 'rgb(39, 173, 109)'],
    ['#startBtn', 'color', 'rgb(255, 255, 255)'],
    ['#startBtn', 'padding', '12px 16px'],
    ['#startBtn', 'border-radius', '12px'],
    ['#startBtn', 'font-weight', '700'],
    ['#exportBtn', 'background-color', 'rgb(45, 121, 234)'],
    ['#clearBtn', 'background-color', 'rgb(255, 240, 241)'],
    ['#clearBtn', 'color', 'rgb(201, 69, 84)'],
    ['#clearBtn', 'border-top-width', '0px'],
    ['.counter', 'margin-top', '10px'],
    ['.students', 'max-height', '300px'],
    ['.students', 'gap', '8px'],
    ['.students', 'padding-right', '4px'],
    ['.student', 'grid-template-columns', /^[\d.]+px 42px [\d.]+px [\d.]+px$/],
    ['.student', 'background-color', 'rgb(245, 249, 255)'],
    ['.student', 'border', '1px solid rgb(219, 232, 247)'],
    ['.student', 'border-radius', '13px'],
    ['.student', 'padding', '8px 10px'],
    ['.balloonBtn', 'width', '42px'],
    ['.balloonBtn', 'border-radius', '10px'],
    ['.balloonBtn img', 'object-fit', 'cover'],
    ['.photoBtn', 'background-color', 'rgb(234, 242, 255)'],
    ['.photoBtn', 'border-radius', '9px'],
    ['.student .del', 'color', 'rgb(197, 69, 85)'],
    ['.student .del', 'background-color', 'rgb(255, 233, 236)'],
    ['.student .del', 'padding', '8px 10px'],
    ['.actions', 'gap', '10px'],
    ['.actions', 'margin-top', '20px'],
    ['.hint', 'border', '1px dashed rgb(139, 187, 231)'],
    ['.hint', 'color', 'rgb(72, 107, 145)'],
    ['.hint', 'border-radius', '16px'],
    ['.mini', 'font-size', '12px'],
    ['.mini', 'color', 'rgb(106, 127, 157)'],
    ['button', 'touch-action', 'manipulation'],
    ['button', 'cursor', 'pointer'],
  ];

  test('theme variables and the setup panel', async ({ page }) => {
    await openBrowserMode(page, { stored: CLASS });
    const vars = await page.evaluate(() => ['--ink', '--panel', '--shadow']
      .map((v) => getComputedStyle(document.documentElement).getPropertyValue(v).trim()));
    expect(vars).toEqual(['#17315f', '#ffffffee', '0 16px 40px rgba(28,73,120,.16)']);
    const got = await page.evaluate((list) => list.map(([sel, prop]) => {
      const e = document.querySelector(sel);
      return e ? getComputedStyle(e).getPropertyValue(prop) : null;
    }), looks.map(([s, p]) => [s, p]));
    looks.forEach(([sel, prop, want], k) => {
      if (want instanceof RegExp) expect(got[k], `${sel} ${prop}`).toMatch(want);
      else expect(got[k], `${sel} ${prop}`).toBe(want);
    });
  });

  test('the picker overlay, panel, cards and check mark', async ({ page }) => {
    await openBrowserMode(page, { stored: CLASS });
    await page.locator('.balloonBtn').click();
    const pickerLooks = [
      ['#balloonPicker', 'position', 'fixed'],
      ['#balloonPicker', 'z-index', '200'],
      ['#balloonPicker', 'background-color', 'rgba(23, 49, 95, 0.55)'],
      ['#balloonPicker', 'padding', '20px'],
      ['.pickerPanel', 'border-radius', '24px'],
      ['.pickerPanel', 'padding', '20px'],
      ['.pickerPanel', 'gap', '14px'],
      ['.pickerPanel', 'box-shadow', 'rgba(28, 73, 120, 0.16) 0px 16px 40px 0px'],
      ['.pickerHeader strong', 'font-size', '20px'],
      ['.pickerClose', 'width', '38px'],
      ['.pickerClose', 'height', '38px'],
      ['.pickerClose', 'background-color', 'rgb(241, 243, 248)'],
      ['.pickerClose', 'color', 'rgb(51, 69, 90)'],
      ['.pickerClose', 'font-size', '16px'],
      ['.pickerGrid', 'gap', '12px'],
      ['.pickerGrid', 'padding', '2px'],
      ['.pickerCard', 'border', '3px solid rgba(0, 0, 0, 0)'],
      ['.pickerCard', 'background-color', 'rgb(245, 249, 255)'],
      ['.pickerCard', 'border-radius', '14px'],
      ['.pickerCard', 'padding', '8px'],
      ['.pickerCard img', 'object-fit', 'contain'],
      ['.pickerCard.selected', 'border-color', 'rgb(39, 173, 109)'],
      ['.pickerCard.selected', 'background-color', 'rgb(234, 255, 244)'],
      ['.pickerCheck', 'top', '4px'],
      ['.pickerCheck', 'right', '4px'],
      ['.pickerCheck', 'width', '24px'],
      ['.pickerCheck', 'border-radius', '50%'],
      ['.pickerCheck', 'font-weight', '900'],
      ['.pickerCheck', 'box-shadow', 'rgba(0, 0, 0, 0.2) 0px 3px 8px 0px'],
    ];
    const got = await page.evaluate((list) => list.map(([sel, prop]) => getComputedStyle(document.querySelector(sel)).getPropertyValue(prop)), pickerLooks);
    pickerLooks.forEach(([sel, prop, want], k) => expect(got[k], `${sel} ${prop}`).toBe(want));
  });
});

test.describe('narrow-screen rule', () => {
  const widths = [
    { width: 750, columns: 1, h1: '32px', gap: '0px' },
    { width: 751, columns: 2, h1: '40px', gap: '7.51px' },
    { width: 1280, columns: 2, h1: '40px', gap: '12.8px' },
  ];
  for (const w of widths) {
    test(`at ${w.width}px: ${w.columns} column(s), a ${w.h1} heading`, async ({ page }) => {
      await page.setViewportSize({ width: w.width, height: 700 });
      await openBrowserMode(page, { stored: CLASS });
      const got = await page.evaluate(() => ({
        columns: getComputedStyle(document.querySelector('.panel')).gridTemplateColumns.split(' ').length,
        h1: getComputedStyle(document.querySelector('h1')).fontSize,
        gap: getComputedStyle(el('waiting')).columnGap,
      }));
      expect(got).toEqual({ columns: w.columns, h1: w.h1, gap: w.gap });
    });
  }

  test('resizing across 750px switches the panel at once', async ({ page }) => {
    await openBrowserMode(page, { stored: CLASS });
    const read = () => page.evaluate(() => [
      getComputedStyle(document.querySelector('.panel')).gridTemplateColumns.split(' ').length,
      getComputedStyle(document.querySelector('h1')).fontSize,
    ]);
    expect(await read()).toEqual([2, '40px']);
    await page.setViewportSize({ width: 700, height: 800 });
    expect(await read()).toEqual([1, '32px']);
    await page.setViewportSize({ width: 900, height: 800 });
    expect(await read()).toEqual([2, '40px']);
  });

  test('a setup panel taller than the window scrolls inside the layer, never the page', async ({ page }) => {
    await page.setViewportSize({ width: 700, height: 400 });
    await openBrowserMode(page, { stored: CLASS });
    const got = await page.evaluate(() => ({
      layer: el('setup').scrollHeight > el('setup').clientHeight,
      page: document.scrollingElement.scrollHeight <= innerHeight,
    }));
    expect(got).toEqual({ layer: true, page: true });
    await page.locator('#setup').evaluate((s) => { s.scrollTop = 0; });
    const headingTop = await page.locator('h1').evaluate((h) => h.getBoundingClientRect().top);
    expect(headingTop).toBeGreaterThanOrEqual(0);
  });
});
