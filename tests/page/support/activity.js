// Helpers for the activity, class-file and toolbar tests: a hand-driven animation clock,
// held-back 3000 ms timers, a settable random source, ready-made classes, a motion model and
// the page-side helpers of the activity tests.
'use strict';

const { BALLOON_NAMES } = require('./page');

const SAFE_PHOTO_RE = /^data:image\/[a-z0-9.+-]+;base64,[A-Za-z0-9+/=]+$/i;

const FS_ENTER_PATH = 'M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5';
const FS_EXIT_PATH = 'M9 4v5H4M15 4v5h5M9 20v-5H4M15 20v-5h5';

// A one-pixel PNG as a data URL that passes the photo check.
const PNG_DOT = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';

// Must be added before openBrowserMode/openDesktopMode (init scripts run in the order added).
//
// In the page, window.__ctl holds:
//   frames:  callbacks handed to requestAnimationFrame (never run by themselves)
//   timers:  [{fn, ms}] of every setTimeout of 3000 ms, held back until a test runs fn
//   random:  null for the real Math.random, a number for a constant, or an array used as a queue
//            (falling back to the real source when it runs out)
//   log:     'requestAnimationFrame', 'localStorage.getItem:KEY', 'className.value' entries,
//            also copied into window.__fakeHost.events when the fake host is present.
async function installControls(page) {
  await page.addInitScript(() => {
    const ctl = { frames: [], timers: [], random: null, log: [] };
    window.__ctl = ctl;
    const note = (entry) => {
      ctl.log.push(entry);
      if (window.__fakeHost) window.__fakeHost.events.push(entry);
    };
    window.requestAnimationFrame = function (cb) {
      ctl.frames.push(cb);
      note('requestAnimationFrame');
      return ctl.frames.length;
    };
    window.cancelAnimationFrame = function () {};
    const realSetTimeout = window.setTimeout;
    window.setTimeout = function (fn, ms, ...rest) {
      if (Number(ms) === 3000) {
        ctl.timers.push({ fn, ms });
        return 900000 + ctl.timers.length;
      }
      return realSetTimeout.call(window, fn, ms, ...rest);
    };
    const realRandom = Math.random;
    Math.random = function () {
      if (typeof ctl.random === 'number') return ctl.random;
      if (Array.isArray(ctl.random) && ctl.random.length) return ctl.random.shift();
      return realRandom();
    };
    const realGetItem = Storage.prototype.getItem;
    Storage.prototype.getItem = function (key) {
      note('localStorage.getItem:' + key);
      return realGetItem.call(this, key);
    };
    const valueDesc = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');
    Object.defineProperty(HTMLInputElement.prototype, 'value', {
      configurable: true,
      enumerable: valueDesc.enumerable,
      get() { return valueDesc.get.call(this); },
      set(v) {
        if (this.id === 'className') note('className.value');
        valueDesc.set.call(this, v);
      },
    });
  });
}

// A class of n students with fixed ids, names and balloons (no photos unless given).
function makeClass(n, { className = '1-H', photos = {} } = {}) {
  const students = [];
  for (let i = 0; i < n; i++) {
    students.push({
      id: 'st' + (i + 1),
      name: 'Öğrenci ' + (i + 1),
      photo: photos[i] || '',
      balloon: BALLOON_NAMES[i % BALLOON_NAMES.length],
    });
  }
  return { className, students };
}

// Disables CSS transitions so that computed transforms are final at once.
async function noTransitions(page) {
  await page.addStyleTag({ content: '*,*::before,*::after{transition:none !important}' });
}

// Reference of one animation step for one motion record (plain numbers only).
function stepModel(m, dt) {
  const r = { ...m };
  r.phase += dt * 0.001;
  r.x += r.vx * dt;
  r.y += r.vy * dt + Math.sin(r.phase) * 0.018 * dt;
  if (r.x < 5) { r.x = 5; r.vx = Math.abs(r.vx); }
  if (r.x > r.maxX) { r.x = r.maxX; r.vx = -Math.abs(r.vx); }
  if (r.y < 28) { r.y = 28; r.vy = Math.abs(r.vy) * 0.45 + 0.015; }
  if (r.y > r.maxY) { r.y = r.maxY; r.vy = -Math.abs(r.vy) * 0.45 - 0.015; }
  return r;
}

// Parses an inline transform "translate(Xpx, Ypx) rotate(Ddeg)" (a 3d translation with z 0 is
// accepted too); null when it has another form.
function parseFlightTransform(text) {
  const m = /^translate(?:3d)?\(\s*(-?[\d.e+-]+)px,\s*(-?[\d.e+-]+)px(?:,\s*0(?:px)?)?\s*\)\s+rotate\(\s*(-?[\d.e+-]+)deg\s*\)$/.exec(text);
  if (!m) return null;
  return { x: Number(m[1]), y: Number(m[2]), deg: Number(m[3]) };
}

// Page-side helpers of the activity tests (window.__t), defined once per page.
async function definePageHelpers(page) {
  await page.evaluate(() => {
    window.__t = {
      card(id) {
        return [...document.querySelectorAll('#waiting .balloon')].find((c) => c.dataset.id === id) || null;
      },
      flyingEl(id) {
        return [...document.querySelectorAll('#sky > .flying')].find((c) => c.dataset.id === id) || null;
      },
      motion(id) {
        return state.motion instanceof Map ? state.motion.get(id) : state.motion[id];
      },
      motionIds() {
        return state.motion instanceof Map ? [...state.motion.keys()] : Object.keys(state.motion);
      },
      flyingIds() {
        return [...state.flying];
      },
      record(id) {
        const m = window.__t.motion(id);
        if (!m) return null;
        const { x, y, vx, vy, phase, maxX, maxY } = m;
        return { x, y, vx, vy, phase, maxX, maxY };
      },
      offset(node) {
        const a = node.getBoundingClientRect();
        const s = document.getElementById('sky').getBoundingClientRect();
        return { left: a.left - s.left, top: a.top - s.top, width: a.width, height: a.height };
      },
      // Launches through the card's own click handler.
      tap(id) {
        window.__t.card(id).click();
      },
      // Places a flying balloon at (x, y) and draws it with a frame of 0 ms.
      place(id, x, y) {
        const m = window.__t.motion(id);
        m.x = x;
        m.y = y;
        flight.last = 5000;
        tick(5000);
      },
      waitingIds() {
        return [...document.querySelectorAll('#waiting .balloon')].map((c) => c.dataset.id);
      },
      absentIds() {
        return [...document.querySelectorAll('#waiting .balloon.absent')].map((c) => c.dataset.id);
      },
    };
  });
}

module.exports = {
  BALLOON_NAMES, SAFE_PHOTO_RE, FS_ENTER_PATH, FS_EXIT_PATH, PNG_DOT,
  installControls, makeClass, noTransitions, stepModel, parseFlightTransform, definePageHelpers,
};
