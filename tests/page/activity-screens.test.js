// Pictures of the activity for a look by eye, saved under build/screens/. Each also checks that
// every student is on screen once, as a card or as a flying balloon within the sky.
'use strict';

const path = require('path');
const { test, expect } = require('@playwright/test');
const { openBrowserMode } = require('./support/page');
const { installControls, makeClass, PNG_DOT } = require('./support/activity');

test.describe.configure({ mode: 'parallel' });

const SCREENS = path.join(__dirname, '..', '..', 'build', 'screens');

const viewports = [{ width: 1280, height: 800 }, { width: 1920, height: 1080 }, { width: 740, height: 560 }];
const classes = [{ n: 1, fly: 1 }, { n: 12, fly: 3 }, { n: 30, fly: 5 }];

for (const vp of viewports) {
  for (const c of classes) {
    test(`activity with ${c.n} students, ${c.fly} flying, at ${vp.width}×${vp.height}`, async ({ browser }) => {
      const context = await browser.newContext({ viewport: vp });
      const page = await context.newPage();
      await installControls(page);
      const cls = makeClass(c.n, { className: '3-B', photos: { 1: PNG_DOT, 4: PNG_DOT } });
      cls.students[0].name = 'Muhammed Abdurrahman Karaosmanoğlu';
      await openBrowserMode(page, { stored: cls });
      await page.click('#startBtn');
      await page.evaluate((fly) => {
        const cards = [...document.querySelectorAll('#waiting .balloon')];
        const step = Math.max(1, Math.floor(cards.length / fly));
        __ctl.random = [];
        for (let k = 0; k < fly; k++) {
          __ctl.random.push(0.2 + 0.15 * k, 0.3 + 0.1 * k, 0.6, 0.1 * k);
          cards[Math.min(k * step, cards.length - 1)].click();
        }
        __ctl.random = null;
        // Two seconds of frames.
        flight.last = 0;
        for (let t = 16; t <= 2000; t += 16) tick(t);
      }, c.fly);
      // Let the pictures load before the shot.
      await page.evaluate(() => Promise.all([...document.images].map((i) => (i.complete ? null : new Promise((r) => { i.onload = i.onerror = r; })))));
      await page.screenshot({ path: path.join(SCREENS, `activity-${vp.width}x${vp.height}-${c.n}.png`) });
      const got = await page.evaluate(() => {
        const sky = el('sky').getBoundingClientRect();
        const ids = [...document.querySelectorAll('#waiting .balloon, #sky > .flying')].map((x) => x.dataset.id);
        const outside = [...document.querySelectorAll('#sky > .flying')].filter((f) => {
          const r = f.querySelector('.balloonImgWrap').getBoundingClientRect();
          return r.left < sky.left || r.right > sky.right || r.top < sky.top || r.bottom > sky.bottom;
        }).length;
        return { ids: ids.sort(), flying: state.flying.size, outside };
      });
      expect(got, `${c.n} students at ${vp.width}×${vp.height}`).toEqual({
        ids: cls.students.map((s) => s.id).sort(), flying: c.fly, outside: 0,
      });
      await context.close();
    });
  }
}
