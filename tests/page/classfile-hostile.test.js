// Generated hostile class files: the import either replaces the class with a clean one or
// leaves it untouched, and nothing from the file reaches the page as markup or script.
'use strict';

const fc = require('fast-check');
const { test, expect } = require('@playwright/test');
const { openDesktopMode, collectPageErrors } = require('./support/page');
const { BALLOON_NAMES, SAFE_PHOTO_RE, PNG_DOT, makeClass } = require('./support/activity');

const OK_TEXT = 'Sınıf başarıyla yüklendi.';
const BAD_TEXT = 'Bu dosya geçerli bir Mirvo sınıf dosyası değil.';

const hostileText = fc.constantFrom(
  '<img src=x onerror="window.__pwned=1">',
  '<b class="pwn">x</b>',
  '"><svg class="pwn" onload="window.__pwned=2">',
  "' onmouseover='window.__pwned=3",
  '&lt;script&gt;',
  '</div><div class="pwn">',
  '<script>window.__pwned=4</script>',
  'javascript:window.__pwned=5',
  '&amp;',
);
const photoArb = fc.oneof(
  fc.constantFrom(
    PNG_DOT, 'DATA:IMAGE/PNG;BASE64,AAAA', 'data:image/svg+xml;base64,PHN2Zz4=', 'data:image/png;base64,',
    'data:image/png;base64,AAA\n', 'data:text/html;base64,PHNjcmlwdD4=', 'x" onerror="window.__pwned=6',
    'data:image/png;base64,AA" onerror="window.__pwned=7', 'data:image/png;base64, AA', 'https://example.org/p.png', '',
  ),
  hostileText, fc.integer(), fc.constant(null), fc.boolean(),
);
// Values of any JSON type; object keys are kept short so that none can replace toString.
const valueArb = fc.oneof(
  fc.string(), hostileText, fc.integer(), fc.double({ noNaN: true, noDefaultInfinity: true }), fc.constant(null),
  fc.boolean(), fc.constant(0), fc.constant(''),
  fc.array(fc.integer(), { maxLength: 2 }), fc.dictionary(fc.string({ maxLength: 3 }), fc.integer(), { maxKeys: 2 }),
);
const entryArb = fc.oneof(
  { weight: 4, arbitrary: fc.record({
    id: valueArb,
    name: fc.oneof(fc.string(), hostileText, hostileText, valueArb),
    photo: photoArb,
    balloon: fc.oneof(fc.constantFrom(...BALLOON_NAMES, 'balon21', 'Balon1', '', 'balon1 '), valueArb),
    extra: valueArb,
  }, { requiredKeys: [] }) },
  { weight: 1, arbitrary: valueArb },
);
const fileArb = fc.oneof(
  { weight: 6, arbitrary: fc.record({
    app: fc.constant('Mirvo'), version: fc.constant(1), className: fc.oneof(valueArb, hostileText),
    students: fc.array(entryArb, { maxLength: 6 }),
  }, { requiredKeys: ['students'] }).map((o) => JSON.stringify(o)) },
  { weight: 1, arbitrary: fc.record({ className: valueArb, students: valueArb }, { requiredKeys: [] }).map((o) => JSON.stringify(o)) },
  { weight: 1, arbitrary: fc.jsonValue({ maxDepth: 2 }).map((x) => JSON.stringify(x)) },
  { weight: 1, arbitrary: fc.array(entryArb, { maxLength: 3 }).map((x) => JSON.stringify(x)) },
  { weight: 1, arbitrary: fc.string() },
);

// What the import must make of a file's text: null when refused.
function expectedClass(text) {
  let data;
  try { data = JSON.parse(text); } catch { return null; }
  if (!data || typeof data !== 'object' || Array.isArray(data) || !Array.isArray(data.students)) return null;
  const students = data.students
    .filter((e) => e && typeof e === 'object' && typeof e.name === 'string')
    .map((e) => ({
      id: e.id && String(e.id) ? String(e.id) : null,
      name: e.name,
      photo: typeof e.photo === 'string' && SAFE_PHOTO_RE.test(e.photo) ? e.photo : '',
      balloon: typeof e.balloon === 'string' && BALLOON_NAMES.includes(e.balloon) ? e.balloon : null,
    }));
  return { className: data.className ? String(data.className) : 'Sınıfım', students };
}

