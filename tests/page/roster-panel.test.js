// Setup panel: adding, numbering, deleting and clearing students, the class-name field,
// Start, and the photo chooser with its scaling of pictures.
'use strict';

const { test, expect } = require('@playwright/test');
const { openBrowserMode, openDesktopMode, failOnPageErrors } = require('./support/page.js');

failOnPageErrors();

async function addByEnter(page, name) {
  await page.fill('#studentName', name);
  await page.press('#studentName', 'Enter');
}

async function rowNames(page) {
  return page.locator('#students .student strong').allTextContents();
}

async function storedClass(page) {
  return JSON.parse(await page.evaluate(() => localStorage.getItem('mirvoState')));
}

const CLASS = {
  className: '2-C',
  students: [
    { id: 'a1', name: 'Ada', photo: '', balloon: 'balon10' },
    { id: 'b2', name: 'Bora', photo: '', balloon: 'balon11' },
    { id: 'c3', name: 'Cem', photo: '', balloon: 'balon12' },
  ],
};

test.describe('adding students', () => {
  test('names are trimmed; blank texts add nothing and stay in the field', async ({ page }) => {
    await openBrowserMode(page);
    const cases = [
      { typed: '  Ali  ', added: 'Ali' },
      { typed: '\u00a0Ayşe Nur\u00a0', added: 'Ayşe Nur' },
      { typed: '\u2003\tİlker\u3000', added: 'İlker' },
      { typed: '   ', added: null },
      { typed: '\u00a0\u2003', added: null },
      { typed: '', added: null },
    ];
    let expected = [];
    for (const c of cases) {
      const before = await page.evaluate(() => localStorage.getItem('mirvoState'));
      await addByEnter(page, c.typed);
      const label = JSON.stringify(c.typed);
      if (c.added === null) {
        await expect(page.locator('#studentName'), label).toHaveValue(c.typed);
        expect(await page.evaluate(() => localStorage.getItem('mirvoState')), label).toBe(before);
      } else {
        expected.push(c.added);
        await expect(page.locator('#studentName'), label).toHaveValue('');
      }
      expect(await page.evaluate(() => state.students.map((s) => s.name)), label).toEqual(expected);
    }
    expected = expected.map((name, k) => `${k + 1}. ${name}`);
    expect(await rowNames(page)).toEqual(expected);
  });

  test('Enter and the add button both add, then empty the field and focus it', async ({ page }) => {
    await openBrowserMode(page);
    await addByEnter(page, 'Ece');
    await expect(page.locator('#studentName')).toHaveValue('');
    await expect(page.locator('#studentName')).toBeFocused();
    await page.fill('#studentName', 'Efe');
    await page.click('#addStudent');
    await expect(page.locator('#studentName')).toHaveValue('');
    await expect(page.locator('#studentName')).toBeFocused();
    await page.keyboard.type('Eda');
    await page.keyboard.press('Enter');
    expect(await rowNames(page)).toEqual(['1. Ece', '2. Efe', '3. Eda']);
    const stored = await storedClass(page);
    expect(stored.students.map((s) => s.name)).toEqual(['Ece', 'Efe', 'Eda']);
    for (const s of stored.students) {
      expect(Object.keys(s)).toEqual(['id', 'name', 'photo', 'balloon']);
      expect(s.id).toMatch(/^s[0-9a-z]{8,13}$/);
      expect(s.photo).toBe('');
    }
  });

  test('a new student gets the next picture from the bag', async ({ page }) => {
    await openBrowserMode(page);
    await page.evaluate(() => { balloonPool = ['balon20', 'balon17']; });
    await addByEnter(page, 'Ali');
    await addByEnter(page, 'Veli');
    expect(await page.evaluate(() => state.students.map((s) => s.balloon))).toEqual(['balon17', 'balon20']);
    expect(await page.locator('#students .balloonBtn img').evaluateAll((imgs) => imgs.map((i) => i.getAttribute('src'))))
      .toEqual(['assets/balon17.webp', 'assets/balon20.webp']);
  });

  test('the counter reads the number and "öğrenci" for every count', async ({ page }) => {
    await openBrowserMode(page);
    await expect(page.locator('#counter')).toHaveText('0 öğrenci');
    const names = ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K'];
    for (let k = 0; k < names.length; k++) {
      await addByEnter(page, names[k]);
      await expect(page.locator('#counter'), `after ${k + 1}`).toHaveText(`${k + 1} öğrenci`);
    }
  });

  test('two students of the same name are both kept, with different ids', async ({ page }) => {
    await openBrowserMode(page);
    await addByEnter(page, 'Deniz');
    await addByEnter(page, 'Deniz');
    expect(await rowNames(page)).toEqual(['1. Deniz', '2. Deniz']);
    const ids = await page.evaluate(() => state.students.map((s) => s.id));
    expect(ids[0]).not.toBe(ids[1]);
  });

  test('a name that looks like markup is shown as typed, in the row and on the name tag', async ({ page }) => {
    await openBrowserMode(page);
    const names = ['<b>x</b>', '<img src=x onerror="window.__hacked=1">', 'Tom & "Jerry" \'O\''];
    for (const n of names) await addByEnter(page, n);
    expect(await rowNames(page)).toEqual(names.map((n, k) => `${k + 1}. ${n}`));
    expect(await page.locator('#students b, #students img:not([src^="assets/"])').count()).toBe(0);
    await page.click('#startBtn');
    expect(await page.locator('#waiting .name').allTextContents()).toEqual(names);
    expect(await page.locator('#waiting b').count()).toBe(0);
    expect(await page.evaluate(() => window.__hacked)).toBeUndefined();
  });

  test('a roster row holds the numbered name, the balloon, the photo and the delete buttons', async ({ page }) => {
    await openBrowserMode(page, { stored: CLASS });
    const row = page.locator('#students .student').nth(1);
    const cells = await row.evaluate((r) => Array.from(r.children).map((c) => ({
      tag: c.tagName, cls: c.className, text: c.textContent, title: c.getAttribute('title'),
    })));
    expect(cells).toEqual([
      { tag: 'STRONG', cls: '', text: '2. Bora', title: null },
      { tag: 'BUTTON', cls: 'balloonBtn', text: '', title: 'Balon seç' },
      { tag: 'BUTTON', cls: 'photoBtn', text: '📷', title: 'Fotoğraf ekle' },
      { tag: 'BUTTON', cls: 'del', text: 'Sil', title: null },
    ]);
    const img = row.locator('.balloonBtn img');
    expect(await img.getAttribute('src')).toBe('assets/balon11.webp');
    expect(await img.getAttribute('alt')).toBe('');
  });
});

