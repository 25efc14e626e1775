// Generated and hostile input for every reader of the page: a class file's text, the state
// file (desktop), the stored class (browser), the shelf's answers (desktop) and a pasted list.
// Whatever comes in: no error escapes, no markup or script from the input reaches the page,
// no photo but a picture data URL reaches an image, a paste adds at most PASTE_MAX students,
// and input that is refused leaves the current class as it was.
'use strict';

const fc = require('fast-check');
const { test, expect } = require('@playwright/test');
const { openBrowserMode, openDesktopMode, collectPageErrors } = require('./support/page');
const { BALLOON_NAMES, SAFE_PHOTO_RE, PNG_DOT, makeClass } = require('./support/activity');

const SEED = Number(process.env.FC_SEED) || undefined;
const PASTE_MAX = 200;

// Texts that would make an element of class or id "pwn", or set window.__pwned, if they ever
// reached the page as markup or script.
const hostileText = fc.constantFrom(
  '<img src=x onerror="window.__pwned=1">', '<b class="pwn">x</b>', '<i id="pwn">x</i>',
  '"><svg class="pwn" onload="window.__pwned=2">', "' onmouseover='window.__pwned=3",
  '</div><div class="pwn">', '<script>window.__pwned=4</script>', 'javascript:window.__pwned=5',
  '&lt;b class="pwn"&gt;', '\u202e\u0000\ud800', '__proto__', 'constructor', 'toString',
);
const hostilePhoto = fc.constantFrom(
  PNG_DOT, 'data:image/svg+xml;base64,PHN2Zz4=', 'data:text/html;base64,PHNjcmlwdD4=',
  'javascript:window.__pwned=6', 'x" onerror="window.__pwned=7', 'data:image/png;base64,AA" class="pwn',
  'data:image/png,<svg onload=alert(1)>', 'data:application/octet-stream;base64,AAAA', 'https://example.org/p.png',
  '', 'DATA:IMAGE/PNG;BASE64,AAAA',
);
// Member names, prototype keys among them, that a reader must treat as plain data.
const keyArb = fc.constantFrom(
  '__proto__', 'constructor', 'prototype', 'toString', 'valueOf', 'hasOwnProperty', 'name', 'id',
  'photo', 'balloon', 'students', 'className', 'x', '',
);

// A JSON document as text, written out here so that "__proto__" and repeated members stay in
// the text exactly as given (an object literal would turn them into something else).
const q = (s) => JSON.stringify(s);
const scalarText = fc.oneof(
  fc.string().map(q), hostileText.map(q), hostilePhoto.map(q), fc.integer().map(String),
  fc.constantFrom('0', '-0', '1e309', '-1e400', '1e21', '123456789012345678901234567890', '0.5', 'true', 'false', 'null'),
);
const { tree: jsonText } = fc.letrec((tie) => ({
  tree: fc.oneof({ depthSize: 'small', withCrossShrink: true }, scalarText, tie('array'), tie('object')),
  array: fc.array(tie('tree'), { maxLength: 4 }).map((xs) => '[' + xs.join(',') + ']'),
  object: fc.array(fc.tuple(keyArb, tie('tree')), { maxLength: 4 })
    .map((ms) => '{' + ms.map(([k, v]) => q(k) + ':' + v).join(',') + '}'),
}));
const nameText = fc.oneof(fc.string().map(q), hostileText.map(q), hostileText.map(q), jsonText);
const studentText = fc.oneof(
  { weight: 5, arbitrary: fc.tuple(
    fc.oneof(fc.string({ maxLength: 6 }).map(q), fc.integer().map(String), fc.constantFrom('null', '{"toString":1}', '[]', '{}'), jsonText),
    nameText,
    fc.oneof(hostilePhoto.map(q), jsonText),
    fc.oneof(fc.constantFrom(...BALLOON_NAMES, 'balon3', 'Balon1', '__proto__').map(q), jsonText),
    fc.array(fc.tuple(keyArb, jsonText), { maxLength: 2 }),
  ).map(([id, name, photo, balloon, extra]) => '{' + [
    '"id":' + id, '"name":' + name, '"photo":' + photo, '"balloon":' + balloon,
    ...extra.map(([k, v]) => q(k) + ':' + v),
  ].join(',') + '}') },
  { weight: 1, arbitrary: jsonText },
);
// Texts shaped like a class (some of them classes), and others that are not.
const classText = fc.oneof(
  { weight: 6, arbitrary: fc.tuple(
    fc.oneof(nameText, fc.constantFrom('{"toString":1,"valueOf":1}', '0', '""', 'null')),
    fc.array(studentText, { maxLength: 6 }),
    fc.array(fc.tuple(keyArb, jsonText), { maxLength: 2 }),
  ).map(([name, students, extra]) => '{' + [
    ...extra.map(([k, v]) => q(k) + ':' + v), '"className":' + name, '"students":[' + students.join(',') + ']',
  ].join(',') + '}') },
  { weight: 2, arbitrary: jsonText },
  { weight: 1, arbitrary: fc.string() },
  { weight: 1, arbitrary: fc.constantFrom(
    '[' .repeat(20000) + ']'.repeat(20000),
    '{"students":[' + '{"name":"d","x":'.repeat(5000) + '1' + '}'.repeat(5000) + ']}',
    '{"className":"Kalabalık","students":[' + Array.from({ length: 1500 }, (_, i) => '{"name":"Ö' + i + '"}').join(',') + ']}',
    '{"__proto__":{"students":[{"name":"p"}]},"className":"Proto"}',
    '{"className":"P","students":[{"__proto__":{"name":"p"}},{"name":"a","__proto__":null}]}',
    '{"className":"P","students":{"length":2,"0":{"name":"a"}}}',
    '{"students":[],"students":"x"}', '', 'null', '"text"', '{"students":[',
  ) },
);