test('hostile class files never break the page or inject markup', async ({ page }) => {
  test.setTimeout(240000);
  const errors = collectPageErrors(page);
  await openDesktopMode(page, { stored: makeClass(3) });
  await page.click('#startBtn');
  await page.evaluate(() => {
    window.__importText = (text) => new Promise((resolve) => {
      const n = __fakeHost.alerts.length;
      const deadline = performance.now() + 3000;
      importClassFile(new File([text], 'x.sinif', { type: 'application/json' }));
      (function wait() {
        if (__fakeHost.alerts.length > n) resolve(__fakeHost.alerts[n]);
        else if (performance.now() > deadline) resolve(null);
        else setTimeout(wait, 2);
      }());
    });
    window.__inspect = () => {
      // The waiting area is rendered from the class too, as Start would.
      renderWaiting();
      const names = state.students.map((s) => s.name);
      return {
        className: state.className,
        students: JSON.parse(JSON.stringify(state.students)),
        field: el('className').value,
        rows: [...document.querySelectorAll('#students .student > strong')].map((x) => x.textContent),
        tags: [...document.querySelectorAll('#waiting .balloon > .name')].map((x) => x.textContent),
        avatars: [...document.querySelectorAll('#waiting img.avatar')].map((x) => x.getAttribute('src')),
        foreignImgs: document.querySelectorAll('#students img:not(.balloonBtn > img), #waiting img:not(.balloonImg):not(.avatar)').length,
        injected: document.querySelectorAll('.pwn, #students script, #waiting script, #students svg, #waiting svg').length,
        pwned: window.__pwned === undefined ? null : window.__pwned,
        inputValue: el('importFile').value,
        names,
      };
    };
  });

  await fc.assert(fc.asyncProperty(fileArb, async (text) => {
    const before = await page.evaluate(() => JSON.stringify({ className: state.className, students: state.students }));
    const message = await page.evaluate((t) => __importText(t), text);
    const got = await page.evaluate(() => __inspect());
    const want = expectedClass(text);
    expect(errors, 'errors in the page').toEqual([]);
    expect(got.pwned, 'script from the file ran').toBeNull();
    expect(got.injected, 'elements injected from the file').toBe(0);
    expect(got.foreignImgs, 'images injected from the file').toBe(0);
    expect(got.inputValue, 'file input cleared').toBe('');
    for (const src of got.avatars) expect(src, 'avatar source').toMatch(SAFE_PHOTO_RE);
    if (want === null) {
      expect(message, 'message for a refused file').toBe(BAD_TEXT);
      expect(JSON.stringify({ className: got.className, students: got.students }), 'class after a refused file').toBe(before);
      return;
    }
    expect(message, 'message for an accepted file').toBe(OK_TEXT);
    expect(got.className).toBe(want.className);
    expect(got.students.length).toBe(want.students.length);
    got.students.forEach((s, i) => {
      const w = want.students[i];
      expect(Object.keys(s).sort()).toEqual(['balloon', 'id', 'name', 'photo']);
      if (w.id !== null) expect(s.id).toBe(w.id);
      if (w.id === null) expect(s.id).toMatch(/^s[0-9a-z]+$/);
      expect(s.name).toBe(w.name);
      expect(s.photo).toBe(w.photo);
      expect(BALLOON_NAMES).toContain(s.balloon);
      if (w.balloon) expect(s.balloon).toBe(w.balloon);
    });
    expect(got.rows).toEqual(got.names.map((n, i) => `${i + 1}. ${n}`));
    expect(got.tags).toEqual(got.names);
    expect(got.field).toBe(want.className);
  }), { numRuns: 100, seed: Number(process.env.FC_SEED) || undefined });
});

test('values that cannot be turned into text raise no error and leave the class as it was', async ({ page }) => {
  const errors = collectPageErrors(page);
  await openDesktopMode(page, { stored: makeClass(2, { className: 'Önceki' }) });
  const cases = [
    '{"className":{"toString":1,"valueOf":1},"students":[]}',
    '{"students":[{"name":"A","id":{"toString":1,"valueOf":1}}]}',
  ];
  for (const text of cases) {
    errors.length = 0;
    const before = await page.evaluate(() => JSON.stringify({ className: state.className, students: state.students }));
    await page.setInputFiles('#importFile', { name: 'x.sinif', mimeType: 'application/json', buffer: Buffer.from(text) });
    // The read completes on the page's event loop; wait until the input has been cleared.
    await expect.poll(() => page.evaluate(() => el('importFile').value), { message: text }).toBe('');
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    const after = await page.evaluate(() => JSON.stringify({ className: state.className, students: state.students }));
    expect({ errors, same: after === before }, `import of ${text}`).toEqual({ errors: [], same: true });
  }
});