test.describe('deleting, clearing and the class name', () => {
  test('deleting the second of three renumbers the rows and saves', async ({ page }) => {
    await openBrowserMode(page, { stored: CLASS });
    await page.locator('#students .student').nth(1).locator('.del').click();
    expect(await rowNames(page)).toEqual(['1. Ada', '2. Cem']);
    await expect(page.locator('#counter')).toHaveText('2 öğrenci');
    expect((await storedClass(page)).students.map((s) => s.id)).toEqual(['a1', 'c3']);
  });

  test('deleting removes every entry with that id', async ({ page }) => {
    const twins = { className: 'X', students: [...CLASS.students, { id: 'a1', name: 'Ada İkiz', photo: '', balloon: 'balon1' }] };
    await openBrowserMode(page, { stored: twins });
    await page.locator('#students .student').first().locator('.del').click();
    expect(await rowNames(page)).toEqual(['1. Bora', '2. Cem']);
  });

  test('clearing empties the list and keeps the class name and the bag', async ({ page }) => {
    await openBrowserMode(page, { stored: CLASS });
    await page.fill('#className', '4-A ');
    const bagBefore = await page.evaluate(() => { nextBalloon(); return balloonPool.slice(); });
    await page.click('#clearBtn');
    expect(await rowNames(page)).toEqual([]);
    await expect(page.locator('#counter')).toHaveText('0 öğrenci');
    await expect(page.locator('#className')).toHaveValue('4-A ');
    expect(await storedClass(page)).toEqual({ className: '4-A ', students: [] });
    expect(await page.evaluate(() => balloonPool.slice())).toEqual(bagBefore);
  });

  test('every keystroke in the class name is saved untrimmed, in desktop mode to the state file too', async ({ page }) => {
    await openDesktopMode(page, { loadState: JSON.stringify(CLASS) });
    await expect(page.locator('#className')).toHaveValue('2-C');
    await page.evaluate(() => { window.__fakeHost.calls.length = 0; });
    await page.fill('#className', '');
    await page.locator('#className').pressSequentially(' 5a');
    const sent = await page.evaluate(() => window.__fakeHost.calls
      .filter((c) => c.cmd === 'save_state').map((c) => JSON.parse(c.args.contents).className));
    expect(sent).toEqual(['', ' ', ' 5', ' 5a']);
    expect((await storedClass(page)).className).toBe(' 5a');
    expect(await page.evaluate(() => state.className)).toBe(' 5a');
  });

  const starts = [
    { field: '   ', className: 'Sınıfım' },
    { field: '', className: 'Sınıfım' },
    { field: '  4-D ', className: '4-D' },
    { field: '\u00a0Güneş\u00a0', className: 'Güneş' },
  ];
  for (const c of starts) {
    test(`Start with the class name ${JSON.stringify(c.field)} gives ${JSON.stringify(c.className)}`, async ({ page }) => {
      await openBrowserMode(page, { stored: CLASS });
      await page.fill('#className', c.field);
      await page.click('#startBtn');
      expect(await page.evaluate(() => state.className)).toBe(c.className);
      expect((await storedClass(page)).className).toBe(c.className);
      await expect(page.locator('#className')).toHaveValue(c.field);
      await expect(page.locator('#setup')).toHaveClass(/(^| )hidden( |$)/);
      await expect(page.locator('#waiting .balloon')).toHaveCount(3);
      await page.click('#editBtn');
      await expect(page.locator('#className')).toHaveValue(c.className);
    });
  }

  test('Start with an empty roster shows the empty sky; the edit button brings the panel back', async ({ page }) => {
    await openBrowserMode(page);
    await page.click('#startBtn');
    await expect(page.locator('#setup')).toBeHidden();
    await expect(page.locator('#waiting .balloon')).toHaveCount(0);
    await page.click('#editBtn');
    await expect(page.locator('#setup')).toBeVisible();
  });
});

