// Sınıflarım in a browser: the shelf is the browser's IndexedDB, and every class on it is still
// there after a reload: a new class, switching back and forth, deleting, an import that keeps
// the class it replaces, and the leftover copy of an interrupted switch merged away.
'use strict';

const { test, expect } = require('@playwright/test');
const { openBrowserMode, failOnPageErrors } = require('./support/page');
const { BALLOON_NAMES, PNG_DOT } = require('./support/activity');

test.describe.configure({ mode: 'parallel' });
failOnPageErrors();

const IMPORT_OK = 'Sınıf başarıyla yüklendi.';

function cls(className, n, tag = className.replace(/[^A-Za-z0-9]/g, '') || 'x') {
  const students = [];
  for (let i = 0; i < n; i++) {
    students.push({ id: tag + '-' + i, name: tag + ' Öğrenci ' + (i + 1), photo: i === 0 ? PNG_DOT : '', balloon: BALLOON_NAMES[i % 16] });
  }
  return { className, students };
}

// Opens the page in browser mode with alerts recorded in window.__alerts (kept across reloads
// in session storage).
async function open(page, stored) {
  await page.addInitScript(() => {
    window.alert = (text) => {
      const list = JSON.parse(sessionStorage.getItem('__alerts') || '[]');
      list.push(String(text));
      sessionStorage.setItem('__alerts', JSON.stringify(list));
    };
  });
  await openBrowserMode(page, { stored });
  await idle(page);
}

async function idle(page) {
  await page.waitForFunction(() => window.mirvoPageReady === true && classes.startedUp && classes.pending === 0);
}

async function reload(page) {
  await page.reload();
  await idle(page);
}

async function openPanel(page) {
  await page.click('#classesBtn');
  await idle(page);
  await expect(page.locator('#classesPanel')).toBeVisible();
}

function items(page) {
  return page.evaluate(() => [...document.querySelectorAll('#classesList .classItem')].map((item) => [
    item.querySelector('.classTitle').textContent, item.querySelector('.classCount').textContent, item.classList.contains('current'),
  ]));
}

// The browser's shelf as it is stored: [{id, contents}] read straight from IndexedDB.
function storedShelf(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const req = indexedDB.open('mirvoSiniflar');
    req.onsuccess = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains('siniflar')) { db.close(); resolve([]); return; }
      const all = db.transaction('siniflar').objectStore('siniflar').getAll();
      all.onsuccess = () => { db.close(); resolve(all.result); };
      all.onerror = () => reject(all.error);
    };
    req.onerror = () => reject(req.error);
  }));
}

function current(page) {
  return page.evaluate(() => ({ className: state.className, students: JSON.parse(JSON.stringify(state.students)) }));
}

test('new class, switching back and forth, and deleting, all kept over reloads', async ({ page }) => {
  const first = cls('1-A', 3);
  await open(page, first);
  await openPanel(page);
  expect(await items(page)).toEqual([['1-A', '3 öğrenci', true]]);
  await page.click('#newClassBtn');
  await idle(page);
  expect(await current(page)).toEqual({ className: 'Sınıfım', students: [] });
  // A second class typed in, then a reload.
  await page.fill('#className', '2-B');
  for (const name of ['Ada', 'Bora']) {
    await page.fill('#studentName', name);
    await page.press('#studentName', 'Enter');
  }
  await reload(page);
  await openPanel(page);
  expect(await items(page)).toEqual([['1-A', '3 öğrenci', false], ['2-B', '2 öğrenci', true]]);
  const shelved = await storedShelf(page);
  expect(shelved).toHaveLength(1);
  expect(JSON.parse(shelved[0].contents)).toMatchObject({ app: 'Mirvo', version: 1, ...first });
  expect(shelved[0].id).toMatch(/^[A-Za-z0-9_-]{1,64}$/);

  // Back to the first class; after a reload it is current and the second one waits.
  await page.locator('.classItem', { hasText: '1-A' }).click();
  await idle(page);
  expect(await current(page)).toEqual(first);
  await reload(page);
  expect(await current(page)).toEqual(first);
  await openPanel(page);
  expect(await items(page)).toEqual([['1-A', '3 öğrenci', true], ['2-B', '2 öğrenci', false]]);
  const second = JSON.parse((await storedShelf(page))[0].contents);
  expect(second.students.map((s) => s.name)).toEqual(['Ada', 'Bora']);

  // Deleting it, after the question on the item.
  await page.locator('.classItem', { hasText: '2-B' }).locator('.classDelete').click();
  await page.locator('.classItem', { hasText: '2-B' }).locator('.classDeleteYes').click();
  await idle(page);
  await reload(page);
  await openPanel(page);
  expect(await items(page)).toEqual([['1-A', '3 öğrenci', true]]);
  expect(await storedShelf(page)).toEqual([]);
  expect(await page.evaluate(() => sessionStorage.getItem('__alerts'))).toBeNull();
});

test('an import keeps the class it replaces on the shelf', async ({ page }) => {
  const before = cls('1-A', 2);
  await open(page, before);
  const incoming = cls('7-G', 4);
  await page.setInputFiles('#importFile', { name: 'x.sinif', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(incoming)) });
  await expect.poll(() => page.evaluate(() => JSON.parse(sessionStorage.getItem('__alerts') || '[]'))).toEqual([IMPORT_OK]);
  await idle(page);
  await reload(page);
  expect(await current(page)).toEqual(incoming);
  await openPanel(page);
  expect(await items(page)).toEqual([['1-A', '2 öğrenci', false], ['7-G', '4 öğrenci', true]]);
});

test('the copy left by a switch cut short is merged away, and a switch finished after a reload keeps both classes once', async ({ page }) => {
  // A switch from 1-A to 2-B cut short after the chosen class became current: 2-B is current
  // and still on the shelf, and 1-A is on the shelf.
  const a = cls('1-A', 2);
  const b = cls('2-B', 3);
  await open(page, b);
  await page.evaluate(async ([ta, tb]) => {
    await new Promise((resolve, reject) => {
      const req = indexedDB.open('mirvoSiniflar', 1);
      req.onupgradeneeded = () => req.result.createObjectStore('siniflar', { keyPath: 'id' });
      req.onsuccess = () => {
        const tx = req.result.transaction('siniflar', 'readwrite');
        tx.objectStore('siniflar').put({ id: 'eski', contents: ta });
        tx.objectStore('siniflar').put({ id: 'secilen', contents: tb });
        tx.oncomplete = () => { req.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
      req.onerror = () => reject(req.error);
    });
  }, [JSON.stringify({ app: 'Mirvo', version: 1, ...a }, null, 2), JSON.stringify({ app: 'Mirvo', version: 1, ...b }, null, 2)]);
  await reload(page);
  await openPanel(page);
  expect(await items(page)).toEqual([['1-A', '2 öğrenci', false], ['2-B', '3 öğrenci', true]]);
  expect((await storedShelf(page)).map((r) => r.id)).toEqual(['eski']);
});
