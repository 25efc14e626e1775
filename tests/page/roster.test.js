// Roster model: record helpers, balloon dealing, the stored class, saving and the
// start-up sync with the desktop state file.
'use strict';

const { test, expect } = require('@playwright/test');
const { BALLOON_NAMES, openBrowserMode, openDesktopMode, failOnPageErrors } = require('./support/page.js');

failOnPageErrors();

function student(id, name, balloon = 'balon2', photo = '') {
  return { id, name, photo, balloon };
}

async function rowNames(page) {
  return page.locator('#students .student strong').allTextContents();
}

// Lets a reply that the page is waiting for be handled: promise reactions run before
// the next task.
async function settle(page) {
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

async function callsOf(page, cmd) {
  return page.evaluate((c) => window.__fakeHost.calls.filter((x) => x.cmd === c), cmd);
}

test.describe('escapeHtml and safePhoto', () => {
  test('escapeHtml replaces the five markup characters in one pass', async ({ page }) => {
    await openBrowserMode(page);
    const cases = [
      ['<b>x</b>', '&lt;b&gt;x&lt;/b&gt;'],
      ['Tom & Jerry', 'Tom &amp; Jerry'],
      ['&amp;', '&amp;amp;'],
      ['&lt;', '&amp;lt;'],
      ["O'Neil", 'O&#39;Neil'],
      ['"quoted"', '&quot;quoted&quot;'],
      ['<>&\'"', '&lt;&gt;&amp;&#39;&quot;'],
      ['Çağla Şükrü İğdır', 'Çağla Şükrü İğdır'],
      ['', ''],
      ['a\nb\tc', 'a\nb\tc'],
      ['<img src=x onerror=alert(1)>', '&lt;img src=x onerror=alert(1)&gt;'],
    ];
    const got = await page.evaluate((inputs) => inputs.map((t) => escapeHtml(t)), cases.map((c) => c[0]));
    cases.forEach(([input, want], k) => expect(got[k], JSON.stringify(input)).toBe(want));
  });

  test('safePhoto passes only a whole base64 picture data URL', async ({ page }) => {
    await openBrowserMode(page);
    const png = 'data:image/png;base64,iVBORw0KGgo=';
    const cases = [
      [png, png],
      ['data:image/jpeg;base64,/9j/4AAQSkZJRg==', 'data:image/jpeg;base64,/9j/4AAQSkZJRg=='],
      ['data:image/svg+xml;base64,PHN2Zz4=', 'data:image/svg+xml;base64,PHN2Zz4='],
      ['data:image/x-icon;base64,AAAB', 'data:image/x-icon;base64,AAAB'],
      ['DATA:IMAGE/PNG;BASE64,AAAA', 'DATA:IMAGE/PNG;BASE64,AAAA'],
      ['data:image/PNG;base64,A=B=', 'data:image/PNG;base64,A=B='],
      ['data:image/png;base64,', ''],
      ['data:image/png;base64,AAAA\n', ''],
      ['data:image/png;base64,AA\nAA', ''],
      ['data:image/png;base64, AAAA', ''],
      ['data:image/png;base64,AAAA ', ''],
      [' data:image/png;base64,AAAA', ''],
      ['data:text/html;base64,PGI+', ''],
      ['data:image/;base64,AAAA', ''],
      ['data:image/png,AAAA', ''],
      ['data:image/png;base64,AA"><script>', ''],
      ['data:image/png;charset=utf-8;base64,AAAA', ''],
      ['javascript:alert(1)', ''],
      ['https://example.com/a.png', ''],
      ['', ''],
      [5, ''],
      [null, ''],
      [undefined, ''],
      [{}, ''],
      [['data:image/png;base64,AAAA'], ''],
    ];
    const got = await page.evaluate((inputs) => inputs.map((v) => safePhoto(v)), cases.map((c) => c[0]));
    cases.forEach(([input, want], k) => expect(got[k], JSON.stringify(input)).toBe(want));
  });

  test('uid is "s", the time in base 36 and up to five random base-36 digits', async ({ page }) => {
    await openBrowserMode(page);
    const cases = [
      [1700000000000, 0.5, 's' + (1700000000000).toString(36) + 'i'],
      [1700000000000, 0.123456789, 's' + (1700000000000).toString(36) + (0.123456789).toString(36).slice(2, 7)],
      [1765800000123, 0, 's' + (1765800000123).toString(36)],
    ];
    const got = await page.evaluate((list) => {
      const now = Date.now;
      const random = Math.random;
      try {
        return list.map(([t, r]) => {
          Date.now = () => t;
          Math.random = () => r;
          return uid();
        });
      } finally {
        Date.now = now;
        Math.random = random;
      }
    }, cases);
    cases.forEach(([t, r, want], k) => expect(got[k], `time ${t}, random ${r}`).toBe(want));
    const fresh = await page.evaluate(() => [uid(), uid()]);
    for (const id of fresh) expect(id).toMatch(/^s[0-9a-z]{8}[0-9a-z]{0,5}$/);
  });
});

test.describe('balloon dealing', () => {
  // Deals n names from an empty bag with Math.random fixed at r (null: the real one).
  async function deal(page, r, n) {
    return page.evaluate(([fixed, count]) => {
      const random = Math.random;
      if (fixed !== null) Math.random = () => fixed;
      try {
        balloonPool = [];
        return Array.from({ length: count }, () => nextBalloon());
      } finally {
        Math.random = random;
      }
    }, [r, n]);
  }

  test('catalogue and picture paths', async ({ page }) => {
    await openBrowserMode(page);
    expect(await page.evaluate(() => balloonNames)).toEqual(BALLOON_NAMES);
    const paths = await page.evaluate(() => ['balon12', 'balon1', 'balon24'].map(balloonSrc));
    expect(paths).toEqual(['assets/balon12.webp', 'assets/balon1.webp', 'assets/balon24.webp']);
  });

  test('with a random source of 0 the first bag deals balon1, then from balon24 down to balon2', async ({ page }) => {
    await openBrowserMode(page);
    expect(await deal(page, 0, 16)).toEqual([
      'balon1', 'balon24', 'balon23', 'balon22', 'balon20', 'balon19', 'balon18', 'balon17',
      'balon16', 'balon15', 'balon14', 'balon13', 'balon12', 'balon11', 'balon10', 'balon2',
    ]);
  });

  test('with a random source just below 1 nothing is exchanged: reverse catalogue order', async ({ page }) => {
    await openBrowserMode(page);
    expect(await deal(page, 1 - 2 ** -53, 16)).toEqual(BALLOON_NAMES.slice().reverse());
  });

  test('shuffle is the descending Fisher-Yates shuffle in place', async ({ page }) => {
    await openBrowserMode(page);
    const got = await page.evaluate(() => {
      // Draws for i = 4, 3, 2, 1 give j = 2, 0, 2, 1.
      const draws = [0.5, 0.1, 0.9, 0.99];
      const random = Math.random;
      Math.random = () => draws.shift();
      try {
        const list = ['a', 'b', 'c', 'd', 'e'];
        const result = shuffle(list);
        return { same: result === list, list, left: draws.length };
      } finally {
        Math.random = random;
      }
    });
    // i=4,j=2: a b e d c; i=3,j=0: d b e a c; i=2,j=2: same; i=1,j=1: same.
    expect(got).toEqual({ same: true, list: ['d', 'b', 'e', 'a', 'c'], left: 0 });
  });

  test('sixteen deals give sixteen names, the bag refills only when empty', async ({ page }) => {
    await openBrowserMode(page);
    const names = await deal(page, null, 16);
    expect(names.slice().sort()).toEqual(BALLOON_NAMES.slice().sort());
    const after = await page.evaluate(() => {
      const before = balloonPool.length;
      const next = nextBalloon();
      return { before, next, left: balloonPool.length };
    });
    expect(after.before).toBe(0);
    expect(BALLOON_NAMES).toContain(after.next);
    expect(after.left).toBe(15);
  });

  test('ensureBalloon keeps valid names and deals a new one for anything else', async ({ page }) => {
    await openBrowserMode(page);
    const invalid = [['balon21'], ['Balon1'], ['balon1 '], ['balon3'], [''], [null], [7], [['balon1']], [{}], ['missing']];
    const got = await page.evaluate(([valid, bad]) => {
      const kept = valid.map((name) => {
        balloonPool = ['balon13'];
        const s = { id: 'a', name: 'A', photo: '', balloon: name };
        const result = ensureBalloon(s);
        return { result, balloon: s.balloon, pool: balloonPool.slice() };
      });
      const replaced = bad.map(([value]) => {
        balloonPool = ['balon16', 'balon13'];
        const s = { id: 'a', name: 'A', photo: '' };
        if (value !== 'missing') s.balloon = value;
        const result = ensureBalloon(s);
        return { result, balloon: s.balloon, pool: balloonPool.slice() };
      });
      return { kept, replaced };
    }, [BALLOON_NAMES, invalid]);
    BALLOON_NAMES.forEach((name, k) => {
      expect(got.kept[k], name).toEqual({ result: name, balloon: name, pool: ['balon13'] });
    });
    invalid.forEach(([value], k) => {
      expect(got.replaced[k], JSON.stringify(value)).toEqual({ result: 'balon13', balloon: 'balon13', pool: ['balon16'] });
    });
  });
});

test.describe('stored class and save()', () => {
  test('the stored text is compact, in member order, without extra members and with non-ASCII as is', async ({ page }) => {
    await openBrowserMode(page);
    const text = await page.evaluate(() => {
      state.className = '  3/B Şube ';
      state.students = [
        { balloon: 'balon10', extra: 1, name: 'Çağla "Ç" <b>', id: 's1', photo: 'data:image/png;base64,AAAA' },
        { id: 's2', name: 'Ömer', balloon: 'balon2' },
        { id: 's3', name: '😀 Ilgın', photo: '', balloon: 'balon24' },
      ];
      save();
      return localStorage.getItem('mirvoState');
    });
    expect(text).toBe(
      '{"className":"  3/B Şube ","students":[' +
      '{"id":"s1","name":"Çağla \\"Ç\\" <b>","photo":"data:image/png;base64,AAAA","balloon":"balon10"},' +
      '{"id":"s2","name":"Ömer","balloon":"balon2"},' +
      '{"id":"s3","name":"😀 Ilgın","photo":"","balloon":"balon24"}]}');
  });

  test('an empty class is stored with an empty student list', async ({ page }) => {
    await openBrowserMode(page);
    const text = await page.evaluate(() => {
      state.className = '';
      state.students = [];
      save();
      return localStorage.getItem('mirvoState');
    });
    expect(text).toBe('{"className":"","students":[]}');
  });

  test('in browser mode save() writes local storage and sends nothing', async ({ page }) => {
    await openBrowserMode(page);
    await page.fill('#studentName', 'Ali');
    await page.press('#studentName', 'Enter');
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('mirvoState')));
    expect(stored.students.map((s) => s.name)).toEqual(['Ali']);
    expect(await page.evaluate(() => typeof window.__fakeHost)).toBe('undefined');
  });

  test('in desktop mode save() sends save_state before it writes local storage', async ({ page }) => {
    await openDesktopMode(page, { loadState: '{"className":"2-A","students":[]}' });
    await settle(page);
    const result = await page.evaluate(() => {
      window.__fakeHost.events.length = 0;
      window.__fakeHost.calls.length = 0;
      save();
      return { events: window.__fakeHost.events.slice(), calls: window.__fakeHost.calls.slice() };
    });
    expect(result.events).toEqual(['invoke:save_state', 'localStorage.setItem']);
    expect(result.calls).toEqual([{ cmd: 'save_state', args: { contents: '{"className":"2-A","students":[]}' } }]);
  });

  test('a failing save_state is ignored and local storage still gets the class', async ({ page }) => {
    await openDesktopMode(page, { loadState: '{"className":"2-A","students":[]}' });
    await settle(page);
    await page.evaluate(() => {
      window.__fakeHost.handlers.save_state = () => { throw 'Depolama hatası'; };
    });
    await page.fill('#studentName', 'Deniz');
    await page.press('#studentName', 'Enter');
    await settle(page);
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('mirvoState')));
    expect(stored.students.map((s) => s.name)).toEqual(['Deniz']);
    expect(await page.evaluate(() => window.__fakeHost.alerts)).toEqual([]);
  });

  test('a full local storage changes nothing visible and the state file still gets the class', async ({ page }) => {
    await openDesktopMode(page, { loadState: '{"className":"2-A","students":[]}' });
    await settle(page);
    await page.evaluate(() => {
      localStorage.setItem('mirvoState', 'previous');
      Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
      window.__fakeHost.calls.length = 0;
    });
    await page.fill('#studentName', 'Elif');
    await page.press('#studentName', 'Enter');
    expect(await rowNames(page)).toEqual(['1. Elif']);
    await expect(page.locator('#counter')).toHaveText('1 öğrenci');
    await expect(page.locator('#studentName')).toHaveValue('');
    await expect(page.locator('#studentName')).toBeFocused();
    expect(await page.evaluate(() => localStorage.getItem('mirvoState'))).toBe('previous');
    const saves = await callsOf(page, 'save_state');
    expect(saves).toHaveLength(1);
    const sent = JSON.parse(saves[0].args.contents);
    expect(sent.className).toBe('2-A');
    expect(sent.students.map((s) => s.name)).toEqual(['Elif']);
    expect(await page.evaluate(() => window.__fakeHost.alerts)).toEqual([]);
  });
});