// What the page reads: the parsed document, or undefined when the text is not JSON.
function parsed(text) {
  try { return JSON.parse(text); } catch { return undefined; }
}
const isObject = (d) => d !== null && typeof d === 'object';
// The entries every reader keeps as students: objects whose name is text.
const keptStudents = (list) => list.filter((e) => isObject(e) && typeof e.name === 'string');
const studentNames = (list) => keptStudents(list).map((e) => e.name);
// Whether the script can turn every value a reader turns into text (a name that is not text,
// a class file's ids) into text; an object whose toString is not a function cannot be.
function convertible(fn) {
  try { fn(); return true; } catch { return false; }
}
// The class a class file (or a shelved class) holds for the page, null when it holds none.
function fileClass(data) {
  if (!isObject(data) || Array.isArray(data) || !Array.isArray(data.students)) return null;
  const ok = convertible(() => {
    if (data.className) String(data.className);
    for (const e of keptStudents(data.students)) if (e.id) String(e.id);
  });
  return ok ? studentNames(data.students) : null;
}
// The class a stored text (state file, local storage) holds, null when it holds none;
// `students` is null when it holds no student list.
function storedClass(data) {
  if (!isObject(data)) return null;
  const name = data.className;
  if (!convertible(() => (name === undefined || name === null || name === '' ? '' : String(name)))) return null;
  return { students: Array.isArray(data.students) ? studentNames(data.students) : null };
}

// In the page: what a reader left behind, read from the state and from the document after
// the setup list and the waiting area have been drawn from the class.
async function installInspector(page) {
  await page.evaluate(() => {
    window.__inspect = () => {
      let drawError = null;
      try {
        renderStudents();
        renderWaiting();
      } catch (e) {
        drawError = String(e);
      }
      return {
        drawError,
        className: state.className,
        names: state.students.map((s) => s.name),
        classText: JSON.stringify({ className: state.className, students: state.students }),
        rows: [...document.querySelectorAll('#students .student > strong')].map((x) => x.textContent),
        tags: [...document.querySelectorAll('#waiting .balloon > .name')].map((x) => x.textContent),
        classTitles: [...document.querySelectorAll('#classesList .classTitle')].map((x) => x.textContent),
        srcs: [...document.querySelectorAll('img[src]')].map((x) => x.getAttribute('src')),
        injected: document.querySelectorAll('.pwn, #pwn, #students script, #waiting script, #classesList script, ' +
          '#students svg, #waiting svg, #classesList svg, #classesList img').length,
        pwned: window.__pwned === undefined ? null : window.__pwned,
      };
    };
  });
}

