// Toolbar, full screen (window through the host, or the document in a browser), the Escape key,
// the context menu and the order in which the page starts.
'use strict';

const { test, expect } = require('@playwright/test');
const { openBrowserMode, openDesktopMode, collectPageErrors } = require('./support/page');
const { FS_ENTER_PATH, FS_EXIT_PATH, installControls, makeClass } = require('./support/activity');

test.describe.configure({ mode: 'parallel' });

// Which icon the full-screen button shows: 'enter', 'exit' or what its path is.
async function icon(page) {
  return page.evaluate(([enter, exit]) => {
    const paths = el('fullBtn').querySelectorAll('svg path');
    if (paths.length !== 1) return `${paths.length} paths: ${el('fullBtn').innerHTML}`;
    const d = paths[0].getAttribute('d');
    return d === enter ? 'enter' : d === exit ? 'exit' : d;
  }, [FS_ENTER_PATH, FS_EXIT_PATH]);
}

// Host window calls made since the last call of this function.
async function hostWindowCalls(page) {
  return page.evaluate(() => {
    const ev = __fakeHost.events;
    const from = window.__seen || 0;
    window.__seen = ev.length;
    return ev.slice(from).filter((e) => e === 'isFullscreen' || e.startsWith('setFullscreen'));
  });
}

// Lets pending promise answers run.
const settle = (page) => page.evaluate(() => new Promise((r) => setTimeout(r, 30)));

async function openDesktopActivity(page, opts = {}) {
  await installControls(page);
  await openDesktopMode(page, { stored: makeClass(3), ...opts });
  await page.click('#startBtn');
  await hostWindowCalls(page);
}

test.describe('toolbar', () => {
  test('buttons, tooltips and contents', async ({ page }) => {
    await openBrowserMode(page, { stored: makeClass(1) });
    const got = await page.evaluate(() => {
      const bar = el('sky').firstElementChild;
      const groups = [...bar.children];
      return {
        barClass: bar.className,
        groups: groups.map((g) => [g.className, [...g.children].map((b) => b.id)]),
        buttons: ['editBtn', 'resetBtn', 'fullBtn'].map((id) => ({
          id, tag: el(id).tagName, cls: el(id).className, title: el(id).title,
          text: id === 'fullBtn' ? null : el(id).textContent,
        })),
      };
    });
    expect(got).toEqual({
      barClass: 'toolbar',
      groups: [['group', ['editBtn', 'pickBtn', 'timerBtn', 'groupBtn']], ['group', ['resetBtn', 'fullBtn']]],
      buttons: [
        { id: 'editBtn', tag: 'BUTTON', cls: 'round', title: 'Sınıfı düzenle', text: '\u2699\ufe0f' },
        { id: 'resetBtn', tag: 'BUTTON', cls: 'round', title: 'Tüm balonları geri getir', text: '\u21a9\ufe0f' },
        { id: 'fullBtn', tag: 'BUTTON', cls: 'round', title: 'Tam ekran', text: null },
      ],
    });
    expect(await icon(page)).toBe('enter');
  });

  test('the two full-screen icons are exactly the enter and leave pictures', async ({ page }) => {
    await openBrowserMode(page, { stored: makeClass(1) });
    for (const [name, d] of [['FS_ENTER', FS_ENTER_PATH], ['FS_EXIT', FS_EXIT_PATH]]) {
      const got = await page.evaluate((global) => {
        const t = document.createElement('template');
        t.innerHTML = window.eval(global);
        const nodes = [...t.content.childNodes].filter((n) => n.nodeType === 1 || n.textContent.trim());
        const svg = nodes[0];
        const attrs = {};
        for (const a of ['viewBox', 'width', 'height', 'fill', 'stroke', 'stroke-width', 'stroke-linecap', 'stroke-linejoin', 'aria-hidden']) attrs[a] = svg.getAttribute(a);
        const paths = [...svg.querySelectorAll('path')].map((p) => p.getAttribute('d'));
        return { count: nodes.length, tag: svg.localName, ns: svg.namespaceURI, attrs, display: svg.style.display, va: svg.style.verticalAlign, paths, children: svg.children.length };
      }, name);
      expect(got, name).toEqual({
        count: 1, tag: 'svg', ns: 'http://www.w3.org/2000/svg',
        attrs: {
          viewBox: '0 0 24 24', width: '1em', height: '1em', fill: 'none', stroke: 'currentColor', 'stroke-width': '2.6',
          'stroke-linecap': 'round', 'stroke-linejoin': 'round', 'aria-hidden': 'true',
        },
        display: 'inline-block', va: '-0.14em', paths: [d], children: 1,
      });
    }
  });

  test('round buttons float above the sky while the strip between them lets taps through', async ({ page }) => {
    await openBrowserMode(page, { stored: makeClass(1) });
    const got = await page.evaluate(() => {
      const bar = getComputedStyle(document.querySelector('.toolbar'));
      const group = getComputedStyle(document.querySelector('.toolbar .group'));
      const b = getComputedStyle(el('fullBtn'));
      const svg = el('fullBtn').querySelector('svg').getBoundingClientRect();
      const r = document.querySelector('.toolbar').getBoundingClientRect();
      return {
        bar: [bar.position, bar.top, bar.left, bar.right, bar.display, bar.justifyContent, bar.zIndex, bar.pointerEvents],
        group: [group.display, group.columnGap, group.pointerEvents],
        button: [b.width, b.height, b.borderTopWidth, b.borderRadius, b.backgroundColor, b.color, b.fontSize],
        svg: [svg.width, svg.height],
        strip: [r.left, r.top, r.width],
      };
    });
    expect(got).toEqual({
      bar: ['absolute', '14px', '14px', '14px', 'flex', 'space-between', '50', 'none'],
      group: ['flex', '10px', 'auto'],
      button: ['52px', '52px', '0px', '16px', 'rgba(255, 255, 255, 0.867)', 'rgb(22, 67, 115)', '24px'],
      svg: [24, 24],
      strip: [14, 14, 1280 - 28],
    });
  });

  test('the edit button brings balloons back and shows the panel with the class as started', async ({ page }) => {
    await installControls(page);
    await openBrowserMode(page, { stored: makeClass(3) });
    await page.fill('#className', '  5-D  ');
    await page.click('#startBtn');
    await page.evaluate(() => {
      for (const id of ['st3', 'st1']) [...document.querySelectorAll('#waiting .balloon')].find((c) => c.dataset.id === id).click();
    });
    expect(await page.evaluate(() => [...state.flying])).toEqual(['st3', 'st1']);
    await page.click('#editBtn');
    const got = await page.evaluate(() => ({
      flying: [...state.flying], motion: state.motion.size, els: document.querySelectorAll('.flying').length,
      setupHidden: el('setup').classList.contains('hidden'),
      field: el('className').value,
      rows: document.querySelectorAll('#students .student').length,
      waiting: [...document.querySelectorAll('#waiting .balloon')].map((c) => c.dataset.id),
    }));
    expect(got).toEqual({
      flying: [], motion: 0, els: 0, setupHidden: false, field: '5-D', rows: 3, waiting: ['st1', 'st2', 'st3'],
    });
  });
});