test.describe('local storage refused altogether', () => {
  // Every key the page keeps, read and written while each storage call throws (a browser
  // that has storage off): nothing fails, and each setting lasts for the run.
  test('start-up, the class, the sound, the groups and the pairs all go on for this run', async ({ page }) => {
    await page.addInitScript(() => {
      for (const name of ['getItem', 'setItem', 'removeItem']) {
        Storage.prototype[name] = () => { throw new DOMException('refused', 'SecurityError'); };
      }
    });
    await openBrowserMode(page);
    await page.waitForFunction(() => window.mirvoPageReady === true);
    for (const name of ['Ali', 'Ece', 'Can', 'Su']) {
      await page.fill('#studentName', name);
      await page.press('#studentName', 'Enter');
    }
    expect(await rowNames(page)).toEqual(['1. Ali', '2. Ece', '3. Can', '4. Su']);
    expect(await page.evaluate(() => saving.written)).toBe(false);
    await page.click('#soundBtn');
    await expect(page.locator('#soundBtn')).toHaveText('🔇 Ses kapalı');
    const got = await page.evaluate(() => {
      const ids = state.students.map((s) => s.id);
      groups.list = [[ids[0], ids[1]], [ids[2], ids[3]]];
      storeGroups();
      restoreGroups();
      const restored = groups.list.length;
      groups.apart = [[ids[0], ids[2]]];
      groups.apartClass = state.className;
      storePairs();
      const rules = storedRules().size;
      clearGroups();
      return { restored, rules, sound: sound.on };
    });
    expect(got).toEqual({ restored: 0, rules: 0, sound: false });
  });
});