// What must hold after any input, refused or taken.
function expectClean(got, errors, label) {
  expect(errors, `${label}: errors in the page`).toEqual([]);
  expect(got.drawError, `${label}: drawing the class threw`).toBeNull();
  expect(got.pwned, `${label}: script from the input ran`).toBeNull();
  expect(got.injected, `${label}: elements made from the input`).toBe(0);
  for (const src of got.srcs) {
    if (src.startsWith('assets/')) expect(src, `${label}: picture`).toMatch(/^assets\/[a-z0-9]+\.webp$/);
    else expect(src, `${label}: photo`).toMatch(SAFE_PHOTO_RE);
  }
  // Shown as text: exactly the names, less the zero characters that HTML text never holds.
  const shown = got.names.map((n) => n.replace(/\0/g, ''));
  expect(got.rows, `${label}: setup rows`).toEqual(shown.map((n, i) => `${i + 1}. ${n}`));
  expect(got.tags, `${label}: name tags`).toEqual(shown);
}

test.describe('the page readers under generated input', () => {
  test.describe.configure({ timeout: 240000 });

  test('a class file: taken whole and cleaned, or refused with the class left as it was', async ({ page }) => {
    const errors = collectPageErrors(page);
    await openDesktopMode(page, { stored: makeClass(3, { className: 'Önceki' }) });
    await page.evaluate(() => window.mirvoPageReady === true || new Promise((r) => {
      const t = setInterval(() => { if (window.mirvoPageReady) { clearInterval(t); r(); } }, 5);
    }));
    await installInspector(page);
    const texts = fc.sample(classText, { numRuns: 150, seed: SEED });
    // Few page calls: each batch is imported one text after another inside the page.
    for (let b = 0; b < texts.length; b += 25) {
      const batch = texts.slice(b, b + 25);
      const results = await page.evaluate(async (list) => {
        const out = [];
        for (const text of list) {
          const before = JSON.stringify({ className: state.className, students: state.students });
          let threw = null;
          let taken = null;
          try {
            taken = await importClassText(text);
          } catch (e) {
            threw = String(e);
          }
          out.push({ before, threw, taken, got: __inspect() });
        }
        return out;
      }, batch);
      results.forEach(({ before, threw, taken, got }, i) => {
        const text = batch[i];
        const label = 'class file ' + text.slice(0, 120);
        expect(threw, label).toBeNull();
        expectClean(got, errors, label);
        const want = fileClass(parsed(text));
        expect(taken, `${label}: taken`).toBe(want !== null);
        if (want === null) {
          expect(got.classText, `${label}: class after a refused file`).toBe(before);
          return;
        }
        expect(got.names, label).toEqual(want);
      });
    }
  });

  // Start-up readers: each input needs a fresh start of the page, so they run fewer times.
  test('the state file at start-up: its class, or the stored one when it holds none', async ({ page }) => {
    const errors = collectPageErrors(page);
    const stored = JSON.stringify(makeClass(2, { className: 'Yerel' }));
    await openDesktopMode(page, { loadState: 'defer', stored });
    const texts = fc.sample(classText, { numRuns: 40, seed: SEED });
    for (const text of texts) {
      const label = 'state file ' + text.slice(0, 120);
      await page.evaluate((s) => localStorage.setItem('mirvoState', s), stored);
      await page.reload();
      await page.waitForFunction(() => window.__fakeHost && window.__fakeHost.resolveLoad);
      const before = await page.evaluate(() => JSON.stringify({ className: state.className, students: state.students }));
      await page.evaluate((t) => window.__fakeHost.resolveLoad(t), text);
      await page.waitForFunction(() => window.mirvoPageReady === true);
      await installInspector(page);
      const got = await page.evaluate(() => __inspect());
      expectClean(got, errors, label);
      // An empty text is no state file yet: the stored class is written to it, unchanged.
      const want = storedClass(parsed(text));
      if (want === null || want.students === null) {
        expect(got.classText, `${label}: class after a refused state file`).toBe(before);
      } else {
        expect(got.names, label).toEqual(want.students);
      }
    }
  });

  test('the stored class in a browser: its class, or an empty one when it holds none', async ({ page }) => {
    const errors = collectPageErrors(page);
    await openBrowserMode(page);
    const texts = fc.sample(classText, { numRuns: 40, seed: SEED });
    for (const text of texts) {
      const label = 'stored class ' + text.slice(0, 120);
      await page.evaluate((t) => { localStorage.clear(); localStorage.setItem('mirvoState', t); }, text);
      await page.reload();
      await page.waitForFunction(() => window.mirvoPageReady === true);
      await installInspector(page);
      const got = await page.evaluate(() => __inspect());
      expectClean(got, errors, label);
      const want = storedClass(parsed(text));
      expect(got.names, label).toEqual(want === null ? [] : want.students || []);
      if (want === null) expect(got.className, `${label}: the first start's class`).toBe('1-H');
    }
  });

  test('the shelf: any listing shows as text, and a switch takes a class or changes nothing', async ({ page }) => {
    const errors = collectPageErrors(page);
    await openDesktopMode(page, { stored: makeClass(2, { className: 'Açık' }) });
    await page.waitForFunction(() => window.mirvoPageReady === true);
    await installInspector(page);
    const entryArb = fc.record({
      id: fc.oneof(fc.constantFrom('c1', 'c2', 'c-3'), fc.string({ maxLength: 4 }), fc.integer()),
      className: fc.oneof(fc.string(), hostileText, fc.integer(), fc.constant(null)),
      count: fc.oneof(fc.nat(300), fc.constant(-1), fc.constant('7'), fc.constant(null)),
    }, { requiredKeys: [] });
    const listArb = fc.oneof(
      { weight: 5, arbitrary: fc.array(entryArb, { maxLength: 5 }) },
      { weight: 1, arbitrary: fc.constantFrom(null, 'x', 5, {}, [null], [5], [[]]) },
    );
    const readArb = fc.oneof({ weight: 4, arbitrary: classText }, { weight: 1, arbitrary: fc.constantFrom(null, 5, {}, []) });
    const cases = fc.sample(fc.tuple(listArb, readArb), { numRuns: 60, seed: SEED });
    for (let b = 0; b < cases.length; b += 15) {
      const batch = cases.slice(b, b + 15);
      const results = await page.evaluate(async (list) => {
        const out = [];
        for (const [listing, read] of list) {
          const one = { threw: null };
          __fakeHost.handlers.list_classes = () => listing;
          __fakeHost.handlers.read_class = () => read;
          try {
            await openClassesPanel();
            one.listed = __inspect();
            const before = JSON.stringify({ className: state.className, students: state.students });
            await switchClass('c1');
            closeClassesPanel();
            one.before = before;
            one.got = __inspect();
          } catch (e) {
            one.threw = String(e);
          }
          out.push(one);
        }
        return out;
      }, batch);
      results.forEach((one, i) => {
        const [listing, read] = batch[i];
        const label = 'shelf ' + JSON.stringify(listing).slice(0, 80) + ' / ' + JSON.stringify(read).slice(0, 80);
        expect(one.threw, label).toBeNull();
        expectClean(one.listed, errors, label + ' (listed)');
        expectClean(one.got, errors, label + ' (switched)');
        const listedNames = Array.isArray(listing)
          ? listing.filter((c) => isObject(c) && typeof c.className === 'string').map((c) => c.className) : [];
        // The current class is listed as it would go onto the shelf: trimmed, or "Sınıfım".
        const current = one.before && (String(JSON.parse(one.before).className).trim() || 'Sınıfım');
        for (const title of one.listed.classTitles) {
          expect([current, ...listedNames], `${label}: listed title`).toContain(title);
        }
        const want = typeof read === 'string' ? fileClass(parsed(read)) : null;
        if (want === null) {
          expect(one.got.classText, `${label}: class after a refused read`).toBe(one.before);
        } else {
          expect(one.got.names, label).toEqual(want);
        }
      });
    }
  });

  test('a pasted list: names as text, at most the paste limit', async ({ page }) => {
    const errors = collectPageErrors(page);
    await openBrowserMode(page);
    await page.waitForFunction(() => window.mirvoPageReady === true);
    await installInspector(page);
    const lineArb = fc.oneof(
      fc.string(), hostileText, fc.constantFrom('1. Ali', '2) Ayşe', '- Işıl', '• Ömer', '12\t34567\tZeynep Kaya\t01.02.2015', '\t', ' ', '123'),
    );
    const pasteArb = fc.oneof(
      { weight: 5, arbitrary: fc.tuple(fc.array(lineArb, { maxLength: 12 }), fc.constantFrom('\n', '\r\n', '\r')).map(([ls, sep]) => ls.join(sep)) },
      { weight: 1, arbitrary: fc.integer({ min: 150, max: 450 }).map((n) => Array.from({ length: n }, (_, i) => 'Öğrenci <b class="pwn">' + i + '</b>').join('\n')) },
      { weight: 1, arbitrary: fc.string() },
    );
    const texts = fc.sample(pasteArb, { numRuns: 100, seed: SEED });
    const results = await page.evaluate((list) => list.map((text) => {
      clearStudents();
      const field = el('studentName');
      field.value = '';
      const data = new DataTransfer();
      data.setData('text/plain', text);
      const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
      field.dispatchEvent(event);
      return { taken: event.defaultPrevented, got: __inspect() };
    }), texts);
    results.forEach(({ taken, got }, i) => {
      const text = texts[i];
      const label = 'paste ' + JSON.stringify(text).slice(0, 120);
      expectClean(got, errors, label);
      expect(got.names.length, `${label}: more than the paste limit`).toBeLessThanOrEqual(PASTE_MAX);
      const lines = text.split(/\r\n|\r|\n/).filter((l) => l.trim() !== '');
      if (lines.length < 2) {
        expect(taken, `${label}: a single line is left to the field`).toBe(false);
        expect(got.names, label).toEqual([]);
        return;
      }
      expect(taken, label).toBe(true);
      for (const name of got.names) {
        expect(name, label).toMatch(/\p{L}/u);
        expect(name, label).not.toMatch(/[\t\r\n]|^\s|\s$/);
      }
      // Every line with a letter in one of its cells gives one name, up to the limit.
      const named = lines.filter((l) => l.split('\t').some((c) => /\p{L}/u.test(c))).length;
      expect(got.names.length, label).toBe(Math.min(PASTE_MAX, named));
    });
  });
});