test.describe('full screen on the desktop', () => {
  test('the icon shows what the page last asked the host for', async ({ page }) => {
    await openDesktopActivity(page);
    const steps = [
      { act: 'press', calls: ['isFullscreen', 'setFullscreen:true'], icon: 'exit' },
      { act: 'window leaves full screen by itself', calls: [], icon: 'exit' },
      { act: 'press', calls: ['isFullscreen', 'setFullscreen:true'], icon: 'exit' },
      { act: 'press', calls: ['isFullscreen', 'setFullscreen:false'], icon: 'enter' },
      { act: 'window enters full screen by itself', calls: [], icon: 'enter' },
      { act: 'press', calls: ['isFullscreen', 'setFullscreen:false'], icon: 'enter' },
    ];
    const done = [];
    for (const s of steps) {
      done.push(s.act);
      if (s.act === 'press') await page.click('#fullBtn');
      else await page.evaluate((on) => { __fakeHost.fullscreen = on; }, s.act.includes('enters'));
      await expect.poll(() => icon(page), `icon after ${done.join(' → ')}`).toBe(s.icon);
      await settle(page);
      expect(await hostWindowCalls(page), `host calls for ${done.join(' → ')}`).toEqual(s.calls);
      expect(await icon(page), `icon after ${done.join(' → ')}`).toBe(s.icon);
    }
  });

  test('the icon changes only once the host has switched', async ({ page }) => {
    await openDesktopActivity(page);
    await page.evaluate(() => {
      const real = __HOST__.setFullscreen;
      __HOST__.setFullscreen = (on) => new Promise((resolve) => { window.__finish = () => resolve(real(on)); });
    });
    await page.click('#fullBtn');
    await expect.poll(() => page.evaluate(() => typeof window.__finish)).toBe('function');
    await settle(page);
    expect(await icon(page), 'while the host is switching').toBe('enter');
    await page.evaluate(() => __finish());
    await expect.poll(() => icon(page)).toBe('exit');
  });

  test('failures of the host leave the icon as it was, without errors', async ({ page }) => {
    const errors = collectPageErrors(page);
    await openDesktopActivity(page);
    const cases = [
      { fail: 'isFullscreen', calls: ['isFullscreen'] },
      { fail: 'setFullscreen', calls: ['isFullscreen', 'setFullscreen:true'] },
    ];
    for (const c of cases) {
      await page.evaluate((fail) => {
        const realSet = window.__realSet || (window.__realSet = __HOST__.setFullscreen);
        const realIs = window.__realIs || (window.__realIs = __HOST__.isFullscreen);
        __HOST__.setFullscreen = realSet;
        __HOST__.isFullscreen = realIs;
        if (fail === 'isFullscreen') __HOST__.isFullscreen = () => { __fakeHost.events.push('isFullscreen'); return Promise.reject('no window'); };
        else __HOST__.setFullscreen = (on) => { __fakeHost.events.push('setFullscreen:' + on); return Promise.reject('refused'); };
      }, c.fail);
      await page.click('#fullBtn');
      await settle(page);
      expect(await hostWindowCalls(page), `host calls when ${c.fail} fails`).toEqual(c.calls);
      expect(await icon(page), `icon when ${c.fail} fails`).toBe('enter');
    }
    const direct = await page.evaluate(() => setDesktopFullscreen(true).then(() => 'resolved', (e) => 'rejected: ' + e));
    expect(direct, 'setDesktopFullscreen passes the failure on').toBe('rejected: refused');
    expect(await icon(page)).toBe('enter');
    expect(errors).toEqual([]);
  });

  test('Escape leaves full screen only when the window is in it', async ({ page }) => {
    await installControls(page);
    await openDesktopMode(page, { stored: makeClass(2) });
    await hostWindowCalls(page);
    // The setup panel is open throughout the first rows.
    const cases = [
      { setup: 'panel', fs: false, key: 'Escape', calls: ['isFullscreen'], icon: 'enter', fsAfter: false },
      { setup: 'panel', fs: true, key: 'Escape', calls: ['isFullscreen', 'setFullscreen:false'], icon: 'enter', fsAfter: false, iconBefore: 'exit' },
      { setup: 'panel', fs: true, key: 'Enter', calls: [], icon: 'exit', fsAfter: true, iconBefore: 'exit' },
      { setup: 'panel', fs: true, key: 'a', calls: [], icon: 'exit', fsAfter: true, iconBefore: 'exit' },
      { setup: 'sky', fs: true, key: 'Escape', calls: ['isFullscreen', 'setFullscreen:false'], icon: 'enter', fsAfter: false, iconBefore: 'exit' },
      { setup: 'sky', fs: false, key: 'Escape', calls: ['isFullscreen'], icon: 'exit', fsAfter: false, iconBefore: 'exit' },
    ];
    for (const c of cases) {
      if (c.setup === 'sky' && !(await page.evaluate(() => el('setup').classList.contains('hidden')))) await page.click('#startBtn');
      await page.evaluate(({ fs, iconBefore }) => {
        __fakeHost.fullscreen = fs;
        if (iconBefore === 'exit') el('fullBtn').innerHTML = FS_EXIT;
        if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
      }, c);
      await hostWindowCalls(page);
      await page.keyboard.press(c.key);
      await settle(page);
      const label = `key ${c.key} over the ${c.setup}, window ${c.fs ? 'in' : 'out of'} full screen`;
      expect(await hostWindowCalls(page), label).toEqual(c.calls);
      expect(await icon(page), label).toBe(c.icon);
      expect(await page.evaluate(() => __fakeHost.fullscreen), label).toBe(c.fsAfter);
    }
  });

  test('a full-screen change of the document also sets the icon', async ({ page }) => {
    await openDesktopActivity(page);
    await page.evaluate(() => {
      Object.defineProperty(document, 'fullscreenElement', { configurable: true, get: () => document.documentElement });
      document.dispatchEvent(new Event('fullscreenchange'));
    });
    expect(await icon(page)).toBe('exit');
  });
});