test.describe('photos', () => {
  // Makes a picture file in the page with a canvas and returns its bytes.
  async function makePicture(page, { width, height, type = 'image/png', halves = ['#d02020', '#2030d0'] }) {
    const b64 = await page.evaluate(async ([w, h, t, colours]) => {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const ctx = c.getContext('2d');
      if (colours) {
        ctx.fillStyle = colours[0];
        ctx.fillRect(0, 0, Math.ceil(w / 2), h);
        ctx.fillStyle = colours[1];
        ctx.fillRect(Math.ceil(w / 2), 0, w - Math.ceil(w / 2), h);
      }
      const blob = await new Promise((resolve) => c.toBlob(resolve, t, 0.92));
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let s = '';
      for (let k = 0; k < bytes.length; k += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(k, k + 0x8000));
      return btoa(s);
    }, [width, height, type, halves]);
    return Buffer.from(b64, 'base64');
  }

  // An EXIF segment (big-endian TIFF) holding only the orientation tag.
  function exifOrientation(value) {
    const body = Buffer.from([
      0x45, 0x78, 0x69, 0x66, 0x00, 0x00, // "Exif\0\0"
      0x4d, 0x4d, 0x00, 0x2a, 0x00, 0x00, 0x00, 0x08, // "MM", 42, IFD at 8
      0x00, 0x01, // one entry
      0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, value >> 8, value & 0xff, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, // no next IFD
    ]);
    const length = body.length + 2;
    return Buffer.concat([Buffer.from([0xff, 0xe1, length >> 8, length & 0xff]), body]);
  }

  // Chooses a file through the row's photo button and waits until the student has the
  // photo.
  async function choosePhoto(page, row, file) {
    const chooserShown = page.waitForEvent('filechooser');
    await page.locator('#students .student').nth(row).locator('.photoBtn').click();
    const chooser = await chooserShown;
    expect(chooser.isMultiple()).toBe(false);
    await chooser.setFiles(file);
    await page.waitForFunction((k) => state.students[k] && state.students[k].photo !== '', row);
    return page.evaluate((k) => state.students[k].photo, row);
  }

  // Size and a few pixel colours of a stored photo, drawn at its natural size.
  async function measure(page, dataUrl) {
    return page.evaluate(async (src) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      const at = (x, y) => Array.from(ctx.getImageData(Math.floor(x), Math.floor(y), 1, 1).data.slice(0, 3));
      const w = c.width;
      const h = c.height;
      return { w, h, left: at(w * 0.1, h / 2), right: at(w * 0.9, h / 2), top: at(w / 2, h * 0.1), bottom: at(w / 2, h * 0.9), middle: at(w / 2, h / 2) };
    }, dataUrl);
  }

  function near(rgb, want, label) {
    rgb.forEach((v, k) => expect(Math.abs(v - want[k]), `${label}: ${rgb} vs ${want}`).toBeLessThanOrEqual(24));
  }

  test('a large picture is stored as a JPEG whose shorter side is 256 px', async ({ page }) => {
    await openBrowserMode(page, { stored: CLASS });
    const png = await makePicture(page, { width: 4000, height: 3000 });
    const photo = await choosePhoto(page, 1, { name: 'buyuk.png', mimeType: 'image/png', buffer: png });
    expect(photo.startsWith('data:image/jpeg;base64,')).toBe(true);
    const m = await measure(page, photo);
    expect(m.h).toBe(256);
    expect(m.w).toBeGreaterThanOrEqual(341);
    expect(m.w).toBeLessThanOrEqual(342);
    near(m.left, [0xd0, 0x20, 0x20], 'left half');
    near(m.right, [0x20, 0x30, 0xd0], 'right half');
    await expect(page.locator('#students .photoBtn').nth(1)).toHaveText('🖼️');
    await expect(page.locator('#students .photoBtn').nth(0)).toHaveText('📷');
    expect((await storedClass(page)).students[1].photo).toBe(photo);
  });

  const sizes = [
    { what: 'a tall picture', width: 900, height: 3000, want: { w: 256, h: [853, 854] } },
    { what: 'a small picture, never enlarged', width: 120, height: 90, want: { w: 120, h: [90, 90] } },
    { what: 'a picture of exactly 256 px', width: 256, height: 400, want: { w: 256, h: [400, 400] } },
  ];
  for (const c of sizes) {
    test(`${c.what} (${c.width}×${c.height}) becomes a JPEG of the right size`, async ({ page }) => {
      await openBrowserMode(page, { stored: CLASS });
      const png = await makePicture(page, { width: c.width, height: c.height });
      const photo = await choosePhoto(page, 0, { name: 'resim.png', mimeType: 'image/png', buffer: png });
      expect(photo.startsWith('data:image/jpeg;base64,')).toBe(true);
      const m = await measure(page, photo);
      expect(m.w, JSON.stringify(m)).toBe(c.want.w);
      expect(m.h, JSON.stringify(m)).toBeGreaterThanOrEqual(c.want.h[0]);
      expect(m.h, JSON.stringify(m)).toBeLessThanOrEqual(c.want.h[1]);
    });
  }

  test('transparent parts of a picture land on white', async ({ page }) => {
    await openBrowserMode(page, { stored: CLASS });
    const png = await makePicture(page, { width: 300, height: 300, halves: null });
    const photo = await choosePhoto(page, 0, { name: 'bos.png', mimeType: 'image/png', buffer: png });
    const m = await measure(page, photo);
    expect(m.w).toBe(256);
    near(m.middle, [255, 255, 255], 'transparent middle');
  });

  test('the orientation recorded in the picture is honoured', async ({ page }) => {
    await openBrowserMode(page, { stored: CLASS });
    // 400×200, red left and blue right; orientation 6 turns it a quarter clockwise, so the
    // stored photo stands 200×400 with red on top.
    const jpeg = await makePicture(page, { width: 400, height: 200, type: 'image/jpeg' });
    const rotated = Buffer.concat([jpeg.subarray(0, 2), exifOrientation(6), jpeg.subarray(2)]);
    const photo = await choosePhoto(page, 0, { name: 'telefon.jpg', mimeType: 'image/jpeg', buffer: rotated });
    const m = await measure(page, photo);
    expect({ w: m.w, h: m.h }).toEqual({ w: 200, h: 400 });
    near(m.top, [0xd0, 0x20, 0x20], 'top');
    near(m.bottom, [0x20, 0x30, 0xd0], 'bottom');
  });

  test('a file that is not a picture is stored as read; the card shows the child emoji', async ({ page }) => {
    await openBrowserMode(page, { stored: CLASS });
    const text = Buffer.from('Bu bir resim değil.\n');
    const photo = await choosePhoto(page, 0, { name: 'not.txt', mimeType: 'text/plain', buffer: text });
    expect(photo).toBe('data:text/plain;base64,' + text.toString('base64'));
    await expect(page.locator('#students .photoBtn').nth(0)).toHaveText('🖼️');
    expect((await storedClass(page)).students[0].photo).toBe(photo);
    await page.click('#startBtn');
    const avatar = page.locator('#waiting .balloon').first().locator('.avatar');
    expect(await avatar.evaluate((a) => a.tagName)).toBe('DIV');
    await expect(avatar).toHaveText('👧');
  });

  test('a photo chosen for a student deleted meanwhile is dropped and nothing else changes', async ({ page }) => {
    await openBrowserMode(page, { stored: CLASS });
    // Counts finished photo reads, so the test knows when the page has dealt with the file.
    await page.evaluate(() => {
      window.__photosDone = 0;
      const real = shrinkPhoto;
      shrinkPhoto = async (url) => {
        try {
          return await real(url);
        } finally {
          setTimeout(() => { window.__photosDone++; }, 0);
        }
      };
    });
    const chooserShown = page.waitForEvent('filechooser');
    await page.locator('#students .student').nth(1).locator('.photoBtn').click();
    const chooser = await chooserShown;
    await page.locator('#students .student').nth(1).locator('.del').click();
    const before = await page.evaluate(() => localStorage.getItem('mirvoState'));
    await chooser.setFiles({ name: 'a.png', mimeType: 'image/png', buffer: await makePicture(page, { width: 40, height: 40 }) });
    await page.waitForFunction(() => window.__photosDone === 1);
    expect(await page.evaluate(() => state.students.map((s) => [s.id, s.photo]))).toEqual([['a1', ''], ['c3', '']]);
    expect(await page.evaluate(() => localStorage.getItem('mirvoState'))).toBe(before);
    await expect(page.locator('#students .photoBtn')).toHaveText(['📷', '📷']);
  });

  test('a new photo replaces the old one', async ({ page }) => {
    await openBrowserMode(page, { stored: CLASS });
    const first = await choosePhoto(page, 2, { name: 'a.txt', mimeType: 'text/plain', buffer: Buffer.from('a') });
    const chooserShown = page.waitForEvent('filechooser');
    await page.locator('#students .student').nth(2).locator('.photoBtn').click();
    await (await chooserShown).setFiles({ name: 'b.png', mimeType: 'image/png', buffer: await makePicture(page, { width: 30, height: 20 }) });
    await page.waitForFunction((old) => state.students[2].photo !== old, first);
    expect(await page.evaluate(() => state.students[2].photo.startsWith('data:image/jpeg;base64,'))).toBe(true);
  });
});