test.describe('load() from local storage', () => {
  const cases = [
    { what: 'nothing stored', stored: undefined, className: '1-H', names: [] },
    { what: 'empty text', stored: '', className: '1-H', names: [] },
    { what: 'not JSON', stored: '{"className":', className: '1-H', names: [] },
    { what: 'JSON null', stored: 'null', className: '1-H', names: [] },
    { what: 'empty class name', stored: { className: '', students: [student('a', 'Ali')] }, className: '1-H', names: ['1. Ali'] },
    { what: 'no class name', stored: { students: [student('a', 'Ali')] }, className: '1-H', names: ['1. Ali'] },
    { what: 'students not a list', stored: { className: '4-B', students: { a: 1 } }, className: '4-B', names: [] },
    { what: 'class name with spaces', stored: { className: ' 5-C ', students: [] }, className: ' 5-C ', names: [] },
    {
      what: 'a roster in order',
      stored: { className: 'Güneş', students: [student('a', 'Zeynep'), student('b', 'Ali'), student('c', 'Mert')] },
      className: 'Güneş',
      names: ['1. Zeynep', '2. Ali', '3. Mert'],
    },
  ];
  for (const c of cases) {
    test(`start-up with ${c.what}`, async ({ page }) => {
      await openBrowserMode(page, { stored: c.stored });
      await expect(page.locator('#className')).toHaveValue(c.className);
      expect(await page.evaluate(() => state.className)).toBe(c.className);
      expect(await rowNames(page)).toEqual(c.names);
      await expect(page.locator('#counter')).toHaveText(`${c.names.length} öğrenci`);
    });
  }

  test('stored balloons: valid names stay, others are dealt at load and not saved', async ({ page }) => {
    const stored = JSON.stringify({
      className: '1-H',
      students: [student('a', 'A', 'balon2'), student('b', 'B', 'balon21'), student('c', 'C', 'Balon1')],
    });
    await openBrowserMode(page, { stored });
    const balloons = await page.evaluate(() => state.students.map((s) => s.balloon));
    expect(balloons[0]).toBe('balon2');
    expect(BALLOON_NAMES).toContain(balloons[1]);
    expect(BALLOON_NAMES).toContain(balloons[2]);
    expect(await page.evaluate(() => localStorage.getItem('mirvoState'))).toBe(stored);
  });
});

