// The shared class-file fixtures (tests/fixtures/class-files) through the page's one reader of
// a class record, in each of its modes, and through the fake host's shelf listing. The host's
// own reader runs the same folder in tests/unit/class_files_test.cc.
'use strict';

const fs = require('fs');
const path = require('path');
const { test, expect } = require('@playwright/test');
const { openBrowserMode, openDesktopMode, failOnPageErrors } = require('./support/page');

const FOLDER = path.join(__dirname, '..', 'fixtures', 'class-files');
const EXPECTED = JSON.parse(fs.readFileSync(path.join(FOLDER, 'expected.json'), 'utf8')).files;
// Read as the bridge hands a class file to the page: its UTF-8 text, a byte order mark kept.
const TEXTS = EXPECTED.map((e) => fs.readFileSync(path.join(FOLDER, e.file), 'utf8'));

failOnPageErrors();

test('every file in the folder has its expected outcome, and every outcome its file', () => {
  const files = fs.readdirSync(FOLDER).filter((f) => f !== 'expected.json').sort();
  expect(EXPECTED.map((e) => e.file).sort()).toEqual(files);
  expect(EXPECTED.filter((e) => e.asClassFile !== null).length, 'some files are classes').toBeGreaterThan(5);
  expect(EXPECTED.filter((e) => e.asClassFile === null).length, 'some files are no class').toBeGreaterThan(3);
});

test('the page reads each file as a class file, a shelved class and a state text as expected', async ({ page }) => {
  await openBrowserMode(page);
  const got = await page.evaluate((texts) => texts.map((text) => {
    const file = readClass(text, 'file');
    const shelf = readClass(text, 'shelf');
    const stored = readClass(text, 'state');
    return {
      // A made id is a new student id; JSON drops the balloons left out.
      asClassFile: file && JSON.parse(JSON.stringify({
        className: file.className,
        students: file.students.map((s) => ({ ...s, id: /^s[0-9a-z]+$/.test(s.id) && !text.includes('"' + s.id + '"') ? null : s.id })),
      })),
      onShelf: shelf && { className: shelf.className, count: shelf.students.length },
      asState: stored && { className: stored.className, count: stored.students ? stored.students.length : null },
    };
  }), TEXTS);
  EXPECTED.forEach((e, k) => {
    expect(got[k], e.file + ': ' + e.what).toEqual({ asClassFile: e.asClassFile, onShelf: e.onShelf, asState: e.asState });
  });
});

test('a file read as a class file and written again is the class file the export makes', async ({ page }) => {
  await openBrowserMode(page);
  const got = await page.evaluate((texts) => texts.map((text) => {
    const cls = readClass(text, 'file');
    if (!cls) return null;
    const again = readClass(classText(cls.className, cls.students, 'file'), 'file');
    return JSON.stringify(again) === JSON.stringify(cls);
  }), TEXTS);
  EXPECTED.forEach((e, k) => expect(got[k], e.file).toBe(e.asClassFile === null ? null : true));
});

test('the fake host lists the folder as the host does', async ({ page }) => {
  const shelf = {};
  EXPECTED.forEach((e, k) => { shelf['f' + k] = TEXTS[k]; });
  await openDesktopMode(page, { shelf });
  const listed = await page.evaluate(() => __HOST__.invoke('list_classes', {}));
  const want = [];
  EXPECTED.forEach((e, k) => {
    const onShelf = e.host ? e.host.onShelf : e.onShelf;
    if (onShelf !== null) want.push({ id: 'f' + k, ...onShelf });
  });
  const byId = (a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
  expect(listed.slice().sort(byId)).toEqual(want.sort(byId));
});
