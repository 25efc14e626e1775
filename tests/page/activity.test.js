// Activity screen: the waiting area's fit, the balloon cards, the flight loop and the layers.
'use strict';

const { test, expect } = require('@playwright/test');
const { openBrowserMode } = require('./support/page');
const {
  BALLOON_NAMES, SAFE_PHOTO_RE, PNG_DOT,
  installControls, makeClass, noTransitions, stepModel, parseFlightTransform, definePageHelpers,
} = require('./support/activity');

// Opens the page in browser mode with a stored class, the frame loop and the 3000 ms timers under
// the test's control, and starts the activity.
async function openActivity(page, { n = 3, cls, viewport } = {}) {
  if (viewport) await page.setViewportSize(viewport);
  await installControls(page);
  await openBrowserMode(page, { stored: cls || makeClass(n) });
  await noTransitions(page);
  await page.click('#startBtn');
  await expect(page.locator('#setup')).toHaveClass(/hidden/);
}

// A page in a context of its own, for table rows that need a fresh start.
async function freshPage(browser, viewport = { width: 1280, height: 800 }) {
  const context = await browser.newContext({ viewport });
  return context.newPage();
}

const close = (a, b, eps = 1e-9) => Math.abs(a - b) <= eps;

test.describe.configure({ mode: 'parallel' });

test.describe('waiting area fit', () => {
  test('card size for a 1205 × 216 content box follows the search for each class size', async ({ page }) => {
    await installControls(page);
    await openBrowserMode(page, { stored: makeClass(0) });
    // The waiting element sized inline so that its content box is 1205 × 216 px at the
    // 1280 px viewport's column gap of 12.8 px.
    const box = await page.evaluate(() => {
      const w = el('waiting');
      w.style.left = '0px';
      w.style.right = 'auto';
      w.style.width = '1229px';
      w.style.height = '240px';
      const cs = getComputedStyle(w);
      return {
        W: w.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight),
        H: w.clientHeight - parseFloat(cs.paddingTop) - parseFloat(cs.paddingBottom),
        gap: cs.columnGap, rowGap: cs.rowGap,
      };
    });
    expect(box).toEqual({ W: 1205, H: 216, gap: '12.8px', rowGap: '6px' });
    const cases = [
      { n: 1, height: 240, want: 104 },
      { n: 10, height: 240, want: 104 },
      { n: 11, height: 240, want: 96 },
      { n: 25, height: 240, want: 50 },
      { n: 25, height: 280, want: 64 },
      { n: 25, height: 320, want: 76 },
      { n: 30, height: 240, want: 50 },
      { n: 30, height: 280, want: 64 },
      { n: 30, height: 320, want: 68 },
      { n: 100, height: 240, want: 44 },
      { n: 100, height: 320, want: 44 },
      { n: 1000, height: 320, want: 44 },
    ];
    for (const c of cases) {
      const got = await page.evaluate(({ n, height }) => {
        const w = el('waiting');
        w.style.height = height + 'px';
        return largestFit(w, n);
      }, c);
      expect(got, `largestFit for ${JSON.stringify(c)}`).toBe(c.want);
    }
  });

  test('card size on other content boxes', async ({ page }) => {
    await installControls(page);
    await openBrowserMode(page, { stored: makeClass(0) });
    // The area's padding is 12 px on each side, the gaps 12.8 px (1vw) and 6 px.
    const cases = [
      { width: 600, height: 400, n: 7, want: 102 },
      { width: 600, height: 400, n: 13, want: 70 },
      { width: 300, height: 500, n: 5, want: 82 },
      { width: 140, height: 900, n: 3, want: 104 },
      { width: 900, height: 180, n: 12, want: 60 },
      { width: 1000, height: 600, n: 40, want: 74 },
      { width: 425, height: 244, n: 9, want: 52 },
    ];
    for (const c of cases) {
      const got = await page.evaluate(({ width, height, n }) => {
        const w = el('waiting');
        w.style.left = '0px';
        w.style.right = 'auto';
        w.style.width = width + 'px';
        w.style.height = height + 'px';
        const cs = getComputedStyle(w);
        return { bw: largestFit(w, n), gap: cs.columnGap, rowGap: cs.rowGap };
      }, c);
      expect(got, `largestFit for ${JSON.stringify(c)}`).toEqual({ bw: c.want, gap: '12.8px', rowGap: '6px' });
    }
  });

  test('an area without a content box gives no size', async ({ page }) => {
    await installControls(page);
    await openBrowserMode(page, { stored: makeClass(0) });
    const cases = [
      { css: 'left:0;right:auto;width:24px;height:240px', want: null },
      { css: 'left:0;right:auto;width:1229px;height:24px', want: null },
      { css: 'left:0;right:auto;width:1229px;height:240px;display:none', want: null },
      { css: 'left:0;right:auto;width:25px;height:300px', want: 104 },
      { css: 'left:0;right:auto;width:25px;height:25px', want: 44 },
    ];
    for (const c of cases) {
      const got = await page.evaluate((css) => {
        const w = el('waiting');
        w.style.cssText = css;
        return largestFit(w, 1);
      }, c.css);
      expect(got, `largestFit(waiting, 1) with ${c.css}`).toBe(c.want);
    }
  });

  test('the area grows to 35 % and 40 % only while cards would be narrower than 72 px', async ({ page }) => {
    await installControls(page);
    await openBrowserMode(page, { stored: makeClass(0) });
    const cases = [
      { n: 1, height: '30%', bw: '104px' },
      { n: 10, height: '30%', bw: '104px' },
      { n: 11, height: '30%', bw: '96px' },
      { n: 25, height: '40%', bw: '76px' },
      { n: 30, height: '40%', bw: '68px' },
      { n: 100, height: '40%', bw: '44px' },
      { n: 3, height: '30%', bw: '104px' },
    ];
    for (const c of cases) {
      const got = await page.evaluate((n) => {
        const w = el('waiting');
        state.students = Array.from({ length: n }, (_, i) => ({ id: 'f' + i, name: 'N' + i, photo: '', balloon: 'balon1' }));
        fitWaiting();
        return { height: w.style.height, bw: w.style.getPropertyValue('--bw').trim() };
      }, c.n);
      expect(got, `fitWaiting with ${c.n} students at 1280 × 800`).toEqual({ height: c.height, bw: c.bw });
    }
  });

  test('starting the activity fits the whole class', async ({ browser }) => {
    const cases = [
      { n: 1, height: '30%', bw: 104 },
      { n: 25, height: '40%', bw: 76 },
      { n: 30, height: '40%', bw: 68 },
    ];
    for (const c of cases) {
      const page = await freshPage(browser);
      await openActivity(page, { n: c.n });
      const got = await page.evaluate(() => {
        const w = el('waiting');
        const cards = [...w.querySelectorAll('.balloon')];
        return {
          height: w.style.height,
          cards: cards.length,
          widths: [...new Set(cards.map((x) => x.getBoundingClientRect().width))],
          areaHeight: w.getBoundingClientRect().height,
        };
      });
      expect(got, `start with ${c.n} students`).toEqual({
        height: c.height, cards: c.n, widths: [c.bw], areaHeight: 800 * parseInt(c.height, 10) / 100,
      });
      await page.context().close();
    }
  });

  test('an empty class leaves the height and card size as they were', async ({ page }) => {
    await installControls(page);
    await openBrowserMode(page, { stored: makeClass(25) });
    const got = await page.evaluate(() => {
      start();
      const w = el('waiting');
      const before = { height: w.style.height, bw: w.style.getPropertyValue('--bw') };
      state.students = [];
      fitWaiting();
      renderWaiting();
      window.dispatchEvent(new Event('resize'));
      return { before, after: { height: w.style.height, bw: w.style.getPropertyValue('--bw') }, cards: w.children.length };
    });
    expect(got.before).toEqual({ height: '40%', bw: '76px' });
    expect(got.after).toEqual(got.before);
    expect(got.cards).toBe(0);
  });

  test('the narrow layout fits with no column gap', async ({ page }) => {
    const cases = [
      { viewport: { width: 750, height: 600 }, n: 9, gap: '0px', height: '30%', bw: '76px' },
      { viewport: { width: 750, height: 600 }, n: 10, gap: '0px', height: '40%', bw: '68px' },
      { viewport: { width: 500, height: 600 }, n: 4, gap: '0px', height: '30%', bw: '84px' },
      { viewport: { width: 751, height: 600 }, n: 9, gap: '7.51px', height: '40%', bw: '70px' },
      { viewport: { width: 751, height: 600 }, n: 10, gap: '7.51px', height: '40%', bw: '62px' },
    ];
    for (const c of cases) {
      await page.setViewportSize(c.viewport);
      if (page.url() === 'about:blank') {
        await installControls(page);
        await openBrowserMode(page, { stored: makeClass(0) });
      }
      const got = await page.evaluate((n) => {
        const w = el('waiting');
        state.students = Array.from({ length: n }, (_, i) => ({ id: 'f' + i, name: 'N' + i, photo: '', balloon: 'balon1' }));
        fitWaiting();
        const cs = getComputedStyle(w);
        return { gap: cs.columnGap, height: w.style.height, bw: w.style.getPropertyValue('--bw').trim() };
      }, c.n);
      expect(got, `fit at ${JSON.stringify(c)}`).toEqual({ gap: c.gap, height: c.height, bw: c.bw });
    }
  });

  test('resizing the window fits the cards again and can bring the area back to 30 %', async ({ page }) => {
    await openActivity(page, { n: 25 });
    const before = await page.evaluate(() => [el('waiting').style.height, el('waiting').style.getPropertyValue('--bw')]);
    expect(before).toEqual(['40%', '76px']);
    await page.setViewportSize({ width: 1920, height: 1080 });
    await expect.poll(() => page.evaluate(() => el('waiting').style.height)).toBe('30%');
    // 1819 × 300 px of content at 30 %, gaps 19.2 px and 6 px.
    expect(await page.evaluate(() => el('waiting').style.getPropertyValue('--bw'))).toBe('78px');
  });
});