test.describe('start-up sync with the state file', () => {
  const LOCAL = { className: '3-A', students: [student('l1', 'Yerel Ayşe', 'balon11'), student('l2', 'Yerel Can', 'balon12')] };
  const FILE = { className: '3-B', students: [student('f1', 'Dosya Efe', 'balon14'), student('f2', 'Dosya Naz', 'balon15'), student('f3', 'Dosya Su', 'balon16')] };

  test('first run with nothing stored creates the state file with "1-H" and no students', async ({ page }) => {
    await openDesktopMode(page, { loadState: null });
    await page.waitForFunction(() => window.__fakeHost.calls.length >= 2);
    expect(await page.evaluate(() => window.__fakeHost.calls)).toEqual([
      { cmd: 'load_state', args: undefined },
      { cmd: 'save_state', args: { contents: '{"className":"1-H","students":[]}' } },
    ]);
    await expect(page.locator('#className')).toHaveValue('1-H');
  });

  for (const reply of [null, '']) {
    test(`a ${JSON.stringify(reply)} reply saves the local roster to the state file`, async ({ page }) => {
      await openDesktopMode(page, { loadState: reply, stored: LOCAL });
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === 'save_state'));
      const saves = await callsOf(page, 'save_state');
      expect(saves).toEqual([{ cmd: 'save_state', args: { contents: JSON.stringify(LOCAL) } }]);
      expect(await rowNames(page)).toEqual(['1. Yerel Ayşe', '2. Yerel Can']);
    });
  }

  test('the local roster shows first and the file roster replaces it without saving', async ({ page }) => {
    await openDesktopMode(page, { loadState: 'defer', stored: LOCAL });
    await page.waitForFunction(() => typeof window.__fakeHost.resolveLoad === 'function');
    expect(await rowNames(page)).toEqual(['1. Yerel Ayşe', '2. Yerel Can']);
    await expect(page.locator('#className')).toHaveValue('3-A');
    await page.evaluate((text) => window.__fakeHost.resolveLoad(text), JSON.stringify(FILE));
    await settle(page);
    expect(await rowNames(page)).toEqual(['1. Dosya Efe', '2. Dosya Naz', '3. Dosya Su']);
    await expect(page.locator('#className')).toHaveValue('3-B');
    await expect(page.locator('#counter')).toHaveText('3 öğrenci');
    expect(await page.evaluate(() => state.students)).toEqual(FILE.students);
    expect(await callsOf(page, 'save_state')).toEqual([]);
    expect(await page.evaluate(() => localStorage.getItem('mirvoState'))).toBe(JSON.stringify(LOCAL));
  });

  test('a file roster with an empty class name and unknown balloons loads as "1-H" with dealt balloons', async ({ page }) => {
    const file = { className: '', students: [student('f1', 'Efe', 'balon21'), student('f2', 'Naz', 'balon2')] };
    await openDesktopMode(page, { loadState: JSON.stringify(file), stored: LOCAL });
    await expect(page.locator('#students .student')).toHaveCount(2);
    await settle(page);
    await expect(page.locator('#className')).toHaveValue('1-H');
    const balloons = await page.evaluate(() => state.students.map((s) => s.balloon));
    expect(BALLOON_NAMES).toContain(balloons[0]);
    expect(balloons[1]).toBe('balon2');
    expect(await rowNames(page)).toEqual(['1. Efe', '2. Naz']);
    expect(await callsOf(page, 'save_state')).toEqual([]);
  });

  const rejected = [
    ['not JSON', '{"students": ['],
    ['no students member', '{"className":"X"}'],
    ['students not a list', '{"className":"X","students":{"0":{}}}'],
    ['a list', '[]'],
    ['a number', '5'],
    ['JSON null', 'null'],
  ];
  for (const [what, reply] of rejected) {
    test(`a state file that is ${what} changes nothing and saves nothing`, async ({ page }) => {
      await openDesktopMode(page, { loadState: 'defer', stored: LOCAL });
      await page.waitForFunction(() => typeof window.__fakeHost.resolveLoad === 'function');
      await page.evaluate((text) => window.__fakeHost.resolveLoad(text), reply);
      await settle(page);
      expect(await rowNames(page)).toEqual(['1. Yerel Ayşe', '2. Yerel Can']);
      await expect(page.locator('#className')).toHaveValue('3-A');
      expect(await callsOf(page, 'save_state')).toEqual([]);
      expect(await page.evaluate(() => window.__fakeHost.alerts)).toEqual([]);
    });
  }

  test('a failing load_state keeps the local roster silently', async ({ page }) => {
    await openDesktopMode(page, { stored: LOCAL, loadStateError: 'Durum dosyası okunamadı' });
    await settle(page);
    expect(await rowNames(page)).toEqual(['1. Yerel Ayşe', '2. Yerel Can']);
    expect(await callsOf(page, 'save_state')).toEqual([]);
    expect(await page.evaluate(() => window.__fakeHost.alerts)).toEqual([]);
  });

  test('a reply that arrives after the teacher changed the roster does not undo the change', async ({ page }) => {
    await openDesktopMode(page, { loadState: 'defer', stored: LOCAL });
    await page.waitForFunction(() => typeof window.__fakeHost.resolveLoad === 'function');
    await page.fill('#studentName', 'Yeni Ece');
    await page.press('#studentName', 'Enter');
    await page.evaluate((text) => window.__fakeHost.resolveLoad(text), JSON.stringify(FILE));
    await settle(page);
    expect(await rowNames(page)).toEqual(['1. Yerel Ayşe', '2. Yerel Can', '3. Yeni Ece']);
    await expect(page.locator('#className')).toHaveValue('3-A');
    const saves = await callsOf(page, 'save_state');
    expect(saves).toHaveLength(1);
    expect(JSON.parse(saves[0].args.contents).students.map((s) => s.name)).toEqual(['Yerel Ayşe', 'Yerel Can', 'Yeni Ece']);
  });

  test('a late empty reply after a class-name edit saves nothing more', async ({ page }) => {
    await openDesktopMode(page, { loadState: 'defer', stored: LOCAL });
    await page.waitForFunction(() => typeof window.__fakeHost.resolveLoad === 'function');
    await page.fill('#className', '3-C');
    await page.evaluate(() => window.__fakeHost.resolveLoad(null));
    await settle(page);
    const saves = await callsOf(page, 'save_state');
    expect(saves.map((c) => JSON.parse(c.args.contents).className)).toEqual(['3-C']);
  });
});