// Inputs the properties above once broke the page with, kept as plain cases.
test.describe('readers: inputs that once broke the page', () => {
  const oddIds = '{"className":"Elle","students":[{"id":{"toString":1},"name":"Ali"},{"id":["x"],"name":"Ayşe"},{"id":"s7","name":"Can"}]}';

  for (const mode of ['state file', 'stored class']) {
    test(`a ${mode} whose ids are objects or lists draws every student, with new ids`, async ({ page }) => {
      const errors = collectPageErrors(page);
      if (mode === 'state file') await openDesktopMode(page, { loadState: oddIds });
      else await openBrowserMode(page, { stored: oddIds });
      await page.waitForFunction(() => window.mirvoPageReady === true);
      await page.click('#startBtn');
      const got = await page.evaluate(() => ({
        ids: state.students.map((s) => s.id),
        tags: [...document.querySelectorAll('#waiting .balloon > .name')].map((x) => x.textContent),
      }));
      expect(errors).toEqual([]);
      expect(got.tags).toEqual(['Ali', 'Ayşe', 'Can']);
      expect(got.ids[2]).toBe('s7');
      for (const id of got.ids.slice(0, 2)) expect(id).toMatch(/^s[0-9a-z]+$/);
    });
  }

  test('a list of classes that is no list, or holds other things, fails or shows what is a class', async ({ page }) => {
    const errors = collectPageErrors(page);
    await openDesktopMode(page, { stored: makeClass(1, { className: 'Açık' }) });
    await page.waitForFunction(() => window.mirvoPageReady === true);
    const cases = [
      { answer: 5, titles: ['Açık'], note: true },
      { answer: null, titles: ['Açık'], note: true },
      { answer: { id: 'c1' }, titles: ['Açık'], note: true },
      { answer: [null, 5, { id: 1, className: 'Sayı', count: 1 }, { id: 'c2', className: { x: 1 }, count: 1 },
        { id: 'c3', className: 'Üç', count: '2' }, { id: 'c4', className: '<b class="pwn">Dört</b>', count: 4 }],
      titles: ['<b class="pwn">Dört</b>', 'Açık'], note: false },
    ];
    for (const c of cases) {
      const got = await page.evaluate(async (answer) => {
        __fakeHost.handlers.list_classes = () => answer;
        await openClassesPanel();
        const shown = {
          titles: [...document.querySelectorAll('#classesList .classTitle')].map((x) => x.textContent),
          note: !el('classesNote').classList.contains('hidden'),
          injected: document.querySelectorAll('.pwn').length,
        };
        closeClassesPanel();
        return shown;
      }, c.answer);
      expect({ ...got, errors }, JSON.stringify(c.answer)).toEqual({ titles: c.titles, note: c.note, injected: 0, errors: [] });
    }
  });
});