test.describe('balloon cards', () => {
  test('each card shows the photo or a child emoji chosen by list position', async ({ page }) => {
    const cls = makeClass(6, {
      photos: {
        0: PNG_DOT,
        2: 'https://example.org/a.png',
        3: 'data:text/html;base64,PHNjcmlwdD4=',
        4: 'DATA:IMAGE/PNG;BASE64,AAAA',
        5: PNG_DOT + '\n',
      },
    });
    await openActivity(page, { cls });
    const cards = await page.evaluate(() => [...document.querySelectorAll('#waiting .balloon')].map((c) => {
      const avatar = c.querySelector('.basketSpot .avatar');
      const img = c.querySelector('.balloonImgWrap > img.balloonImg');
      return {
        id: c.dataset.id,
        tag: avatar.tagName,
        src: avatar.tagName === 'IMG' ? avatar.getAttribute('src') : null,
        alt: avatar.tagName === 'IMG' ? avatar.getAttribute('alt') : null,
        text: avatar.tagName === 'IMG' ? null : avatar.textContent,
        balloon: img.getAttribute('src'),
        balloonAlt: img.getAttribute('alt'),
        name: c.querySelector(':scope > .name').textContent,
      };
    }));
    const want = [
      { photo: PNG_DOT }, { emoji: '👦' }, { emoji: '👧' }, { emoji: '👦' },
      { photo: 'DATA:IMAGE/PNG;BASE64,AAAA' }, { emoji: '👦' },
    ];
    expect(cards.length).toBe(6);
    cards.forEach((c, i) => {
      const s = cls.students[i];
      const w = want[i];
      const expected = {
        id: s.id,
        tag: w.photo ? 'IMG' : 'DIV',
        src: w.photo || null,
        alt: w.photo ? '' : null,
        text: w.photo ? null : w.emoji,
        balloon: 'assets/' + s.balloon + '.webp',
        balloonAlt: '',
        name: s.name,
      };
      expect(c, `card ${i} for photo ${JSON.stringify(s.photo)}`).toEqual(expected);
    });
  });

  test('a card keeps its emoji while other balloons fly', async ({ page }) => {
    await openActivity(page, { n: 4 });
    await definePageHelpers(page);
    const got = await page.evaluate(() => {
      __t.tap('st1');
      __t.tap('st3');
      return [...document.querySelectorAll('#waiting .balloon')].map((c) => [c.dataset.id, c.querySelector('.avatar').textContent]);
    });
    expect(got).toEqual([['st2', '👦'], ['st4', '👦']]);
    const flying = await page.evaluate(() => ['st1', 'st3'].map((id) => __t.flyingEl(id).querySelector('.avatar').textContent));
    expect(flying).toEqual(['👧', '👧']);
  });

  test('names that look like markup are shown as text on cards and flying balloons', async ({ page }) => {
    const names = [
      '<b class="pwn">Ali</b>',
      '<img src=x onerror="window.__pwned=1">',
      'Ayşe & "Can" \'Deniz\' <3',
      '&amp; &lt;',
      '<script>window.__pwned=2</script>',
    ];
    const cls = { className: '1-H', students: names.map((name, i) => ({ id: 'n' + i, name, photo: '', balloon: 'balon2' })) };
    await openActivity(page, { cls });
    await definePageHelpers(page);
    await page.evaluate(() => __t.tap('n0'));
    const got = await page.evaluate(() => ({
      waiting: [...document.querySelectorAll('#waiting .balloon > .name')].map((x) => x.textContent),
      flying: [...document.querySelectorAll('#sky > .flying .name')].map((x) => x.textContent),
      injected: document.querySelectorAll('#sky .pwn, #sky script, #sky img:not(.balloonImg):not(.avatar)').length,
      pwned: window.__pwned === undefined ? null : window.__pwned,
    }));
    expect(got).toEqual({ waiting: names.slice(1), flying: [names[0]], injected: 0, pwned: null });
  });

  test('a long name is cut with an ellipsis within its tag', async ({ browser }) => {
    const long = 'Muhammed Mustafa Abdurrahmanoğlu Karaosmanoğulları Yıldırımbeyazıt';
    const cases = [
      { n: 1, viewport: { width: 1280, height: 800 } },
      { n: 30, viewport: { width: 1280, height: 800 } },
      { n: 12, viewport: { width: 700, height: 600 } },
    ];
    for (const c of cases) {
      const cls = makeClass(c.n);
      cls.students[0].name = long;
      const page = await freshPage(browser, c.viewport);
      await openActivity(page, { cls });
      const got = await page.evaluate(() => {
        const card = document.querySelector('#waiting .balloon');
        const tag = card.querySelector('.name');
        const cs = getComputedStyle(tag);
        const bw = parseFloat(getComputedStyle(el('waiting')).getPropertyValue('--bw'));
        return {
          overflow: cs.overflowX, textOverflow: cs.textOverflow, whiteSpace: cs.whiteSpace,
          cut: tag.scrollWidth > tag.clientWidth,
          width: tag.offsetWidth, max: bw + innerWidth / 100 - 2,
          centred: Math.abs((tag.offsetLeft + tag.offsetWidth / 2) - card.offsetWidth / 2) <= 1,
        };
      });
      expect({ ...got, fits: got.width <= got.max + 0.5 }, `long name with ${JSON.stringify(c)}`).toMatchObject({
        overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', cut: true, fits: true, centred: true,
      });
      await page.context().close();
    }
  });

  test('cards are drawn at .85 in the narrow layout and at .97 while pressed', async ({ browser }) => {
    const cases = [
      { width: 750, rest: 'matrix(0.85, 0, 0, 0.85, 0, 0)' },
      { width: 600, rest: 'matrix(0.85, 0, 0, 0.85, 0, 0)' },
      { width: 751, rest: 'none' },
      { width: 1280, rest: 'none' },
    ];
    for (const c of cases) {
      const page = await freshPage(browser, { width: c.width, height: 700 });
      await openActivity(page, { n: 2 });
      const rest = await page.evaluate(() => {
        const card = document.querySelector('#waiting .balloon');
        return {
          transform: getComputedStyle(card).transform,
          layoutWidth: card.offsetWidth,
          bw: parseFloat(el('waiting').style.getPropertyValue('--bw')),
        };
      });
      expect(rest.transform, `card at rest, viewport ${c.width}`).toBe(c.rest);
      expect(rest.layoutWidth, `layout box keeps the card size, viewport ${c.width}`).toBe(rest.bw);
      const box = await page.locator('#waiting .balloon').first().boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      const pressed = await page.evaluate(() => getComputedStyle(document.querySelector('#waiting .balloon')).transform);
      await page.mouse.move(2, 2);
      await page.mouse.up();
      expect(pressed, `pressed card, viewport ${c.width}`).toBe('matrix(0.97, 0, 0, 0.97, 0, 0)');
      await page.context().close();
    }
  });

  test('card measures follow the card size', async ({ page }) => {
    await openActivity(page, { n: 2 });
    const cases = [
      { bw: 104, box: [104, 156], basket: 31.2, font: 13, pad: 5.78 },
      { bw: 72, box: [72, 108], basket: 21.6, font: 11.77, pad: 4 },
      { bw: 44, box: [44, 66], basket: 13.2, font: 10.69, pad: 2.44 },
    ];
    for (const c of cases) {
      const got = await page.evaluate((bw) => {
        el('waiting').style.setProperty('--bw', bw + 'px');
        const card = document.querySelector('#waiting .balloon');
        const wrap = card.querySelector('.balloonImgWrap').getBoundingClientRect();
        const spot = card.querySelector('.basketSpot').getBoundingClientRect();
        const avatar = getComputedStyle(card.querySelector('.avatar'));
        const tag = getComputedStyle(card.querySelector('.name'));
        const cs = getComputedStyle(card);
        return {
          card: [card.getBoundingClientRect().width, cs.position, cs.display, cs.flexDirection, cs.alignItems, cs.userSelect, cs.touchAction],
          box: [wrap.width, wrap.height],
          basket: [spot.width, spot.height, spot.left + spot.width / 2 - wrap.left, spot.top + spot.height / 2 - wrap.top],
          avatar: [avatar.borderTopWidth, avatar.borderTopColor, avatar.backgroundColor, avatar.borderTopLeftRadius],
          tag: [parseFloat(tag.fontSize), parseFloat(tag.paddingLeft), tag.paddingTop, tag.marginTop, tag.fontWeight, tag.backgroundColor, tag.borderTopWidth, tag.borderTopColor, tag.borderTopLeftRadius],
          maxWidth: parseFloat(tag.maxWidth),
        };
      }, c.bw);
      const near = (a, b) => Math.abs(a - b) < 0.02;
      const label = `card at --bw ${c.bw}px: ${JSON.stringify(got)}`;
      expect(got.card, label).toEqual([c.bw, 'relative', 'flex', 'column', 'center', 'none', 'none']);
      expect(got.box.every((v, k) => near(v, c.box[k])), label).toBe(true);
      expect(near(got.basket[0], c.basket) && near(got.basket[1], c.basket), label).toBe(true);
      expect(near(got.basket[2], c.box[0] / 2) && near(got.basket[3], c.box[1] * 0.76), label).toBe(true);
      expect(got.avatar, label).toEqual(['2px', 'rgb(255, 255, 255)', 'rgb(255, 255, 255)', '50%']);
      expect(near(got.tag[0], c.font) && Math.abs(got.tag[1] - c.pad) < 0.01, label).toBe(true);
      expect(got.tag.slice(2), label).toEqual(['3px', '4px', '700', 'rgb(255, 245, 220)', '2px', 'rgb(141, 91, 37)', '8px']);
      expect(near(got.maxWidth, c.bw + 12.8 - 2), label).toBe(true);
    }
  });

  test('the waiting strip and a flying balloon are laid out as drawn', async ({ page }) => {
    await openActivity(page, { n: 2 });
    await definePageHelpers(page);
    const got = await page.evaluate(() => {
      const w = getComputedStyle(el('waiting'));
      __t.tap('st1');
      __t.motion('st1').phase = 0;
      __t.place('st1', 200, 100);
      const f = __t.flyingEl('st1');
      const fs = getComputedStyle(f);
      const wrap = f.querySelector('.balloonImgWrap').getBoundingClientRect();
      const tag = f.querySelector('.name');
      const tr = tag.getBoundingClientRect();
      return {
        waiting: [w.position, Math.round(parseFloat(w.left) * 10) / 10, Math.round(parseFloat(w.right) * 10) / 10, w.bottom, w.display, w.flexWrap, w.alignItems, w.alignContent, w.justifyContent, w.rowGap, w.paddingTop, w.paddingLeft, w.paddingRight, w.paddingBottom, w.zIndex],
        flying: [fs.position, fs.width, fs.zIndex, fs.getPropertyValue('--bw').trim()],
        wrap: [wrap.width, wrap.height],
        tag: [getComputedStyle(tag).position, Math.round((tr.left + tr.width / 2) - (wrap.left + wrap.width / 2)), Math.round(tr.top - wrap.bottom), parseFloat(getComputedStyle(tag).fontSize)],
      };
    });
    expect(got).toEqual({
      waiting: ['absolute', 25.6, 25.6, '16px', 'flex', 'wrap', 'flex-end', 'flex-end', 'center', '6px', '8px', '12px', '12px', '16px', '20'],
      flying: ['absolute', '104px', '18', '104px'],
      wrap: [104, 156],
      tag: ['absolute', 0, 4, 13],
    });
  });

  test('a tap on a card launches that balloon', async ({ page }) => {
    await openActivity(page, { n: 3 });
    await definePageHelpers(page);
    await page.locator('#waiting .balloon').nth(1).click();
    const got = await page.evaluate(() => ({ flying: __t.flyingIds(), waiting: __t.waitingIds(), el: !!__t.flyingEl('st2') }));
    expect(got).toEqual({ flying: ['st2'], waiting: ['st1', 'st3'], el: true });
  });

  test('a tap on a card launches it with its own place in the roster, also when two students share an id', async ({ page }) => {
    // A class file may hold two students with one id; the second card's balloon must still
    // carry the avatar of its own place (the girl and boy avatars alternate by position).
    const cls = makeClass(4);
    cls.students[1].id = 'twin';
    cls.students[2].id = 'twin';
    await openActivity(page, { cls });
    await definePageHelpers(page);
    const cases = [
      { card: 0, id: 'st1', avatar: '👧' },
      { card: 1, id: 'twin', avatar: '👦' },
      { card: 2, id: 'twin', avatar: '👧' },
      { card: 3, id: 'st4', avatar: '👦' },
    ];
    for (const c of cases) {
      const card = page.locator('#waiting .balloon').nth(c.card);
      const before = await card.locator('.avatar').textContent();
      await card.click();
      const got = await page.evaluate((id) => {
        const fly = __t.flyingEl(id);
        const avatar = fly && fly.querySelector('.avatar');
        const out = { flying: __t.flyingIds(), avatar: avatar ? avatar.textContent : null };
        returnBalloon(id);
        return out;
      }, c.id);
      expect(before, `card ${c.card} as drawn`).toBe(c.avatar);
      expect(got, `card ${c.card} launched`).toEqual({ flying: [c.id], avatar: c.avatar });
    }
  });
});