// The stored class text stays byte for byte what a fresh JSON.stringify of the class gives,
// however the roster is changed between saves, while the class name is typed in between.
test.describe('stored text across roster changes', () => {
  const PHOTO_A = 'data:image/png;base64,' + 'QUJD'.repeat(2000);
  const PHOTO_B = 'data:image/png;base64,' + 'REVG'.repeat(2000);

  // Each step changes the roster in one way the page or a hand-edited store can; the class
  // name is typed after each, so the saves of the keystrokes find the roster as it was left.
  const STEPS = [
    ['the empty class saved as loaded', (page) => page.evaluate(() => save())],
    ['a student added through the panel', async (page) => {
      await page.fill('#studentName', 'Çağla');
      await page.press('#studentName', 'Enter');
    }],
    ['a second student added through the panel', async (page) => {
      await page.fill('#studentName', 'Ömer "Ö" <b>');
      await page.press('#studentName', 'Enter');
    }],
    ['a photo set in place', (page) => page.evaluate((p) => { state.students[0].photo = p; save(); }, PHOTO_A)],
    ['the photo replaced by one of the same length', (page) => page.evaluate((p) => { state.students[0].photo = p; save(); }, PHOTO_B)],
    ['a balloon chosen in the picker', (page) => page.evaluate(() => {
      openBalloonPicker(state.students[1].id);
      chooseBalloon(state.students[1].balloon === 'balon24' ? 'balon1' : 'balon24');
    })],
    ['a name edited in place', (page) => page.evaluate(() => { state.students[1].name += ' İ'; save(); })],
    ['a record pushed onto the same list', (page) => page.evaluate(() => {
      state.students.push({ id: 'x1', name: 'Deniz', photo: '', balloon: 'balon10' });
      save();
    })],
    ['a record replaced by an equal copy', (page) => page.evaluate(() => {
      state.students[2] = { ...state.students[2] };
      save();
    })],
    ['a record replaced by a different one', (page) => page.evaluate(() => {
      state.students[2] = { id: 'x2', name: 'Ece', photo: '', balloon: 'balon11' };
      save();
    })],
    ['the list reordered in place', (page) => page.evaluate(() => { state.students.reverse(); save(); })],
    ['a member removed', (page) => page.evaluate(() => { delete state.students[0].photo; save(); })],
    ['an extra member added', (page) => page.evaluate(() => { state.students[0].extra = 'x'; save(); })],
    ['an id of another type', (page) => page.evaluate(() => { state.students[0].id = 7; save(); })],
    ['an object value changed inside', (page) => page.evaluate(() => {
      state.students[0].photo = { kind: 'a' };
      save();
      state.students[0].photo.kind = 'b';
      save();
    })],
    ['the object value replaced by text again', (page) => page.evaluate((p) => { state.students[0].photo = p; save(); }, PHOTO_A)],
    ['a new list with the same records', (page) => page.evaluate(() => { state.students = state.students.slice(); save(); })],
    ['a student deleted through the panel', (page) => page.locator('#students .del').first().click()],
    ['the list cleared', (page) => page.evaluate(() => { clearStudents(); })],
    ['a student added to the empty list', async (page) => {
      await page.fill('#studentName', 'Ali');
      await page.press('#studentName', 'Enter');
    }],
  ];

  // What the class must be stored as: the whole state stringified afresh.
  function freshText(page) {
    return page.evaluate(() => JSON.stringify({
      className: state.className,
      students: state.students.map((s) => ({ id: s.id, name: s.name, photo: s.photo, balloon: s.balloon })),
    }));
  }

  async function lastSaved(page) {
    return page.evaluate(() => {
      const saves = window.__fakeHost.calls.filter((c) => c.cmd === 'save_state');
      return { count: saves.length, file: saves.length ? saves[saves.length - 1].args.contents : null,
               local: localStorage.getItem('mirvoState') };
    });
  }

  test('every save after a roster change stores exactly the fresh text of the class', async ({ page }) => {
    // Twenty steps of a few round trips each: more than the default on a busy machine.
    test.setTimeout(240000);
    await openDesktopMode(page, { loadState: '{"className":"2-A","students":[]}' });
    await settle(page);
    const field = page.locator('#className');
    for (const [what, change] of STEPS) {
      await change(page);
      let saved = await lastSaved(page);
      const want = await freshText(page);
      expect(saved.file, `state file after ${what}`).toBe(want);
      expect(saved.local, `local storage after ${what}`).toBe(want);
      // Two keystrokes: each saves, with the roster untouched since the change.
      for (const key of ['x', 'ş']) {
        const before = saved.count;
        await field.press('End');
        await page.keyboard.type(key);
        saved = await lastSaved(page);
        expect(saved.count, `one save per keystroke after ${what}`).toBe(before + 1);
        const typed = await freshText(page);
        expect(JSON.parse(typed).className.endsWith(key)).toBe(true);
        expect(saved.file, `state file after typing "${key}" after ${what}`).toBe(typed);
        expect(saved.local, `local storage after typing "${key}" after ${what}`).toBe(typed);
      }
    }
  });

  test('a class name that is not text is stored as a fresh stringify stores it', async ({ page }) => {
    await openDesktopMode(page, { loadState: '{"className":"2-A","students":[]}' });
    await settle(page);
    for (const value of [12, null, undefined, { a: 1 }]) {
      const [got, want] = await page.evaluate((v) => {
        state.className = v === 'undefined' ? undefined : v;
        state.students = [{ id: 's1', name: 'Ali', photo: '', balloon: 'balon1' }];
        save();
        return [localStorage.getItem('mirvoState'),
          JSON.stringify({ className: state.className, students: state.students })];
      }, value === undefined ? 'undefined' : value);
      expect(got, JSON.stringify(value)).toBe(want);
    }
  });
});