test.describe('full screen in a browser', () => {
  test('the button asks the document and the icon follows its reports', async ({ page }) => {
    const errors = collectPageErrors(page);
    await openBrowserMode(page, { stored: makeClass(2) });
    await page.click('#startBtn');
    await page.evaluate(() => {
      window.__fs = { element: null, calls: [], refuse: false };
      Object.defineProperty(document, 'fullscreenElement', { configurable: true, get: () => __fs.element });
      Element.prototype.requestFullscreen = function () {
        __fs.calls.push('request:' + (this === document.documentElement ? 'root' : this.tagName));
        return __fs.refuse ? Promise.reject(new TypeError('refused')) : Promise.resolve();
      };
      document.exitFullscreen = function () { __fs.calls.push('exit'); return Promise.resolve(); };
      window.__report = (on) => { __fs.element = on ? document.documentElement : null; document.dispatchEvent(new Event('fullscreenchange')); };
    });
    const steps = [
      { act: 'press', calls: ['request:root'], icon: 'enter' },
      { act: 'document enters', calls: [], icon: 'exit' },
      { act: 'press', calls: ['exit'], icon: 'exit' },
      { act: 'document leaves', calls: [], icon: 'enter' },
      { act: 'document enters', calls: [], icon: 'exit' },
      { act: 'document leaves (browser Escape)', calls: [], icon: 'enter' },
      { act: 'press refused', calls: ['request:root'], icon: 'enter' },
    ];
    const done = [];
    for (const s of steps) {
      done.push(s.act);
      await page.evaluate(() => { __fs.calls.length = 0; });
      if (s.act.startsWith('press')) {
        await page.evaluate((refuse) => { __fs.refuse = refuse; }, s.act.includes('refused'));
        await page.click('#fullBtn');
      } else {
        await page.evaluate((on) => __report(on), s.act.includes('enters'));
      }
      await settle(page);
      expect(await page.evaluate(() => __fs.calls), `document calls for ${done.join(' → ')}`).toEqual(s.calls);
      expect(await icon(page), `icon after ${done.join(' → ')}`).toBe(s.icon);
    }
    expect(errors).toEqual([]);
  });

  test('updateFsBtn shows the icon for the document state', async ({ page }) => {
    await openBrowserMode(page, { stored: makeClass(1) });
    const got = await page.evaluate(() => {
      const out = [];
      let element = null;
      Object.defineProperty(document, 'fullscreenElement', { configurable: true, get: () => element });
      for (const e of [document.documentElement, null, document.body, null]) {
        element = e;
        updateFsBtn();
        out.push(el('fullBtn').querySelector('path').getAttribute('d'));
      }
      return out;
    });
    expect(got).toEqual([FS_EXIT_PATH, FS_ENTER_PATH, FS_EXIT_PATH, FS_ENTER_PATH]);
  });
});