test.describe('balloon flight', () => {
  test('launch sets position, velocity, phase and bounds from the random source', async ({ page }) => {
    await openActivity(page, { n: 3 });
    await definePageHelpers(page);
    const cases = [0.75, 0.25, 0.5, 0, 0.999];
    for (const r of cases) {
      const got = await page.evaluate((random) => {
        const card = __t.card('st2');
        const off = __t.offset(card);
        __ctl.random = random;
        __t.tap('st2');
        __ctl.random = null;
        const f = __t.flyingEl('st2');
        const out = {
          off, rec: __t.record('st2'),
          left: f.style.left, top: f.style.top,
          lastChild: document.getElementById('sky').lastElementChild === f,
          cls: f.className, cardGone: !document.getElementById('waiting').contains(card),
          flying: __t.flyingIds(), motion: __t.motionIds(),
          elOk: __t.motion('st2').el === f,
          name: f.querySelector('.name').textContent,
        };
        returnBalloon('st2');
        return out;
      }, r);
      const sign = r > 0.5 ? 1 : -1;
      const label = `launch with Math.random() = ${r}`;
      expect(close(got.rec.vx, sign * (0.06 + r * 0.06)), `${label}: vx ${got.rec.vx}`).toBe(true);
      expect(close(got.rec.vy, -0.16 - r * 0.06), `${label}: vy ${got.rec.vy}`).toBe(true);
      expect(close(got.rec.phase, r * 10), `${label}: phase ${got.rec.phase}`).toBe(true);
      expect([got.rec.maxX, got.rec.maxY], label).toEqual([1164, 480]);
      expect(Math.abs(got.rec.x - got.off.left) < 0.01 && Math.abs(got.rec.y - got.off.top) < 0.01,
        `${label}: x,y ${got.rec.x},${got.rec.y} vs card ${got.off.left},${got.off.top}`).toBe(true);
      expect(Math.abs(parseFloat(got.left) - got.off.left) < 0.01 && Math.abs(parseFloat(got.top) - got.off.top) < 0.01,
        `${label}: inline left/top ${got.left},${got.top}`).toBe(true);
      expect({ lastChild: got.lastChild, cls: got.cls, cardGone: got.cardGone, flying: got.flying, motion: got.motion, elOk: got.elOk, name: got.name }, label)
        .toEqual({ lastChild: true, cls: 'flying', cardGone: true, flying: ['st2'], motion: ['st2'], elOk: true, name: 'Öğrenci 2' });
    }
  });

  test('the box of a flight follows the sky size at launch', async ({ browser }) => {
    let page;
    const cases = [
      { viewport: { width: 1280, height: 800 }, maxX: 1164, maxY: 480 },
      { viewport: { width: 1920, height: 1080 }, maxX: 1804, maxY: 648 },
      { viewport: { width: 800, height: 560 }, maxX: 684, maxY: 336 },
      { viewport: { width: 120, height: 60 }, maxX: 10, maxY: 40 },
    ];
    for (const c of cases) {
      if (page) await page.context().close();
      page = await freshPage(browser, c.viewport);
      await openActivity(page, { n: 1 });
      await definePageHelpers(page);
      const got = await page.evaluate(() => { __t.tap('st1'); const r = __t.record('st1'); return [r.maxX, r.maxY]; });
      expect(got, `sky ${JSON.stringify(c.viewport)}`).toEqual([c.maxX, c.maxY]);
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    const after = await page.evaluate(() => { const r = __t.record('st1'); return [r.maxX, r.maxY]; });
    expect(after, 'box unchanged by a later resize').toEqual([10, 40]);
    await page.context().close();
  });

  test('the first frame pulls a balloon launched from the waiting area up to its lower bound', async ({ page }) => {
    await openActivity(page, { n: 3 });
    await definePageHelpers(page);
    const cases = [{ r: 0.75, dt: 16 }, { r: 0, dt: 16 }, { r: 0.999, dt: 10 }];
    for (const { r, dt } of cases) {
      const got = await page.evaluate((c) => {
        __ctl.random = c.r;
        __t.tap('st1');
        __ctl.random = null;
        const before = __t.record('st1');
        flight.last = 1000;
        tick(1000 + c.dt);
        const f = __t.flyingEl('st1');
        const out = { before, after: __t.record('st1'), transform: f.style.transform, left: f.style.left, top: f.style.top };
        returnBalloon('st1');
        return out;
      }, { r, dt });
      const label = `first frame, r = ${r}, dt = ${dt}, launched at y = ${got.before.y}`;
      expect(got.before.y > 480, `${label}: card lies below maxY`).toBe(true);
      const want = stepModel(got.before, dt);
      expect(got.after.y, label).toBe(480);
      expect(close(got.after.vy, -Math.abs(got.before.vy) * 0.45 - 0.015), `${label}: vy ${got.after.vy}`).toBe(true);
      expect(got.after.vy >= -0.114 && got.after.vy <= -0.087, `${label}: vy ${got.after.vy} within the slower climb`).toBe(true);
      expect(close(got.after.x, want.x) && close(got.after.phase, want.phase) && close(got.after.vx, want.vx), `${label}: ${JSON.stringify(got.after)} vs ${JSON.stringify(want)}`).toBe(true);
      const tr = parseFlightTransform(got.transform);
      expect(tr, `${label}: transform ${got.transform}`).not.toBeNull();
      expect(Math.abs(tr.x - want.x) < 1e-3 && Math.abs(tr.y - 480) < 1e-3 && Math.abs(tr.deg - Math.sin(want.phase) * 1.2) < 1e-3,
        `${label}: transform ${got.transform}`).toBe(true);
      expect([got.left, got.top], label).toEqual(['0px', '0px']);
    }
  });

  test('a card at the right end beyond the box is pulled in on the first frame and then moves left', async ({ page }) => {
    await openActivity(page, { n: 30, viewport: { width: 800, height: 560 } });
    await definePageHelpers(page);
    const cases = [0.9, 0.1];
    for (const r of cases) {
      const got = await page.evaluate((random) => {
        const cards = [...document.querySelectorAll('#waiting .balloon')];
        const rightmost = cards.reduce((a, b) => (b.getBoundingClientRect().left > a.getBoundingClientRect().left ? b : a));
        const id = rightmost.dataset.id;
        __ctl.random = random;
        rightmost.click();
        __ctl.random = null;
        const before = __t.record(id);
        flight.last = 0;
        tick(16);
        const first = __t.record(id);
        tick(32);
        const second = __t.record(id);
        returnBalloon(id);
        return { before, first, second };
      }, r);
      const label = `rightmost card, Math.random() = ${r}: ${JSON.stringify(got)}`;
      expect(got.before.x > got.before.maxX, label).toBe(true);
      expect(got.first.x, label).toBe(got.first.maxX);
      expect(got.first.vx < 0 && Math.abs(got.first.vx) === Math.abs(got.before.vx), label).toBe(true);
      expect(got.second.x < got.first.x, label).toBe(true);
    }
  });

  test('each frame moves, sways and bounces a balloon inside its box', async ({ page }) => {
    await openActivity(page, { n: 2 });
    await definePageHelpers(page);
    await page.evaluate(() => __t.tap('st1'));
    // Records are set by hand; maxX 1164 and maxY 480 come from the launch.
    const cases = [
      { name: 'free move', set: { x: 300, y: 200, vx: 0.1, vy: -0.05, phase: 1 }, t0: 1000, t: 1016, dt: 16 },
      { name: 'a long gap is cut to 32 ms', set: { x: 300, y: 200, vx: 0.1, vy: -0.05, phase: 1 }, t0: 1000, t: 1500, dt: 32 },
      { name: 'exactly 32 ms', set: { x: 300, y: 200, vx: -0.1, vy: 0.05, phase: 4 }, t0: 1000, t: 1032, dt: 32 },
      { name: 'frames stopped for a minute', set: { x: 300, y: 200, vx: 0.1, vy: 0.02, phase: 2 }, t0: 1000, t: 61000, dt: 32 },
      { name: 'a zero step', set: { x: 300, y: 200, vx: 0.1, vy: 0.02, phase: 2 }, t0: 1000, t: 1000, dt: 0 },
      { name: 'a step back in time has no lower bound', set: { x: 300, y: 200, vx: 0.1, vy: 0.02, phase: 2 }, t0: 1000, t: 990, dt: -10 },
      { name: 'left bound', set: { x: 5.5, y: 200, vx: -0.1, vy: 0.01, phase: 0 }, t0: 0, t: 16, dt: 16, check: { x: 5, vx: 0.1 } },
      { name: 'right bound', set: { x: 1163.5, y: 200, vx: 0.08, vy: 0.01, phase: 0 }, t0: 0, t: 16, dt: 16, check: { x: 1164, vx: -0.08 } },
      { name: 'upper bound', set: { x: 300, y: 29, vx: 0.1, vy: -0.2, phase: 0 }, t0: 0, t: 16, dt: 16, check: { y: 28, vy: 0.2 * 0.45 + 0.015 } },
      { name: 'lower bound', set: { x: 300, y: 479.5, vx: 0.1, vy: 0.05, phase: 0 }, t0: 0, t: 16, dt: 16, check: { y: 480, vy: -0.05 * 0.45 - 0.015 } },
      { name: 'upper left corner', set: { x: 6, y: 28.5, vx: -0.12, vy: -0.18, phase: 3.3 }, t0: 0, t: 20, dt: 20, check: { x: 5, vx: 0.12, y: 28, vy: 0.18 * 0.45 + 0.015 } },
      { name: 'lower right corner', set: { x: 1163, y: 479, vx: 0.12, vy: 0.1, phase: 1.5 }, t0: 0, t: 20, dt: 20, check: { x: 1164, vx: -0.12, y: 480, vy: -0.1 * 0.45 - 0.015 } },
      { name: 'sway alone lifts a still balloon', set: { x: 300, y: 200, vx: 0.06, vy: 0, phase: Math.PI / 2 - 0.016 }, t0: 0, t: 16, dt: 16 },
    ];
    for (const c of cases) {
      const got = await page.evaluate(({ set, t0, t }) => {
        const m = __t.motion('st1');
        Object.assign(m, set);
        const before = __t.record('st1');
        flight.last = t0;
        tick(t);
        return { before, after: __t.record('st1'), last: flight.last, transform: m.el.style.transform, left: m.el.style.left, top: m.el.style.top };
      }, c);
      const want = stepModel(got.before, c.dt);
      const label = `${c.name}: ${JSON.stringify(c.set)}, frame ${c.t0} → ${c.t}`;
      for (const k of ['x', 'y', 'vx', 'vy', 'phase']) {
        expect(close(got.after[k], want[k]), `${label}: ${k} = ${got.after[k]}, expected ${want[k]}`).toBe(true);
      }
      for (const [k, v] of Object.entries(c.check || {})) {
        expect(close(got.after[k], v), `${label}: ${k} = ${got.after[k]}, expected ${v}`).toBe(true);
      }
      expect(got.last, `${label}: last`).toBe(c.t);
      const tr = parseFlightTransform(got.transform);
      expect(tr && Math.abs(tr.x - want.x) < 1e-3 && Math.abs(tr.y - want.y) < 1e-3 && Math.abs(tr.deg - Math.sin(want.phase) * 1.2) < 1e-3,
        `${label}: transform ${got.transform}`).toBe(true);
      expect([got.left, got.top], label).toEqual(['0px', '0px']);
    }
  });

  test('several balloons move in launch order within one frame', async ({ page }) => {
    await openActivity(page, { n: 3 });
    await definePageHelpers(page);
    const got = await page.evaluate(() => {
      __ctl.random = 0.3;
      __t.tap('st3');
      __ctl.random = 0.8;
      __t.tap('st1');
      __ctl.random = null;
      const before = ['st3', 'st1'].map((id) => __t.record(id));
      flight.last = 0;
      tick(16);
      return {
        before, after: ['st3', 'st1'].map((id) => __t.record(id)),
        order: __t.motionIds(), flying: __t.flyingIds(),
        skyTail: [...document.getElementById('sky').children].slice(-2).map((x) => x.dataset.id),
      };
    });
    expect(got.order).toEqual(['st3', 'st1']);
    expect(got.flying).toEqual(['st3', 'st1']);
    expect(got.skyTail).toEqual(['st3', 'st1']);
    got.before.forEach((b, i) => {
      const want = stepModel(b, 16);
      for (const k of ['x', 'y', 'vx', 'vy', 'phase']) {
        expect(close(got.after[i][k], want[k]), `balloon ${i} ${k}: ${got.after[i][k]} vs ${want[k]}`).toBe(true);
      }
    });
  });

  test('a frame writes only the transform, left and top of each flying balloon', async ({ page }) => {
    await openActivity(page, { n: 4 });
    await definePageHelpers(page);
    const got = await page.evaluate(() => {
      __t.tap('st2');
      __t.tap('st4');
      flight.last = 0;
      tick(16);
      const observer = new MutationObserver(() => {});
      observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
      tick(32);
      tick(48);
      const writes = observer.takeRecords().map((r) => ({
        type: r.type, attribute: r.attributeName, flying: r.target.classList ? r.target.classList.contains('flying') : false,
      }));
      observer.disconnect();
      const flying = [...document.querySelectorAll('#sky > .flying')];
      return {
        writes: [...new Set(writes.map((w) => JSON.stringify(w)))].map((w) => JSON.parse(w)),
        inline: flying.map((f) => [...f.style].sort()),
        moved: flying.map((f) => f.style.transform !== ''),
      };
    });
    expect(got.writes).toEqual([{ type: 'attributes', attribute: 'style', flying: true }]);
    expect(got.inline).toEqual([['left', 'top', 'transform'], ['left', 'top', 'transform']]);
    expect(got.moved).toEqual([true, true]);
  });

  test('the loop asks for the next frame on every call and leaves a quiet page alone', async ({ page }) => {
    await installControls(page);
    await openBrowserMode(page, { stored: makeClass(2) });
    const got = await page.evaluate(() => {
      const first = { count: __ctl.frames.length, isTick: __ctl.frames[0] === tick };
      const html = document.body.innerHTML;
      tick(performance.now());
      tick(performance.now() + 5);
      return { first, count: __ctl.frames.length, isTick: __ctl.frames.slice(1).every((f) => f === tick), same: document.body.innerHTML === html };
    });
    expect(got).toEqual({ first: { count: 1, isTick: true }, count: 3, isTick: true, same: true });
  });

  test('the climb ends 3000 ms after launch with a small drift', async ({ page }) => {
    await openActivity(page, { n: 2 });
    await definePageHelpers(page);
    const cases = [0, 0.25, 0.5, 0.9, 0.999];
    for (const r of cases) {
      const got = await page.evaluate((random) => {
        __ctl.timers.length = 0;
        __t.tap('st1');
        const timers = __ctl.timers.map((x) => x.ms);
        const climbing = __t.record('st1').vy;
        __ctl.random = random;
        __ctl.timers[0].fn();
        __ctl.random = null;
        const vy = __t.record('st1').vy;
        returnBalloon('st1');
        return { timers, climbing, vy };
      }, r);
      const label = `drift with Math.random() = ${r}`;
      expect(got.timers, label).toEqual([3000]);
      expect(got.climbing <= -0.16, `${label}: climbing vy ${got.climbing}`).toBe(true);
      expect(close(got.vy, (r - 0.5) * 0.06), `${label}: vy ${got.vy}`).toBe(true);
    }
  });

  test('a balloon brought back and relaunched within 3 s has its climb ended by the first timer', async ({ page }) => {
    await openActivity(page, { n: 2 });
    await definePageHelpers(page);
    const got = await page.evaluate(() => {
      __ctl.timers.length = 0;
      __ctl.random = 0.75;
      __t.tap('st1');
      returnBalloon('st1');
      const afterReturn = __t.record('st1');
      __ctl.random = 0.25;
      __t.tap('st1');
      const relaunched = __t.record('st1').vy;
      __ctl.random = 0.9;
      __ctl.timers[0].fn();
      const afterFirst = __t.record('st1').vy;
      __ctl.random = 0.1;
      __ctl.timers[1].fn();
      const afterSecond = __t.record('st1').vy;
      __ctl.random = null;
      return { timers: __ctl.timers.length, afterReturn, relaunched, afterFirst, afterSecond };
    });
    expect(got.timers).toBe(2);
    expect(got.afterReturn).toBeNull();
    expect(close(got.relaunched, -0.175), `relaunched vy ${got.relaunched}`).toBe(true);
    expect(close(got.afterFirst, 0.024), `vy after the first launch's timer ${got.afterFirst}`).toBe(true);
    expect(close(got.afterSecond, -0.024), `vy after the second launch's timer ${got.afterSecond}`).toBe(true);
  });

  test('a timer firing after the balloon came back changes nothing', async ({ page }) => {
    await openActivity(page, { n: 2 });
    await definePageHelpers(page);
    const got = await page.evaluate(() => {
      __ctl.timers.length = 0;
      __t.tap('st2');
      returnBalloon('st2');
      __ctl.timers[0].fn();
      return { motion: __t.motionIds(), flying: __t.flyingIds(), waiting: __t.waitingIds(), flyingEls: document.querySelectorAll('.flying').length };
    });
    expect(got).toEqual({ motion: [], flying: [], waiting: ['st1', 'st2'], flyingEls: 0 });
  });

  test('a double-click brings a balloon back to its place; a single click does not', async ({ page }) => {
    await openActivity(page, { n: 4 });
    await definePageHelpers(page);
    await page.evaluate(() => { __t.tap('st2'); __t.tap('st4'); __t.place('st2', 300, 100); __t.place('st4', 700, 120); });
    const flyer = page.locator('#sky > .flying[data-id="st2"]');
    await flyer.click();
    expect(await page.evaluate(() => __t.flyingIds()), 'after a single click').toEqual(['st2', 'st4']);
    await flyer.dblclick();
    const got = await page.evaluate(() => ({
      flying: __t.flyingIds(), motion: __t.motionIds(), waiting: __t.waitingIds(),
      els: [...document.querySelectorAll('#sky > .flying')].map((x) => x.dataset.id),
      bw: el('waiting').style.getPropertyValue('--bw'),
    }));
    expect(got).toEqual({ flying: ['st4'], motion: ['st4'], waiting: ['st1', 'st2', 'st3'], els: ['st4'], bw: '104px' });
  });

  test('launching a balloon that already flies does nothing', async ({ page }) => {
    await openActivity(page, { n: 3 });
    await definePageHelpers(page);
    const got = await page.evaluate(() => {
      __t.tap('st1');
      const rec = __t.motion('st1');
      const other = __t.card('st2');
      launch('st1', 0, other);
      return {
        same: __t.motion('st1') === rec,
        els: document.querySelectorAll('#sky > .flying').length,
        waiting: __t.waitingIds(), flying: __t.flyingIds(),
      };
    });
    expect(got).toEqual({ same: true, els: 1, waiting: ['st2', 'st3'], flying: ['st1'] });
  });

  test('two students sharing an id fly the first of them', async ({ page }) => {
    const cls = {
      className: '1-H',
      students: [
        { id: 'dup', name: 'Birinci', photo: '', balloon: 'balon1' },
        { id: 'x', name: 'Orta', photo: '', balloon: 'balon2' },
        { id: 'dup', name: 'İkinci', photo: '', balloon: 'balon10' },
      ],
    };
    await openActivity(page, { cls });
    await definePageHelpers(page);
    const got = await page.evaluate(() => {
      const cards = [...document.querySelectorAll('#waiting .balloon')];
      cards[2].click();
      const flying = [...document.querySelectorAll('#sky > .flying')].map((f) => f.querySelector('.name').textContent);
      return { flying, ids: __t.flyingIds() };
    });
    expect(got).toEqual({ flying: ['Birinci'], ids: ['dup'] });
  });

  test('the remaining cards keep their size while balloons fly and come back', async ({ page }) => {
    await openActivity(page, { n: 11 });
    await definePageHelpers(page);
    const sizes = async () => page.evaluate(() => ({
      bw: el('waiting').style.getPropertyValue('--bw'),
      height: el('waiting').style.height,
      widths: [...new Set([...document.querySelectorAll('#waiting .balloon')].map((c) => c.getBoundingClientRect().width))],
    }));
    const want = { bw: '96px', height: '30%', widths: [96] };
    expect(await sizes(), 'at start').toEqual(want);
    await page.evaluate(() => { __t.tap('st1'); __t.tap('st5'); });
    expect(await sizes(), 'with two flying').toEqual(want);
    await page.evaluate(() => returnBalloon('st1'));
    expect(await sizes(), 'after one came back').toEqual(want);
  });

  test('the reset button brings balloons back in launch order, and does nothing when none flies', async ({ page }) => {
    await openActivity(page, { n: 4 });
    await definePageHelpers(page);
    await page.evaluate(() => {
      __t.tap('st3'); __t.tap('st1'); __t.tap('st4');
      window.__removed = [];
      new MutationObserver((recs) => {
        for (const r of recs) for (const n of r.removedNodes) if (n.classList && n.classList.contains('flying')) __removed.push(n.dataset.id);
      }).observe(el('sky'), { childList: true });
    });
    await page.click('#resetBtn');
    await expect.poll(() => page.evaluate(() => __removed.length)).toBe(3);
    const got = await page.evaluate(() => ({
      removed: __removed, flying: __t.flyingIds(), motion: __t.motionIds(), waiting: __t.waitingIds(),
      els: document.querySelectorAll('.flying').length,
    }));
    expect(got).toEqual({ removed: ['st3', 'st1', 'st4'], flying: [], motion: [], waiting: ['st1', 'st2', 'st3', 'st4'], els: 0 });

    await page.evaluate(() => {
      window.__mutations = 0;
      new MutationObserver((recs) => { __mutations += recs.length; })
        .observe(el('waiting'), { childList: true, subtree: true, attributes: true });
    });
    await page.click('#resetBtn');
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    expect(await page.evaluate(() => __mutations), 'mutations of the waiting area after reset with nothing flying').toBe(0);
  });
});

test.describe('layers of the sky', () => {
  test('a flying balloon over the waiting strip passes behind the cards, which take the tap', async ({ page }) => {
    await openActivity(page, { n: 3 });
    await definePageHelpers(page);
    const pt = await page.evaluate(() => {
      __t.tap('st1');
      const target = __t.offset(__t.card('st2'));
      __t.place('st1', target.left, target.top - 40);
      const fl = __t.flyingEl('st1').getBoundingClientRect();
      const w = el('waiting').getBoundingClientRect();
      const c = __t.card('st2').getBoundingClientRect();
      return {
        inside: { x: c.left + c.width / 2, y: c.top + 30 },
        above: { x: fl.left + fl.width / 2, y: (fl.top + Math.min(w.top, c.top)) / 2 },
        overlapChecked: fl.bottom > c.top + 30 && fl.left < c.left + c.width / 2 && fl.right > c.left + c.width / 2,
      };
    });
    expect(pt.overlapChecked, 'the balloon overlaps the card').toBe(true);
    const hits = await page.evaluate(({ inside, above }) => {
      const a = document.elementFromPoint(inside.x, inside.y);
      const b = document.elementFromPoint(above.x, above.y);
      return {
        inside: a && a.closest('.balloon') ? a.closest('.balloon').dataset.id : (a && a.closest('.flying') ? 'flying' : a && a.id),
        above: b && b.closest('.flying') ? b.closest('.flying').dataset.id : (b && b.id),
      };
    }, pt);
    expect(hits).toEqual({ inside: 'st2', above: 'st1' });
    await page.mouse.click(pt.inside.x, pt.inside.y);
    expect(await page.evaluate(() => __t.flyingIds()), 'a tap there launches the card').toEqual(['st1', 'st2']);
  });

  // A flying balloon is clipped just outside what it draws, so that its layer is no larger than
  // that. Whatever the window and the name, the tag with its shadow and the group's mark stay
  // inside the clip; a picked balloon's glow is never clipped.
  test('the clip of a flying balloon leaves its name tag, the tag\'s shadow and its group mark whole', async ({ browser }) => {
    const long = 'Muhammed Mustafa Abdurrahmanoğlu Karaosmanoğulları Yıldırımbeyazıt';
    const cases = [
      { name: 'Ali', viewport: { width: 1280, height: 800 } },
      { name: long, viewport: { width: 1280, height: 800 } },
      { name: long, viewport: { width: 1920, height: 1080 } },
      { name: long, viewport: { width: 3840, height: 2160 } },
      { name: 'Çağrı 🌟', viewport: { width: 700, height: 600 } },
    ];
    for (const c of cases) {
      const cls = makeClass(4);
      cls.students[0].name = c.name;
      const page = await freshPage(browser, c.viewport);
      await openActivity(page, { cls });
      await definePageHelpers(page);
      await page.click('#groupBtn');
      await page.click('[data-groups="2"]');
      const got = await page.evaluate(() => {
        __t.tap('st1');
        __t.motion('st1').phase = 0;  // upright, so that boxes on the screen are boxes in the balloon
        __t.place('st1', 200, 100);
        const f = __t.flyingEl('st1');
        const m = /^rect\((-?[\d.]+)px,? (-?[\d.]+)px,? (-?[\d.]+)px,? (-?[\d.]+)px\)$/.exec(getComputedStyle(f).clip);
        const clip = m && { top: +m[1], right: +m[2], bottom: +m[3], left: +m[4] };
        // Boxes relative to the flying element's own box, widened by their box shadows.
        const origin = f.getBoundingClientRect();
        const reach = (node) => {
          const shadow = getComputedStyle(node).boxShadow;
          const [x, y, blur] = shadow === 'none' ? [0, 0, 0] : shadow.match(/-?[\d.]+px/g).map(parseFloat);
          const r = node.getBoundingClientRect();
          return { left: r.left - origin.left + x - blur, top: r.top - origin.top + y - blur,
            right: r.right - origin.left + x + blur, bottom: r.bottom - origin.top + y + blur };
        };
        const inside = (r) => clip !== null && r.left >= clip.left && r.top >= clip.top &&
          r.right <= clip.right && r.bottom <= clip.bottom;
        const tag = reach(f.querySelector('.name'));
        const mark = f.querySelector('.groupMark');
        const wrap = reach(f.querySelector('.balloonImgWrap'));
        f.classList.add('picked');
        const pickedClip = getComputedStyle(f).clip;
        f.classList.remove('picked');
        return { clipped: clip !== null, tag: inside(tag), mark: mark !== null && inside(reach(mark)), picture: inside(wrap), pickedClip };
      });
      expect(got, JSON.stringify(c)).toEqual({ clipped: true, tag: true, mark: true, picture: true, pickedClip: 'auto' });
      await page.context().close();
    }
  });

  test('the toolbar strip lets taps through while its buttons stay on top', async ({ page }) => {
    await openActivity(page, { n: 2 });
    await definePageHelpers(page);
    const probe = (px, py) => page.evaluate(([x, y]) => {
      const e = document.elementFromPoint(x, y);
      if (!e) return null;
      if (e.closest('.flying')) return 'flying:' + e.closest('.flying').dataset.id;
      if (e.closest('button')) return e.closest('button').id;
      return e.id || String(e.getAttribute('class'));
    }, [px, py]);
    const edit = await page.locator('#editBtn').boundingBox();
    const full = await page.locator('#fullBtn').boundingBox();
    // The strip begins right of the left group's last button.
    const left = await page.locator('.toolbar .group').first().boundingBox();
    expect(await probe(640, 40), 'middle of the strip, nothing flying').toBe('sky');
    await page.evaluate((x) => { __t.tap('st1'); __t.place('st1', 588, 28); __t.tap('st2'); __t.place('st2', x, 28); },
      left.x + left.width - 32);
    const cases = [
      { at: [640, 40], want: 'flying:st1' },
      { at: [edit.x + edit.width / 2, edit.y + edit.height / 2], want: 'editBtn' },
      { at: [full.x + full.width / 2, full.y + full.height / 2], want: 'fullBtn' },
      { at: [left.x + left.width + 20, edit.y + edit.height / 2], want: 'flying:st2' },
    ];
    for (const c of cases) expect(await probe(...c.at), `point ${c.at}`).toBe(c.want);
    await page.mouse.dblclick(640, 40);
    expect(await page.evaluate(() => __t.flyingIds()), 'double-click through the strip').toEqual(['st2']);
  });

  test('the setup panel covers the toolbar', async ({ page }) => {
    await installControls(page);
    await openBrowserMode(page, { stored: makeClass(2) });
    const ids = ['editBtn', 'resetBtn', 'fullBtn'];
    for (const id of ids) {
      const hit = await page.evaluate((button) => {
        const r = el(button).getBoundingClientRect();
        const e = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return { inSetup: !!(e && e.closest('#setup')), isButton: e === el(button) };
      }, id);
      expect(hit, `centre of ${id} with the panel shown`).toEqual({ inSetup: true, isButton: false });
    }
  });

  test('a flying balloon is drawn at full size in the narrow layout', async ({ page }) => {
    await openActivity(page, { n: 2, viewport: { width: 700, height: 600 } });
    await definePageHelpers(page);
    const got = await page.evaluate(() => {
      __t.tap('st1');
      const m = __t.motion('st1');
      m.phase = 0;
      __t.place('st1', 100, 100);
      const f = __t.flyingEl('st1');
      const wrap = f.querySelector('.balloonImgWrap').getBoundingClientRect();
      return { width: f.getBoundingClientRect().width, wrap: [wrap.width, wrap.height], transform: getComputedStyle(f).transform };
    });
    expect(got).toEqual({ width: 104, wrap: [104, 156], transform: 'matrix(1, 0, 0, 1, 100, 100)' });
  });
});

test('balloon pictures come from the catalogue', async ({ page }) => {
  await openActivity(page, { n: 16 });
  const srcs = await page.evaluate(() => [...document.querySelectorAll('#waiting .balloonImg')].map((i) => i.getAttribute('src')));
  expect(srcs).toEqual(BALLOON_NAMES.map((b) => 'assets/' + b + '.webp'));
  expect(SAFE_PHOTO_RE.test(PNG_DOT)).toBe(true);
});