test.describe('context menu', () => {
  for (const mode of ['browser', 'desktop']) {
    test(`no context menu opens anywhere in ${mode} mode`, async ({ page }) => {
      if (mode === 'browser') await openBrowserMode(page, { stored: makeClass(2) });
      else await openDesktopMode(page, { stored: makeClass(2) });
      const targets = ['body', '#className', '#studentName', '#setup', '#students .balloonBtn img', '#startBtn', '#sky', '#editBtn'];
      for (const sel of targets) {
        const prevented = await page.evaluate((selector) => {
          const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
          document.querySelector(selector).dispatchEvent(ev);
          return ev.defaultPrevented;
        }, sel);
        expect(prevented, `contextmenu on ${sel}`).toBe(true);
      }
      await page.evaluate(() => {
        window.__menus = [];
        window.addEventListener('contextmenu', (e) => __menus.push(e.defaultPrevented));
      });
      await page.click('#className', { button: 'right' });
      await page.click('#startBtn');
      await page.mouse.click(640, 300, { button: 'right' });
      await page.locator('#waiting .balloon').first().click({ button: 'right' });
      expect(await page.evaluate(() => __menus)).toEqual([true, true, true]);
    });
  }
});

test.describe('page start-up', () => {
  test('desktop start: local roster, rendering, first frame, then the state file', async ({ page }) => {
    await installControls(page);
    await openDesktopMode(page, { stored: makeClass(2, { className: '2-B' }), loadState: 'defer' });
    const got = await page.evaluate(() => {
      const wanted = ['localStorage.getItem:mirvoState', 'className.value', 'requestAnimationFrame', 'invoke:load_state'];
      const ev = __fakeHost.events.filter((e) => wanted.includes(e));
      return {
        order: ev.filter((e, i) => ev.indexOf(e) === i),
        loads: ev.filter((e) => e === 'invoke:load_state').length,
        frames: __ctl.frames.length, isTick: __ctl.frames[0] === tick,
        field: el('className').value, rows: document.querySelectorAll('#students .student').length,
        clock: typeof flight.last === 'number' && flight.last > 0 && flight.last <= performance.now(),
      };
    });
    expect(got).toEqual({
      order: ['localStorage.getItem:mirvoState', 'className.value', 'requestAnimationFrame', 'invoke:load_state'],
      loads: 1, frames: 1, isTick: true, field: '2-B', rows: 2, clock: true,
    });
  });

  test('browser start: local roster, rendering, first frame, and no host call', async ({ page }) => {
    await installControls(page);
    await openBrowserMode(page, { stored: makeClass(2, { className: '2-B' }) });
    const got = await page.evaluate(() => {
      const wanted = ['localStorage.getItem:mirvoState', 'className.value', 'requestAnimationFrame'];
      const ev = __ctl.log.filter((e) => wanted.includes(e));
      return { order: ev.filter((e, i) => ev.indexOf(e) === i), frames: __ctl.frames.length, host: typeof window.__HOST__ };
    });
    expect(got).toEqual({ order: ['localStorage.getItem:mirvoState', 'className.value', 'requestAnimationFrame'], frames: 1, host: 'undefined' });
  });

  test('the first screen is the setup panel over an empty sky', async ({ page }) => {
    for (const mode of ['browser', 'desktop']) {
      const p = await page.context().browser().newPage({ viewport: { width: 1280, height: 800 } });
      if (mode === 'browser') await openBrowserMode(p, { stored: makeClass(4) });
      else await openDesktopMode(p, { stored: makeClass(4) });
      const got = await p.evaluate(() => ({
        setup: el('setup').classList.contains('hidden'),
        picker: el('balloonPicker').classList.contains('hidden'),
        file: el('importFile').classList.contains('hidden'),
        cards: el('waiting').children.length,
        flying: document.querySelectorAll('.flying').length + state.flying.size + state.motion.size,
        height: el('waiting').getBoundingClientRect().height,
        bw: getComputedStyle(el('waiting')).getPropertyValue('--bw').trim(),
      }));
      expect(got, `${mode} mode`).toEqual({ setup: false, picker: true, file: true, cards: 0, flying: 0, height: 240, bw: '104px' });
      expect(await icon(p), `${mode} mode`).toBe('enter');
      await p.close();
    }
  });

  // The sky as the page draws it: left out while the setup panel covers it at start-up (its
  // contents skipped, no picture), with its boxes still true for a script that measures them;
  // shown SKY_AFTER_LOAD_MS after the load, or at once by Başlat when that comes first.
  const skyNow = (page) => page.evaluate(() => {
    const sky = getComputedStyle(el('sky'));
    const button = el('editBtn').getBoundingClientRect();
    return {
      shown: document.body.classList.contains('skyShown'),
      contents: sky.contentVisibility,
      picture: /assets\/arkaplan\.webp/.test(sky.backgroundImage),
      waiting: el('waiting').getBoundingClientRect().height,
      button: [button.left, button.width],
    };
  });
  const left = { shown: false, contents: 'hidden', picture: false, waiting: 240, button: [14, 52] };
  const drawn = { shown: true, contents: 'visible', picture: true, waiting: 240, button: [14, 52] };

  test('the sky under the setup panel is left out of the first frames and shown shortly after the load', async ({ page }) => {
    await page.clock.install();
    await page.clock.pauseAt(new Date('2027-01-05T09:00:00'));
    await openBrowserMode(page, { stored: makeClass(4) });
    expect(await page.evaluate(() => document.readyState)).toBe('complete');
    expect(await skyNow(page), 'at the load').toEqual(left);
    const delay = await page.evaluate(() => SKY_AFTER_LOAD_MS);
    expect(delay).toBeGreaterThan(0);
    await page.clock.runFor(delay - 1);
    expect(await skyNow(page), 'just before the delay is over').toEqual(left);
    await page.clock.runFor(1);
    expect(await skyNow(page), 'after it').toEqual(drawn);
  });

  test('Başlat before that shows the sky at once', async ({ page }) => {
    await page.clock.install();
    await page.clock.pauseAt(new Date('2027-01-05T09:00:00'));
    await openBrowserMode(page, { stored: makeClass(4) });
    expect((await skyNow(page)).shown).toBe(false);
    await page.click('#startBtn');
    const got = await skyNow(page);
    expect(got.shown && got.contents === 'visible' && got.picture, JSON.stringify(got)).toBe(true);
    expect(await page.evaluate(() => document.querySelectorAll('#waiting .balloon').length)).toBe(4);
  });
});
