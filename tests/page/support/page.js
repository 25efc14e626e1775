// Shared helpers for the page tests: open the page from its folder, in browser mode or in
// desktop mode behind a fake host bridge.
'use strict';

const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');
const { test, expect } = require('@playwright/test');

const PAGE_URL = pathToFileURL(path.join(__dirname, '..', '..', '..', 'page', 'index.html')).href;

// The sixteen balloon picture names in the page's order, as every test layer expects them.
const BALLOON_NAMES = fs
  .readFileSync(path.join(__dirname, '..', '..', 'support', 'balloon-names.txt'), 'utf8')
  .split('\n')
  .filter(Boolean);

// The commands the fake host answers, as the real host's command table has them
// (host/core/bridge/host_commands.cc): each __HOST__.invoke command with the text arguments it needs,
// and the calls that the bridge's script sends under their own names. Anything else is
// refused as the host refuses it.
const FAKE_HOST_COMMANDS = {
  invoke: {
    load_state: [],
    save_state: ['contents'],
    list_classes: [],
    read_class: ['id'],
    write_class: ['id', 'contents'],
    remove_class: ['id'],
    export_class_file: ['suggestedName', 'contents'],
    read_sheet: ['name', 'data'],
    list_school_files: [],
    read_school_file: ['id'],
  },
  direct: ['setFullscreen', 'isFullscreen', 'alert'],
};

// Collects the page's uncaught errors from now on; the returned array fills as they come.
function collectPageErrors(page) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  return errors;
}

// Makes every test of the calling file fail on an uncaught page error, so a handler that
// throws cannot pass unnoticed behind an unchanged screen.
function failOnPageErrors() {
  let errors = [];
  test.beforeEach(({ page }) => {
    errors = collectPageErrors(page);
  });
  test.afterEach(() => {
    expect(errors, 'uncaught page errors').toEqual([]);
  });
}

// Opens the page in browser mode (no __HOST__), optionally with a stored class in local
// storage under mirvoState. Returns the page.
async function openBrowserMode(page, { stored } = {}) {
  if (stored !== undefined) {
    await page.addInitScript((text) => {
      if (!sessionStorage.getItem('__seeded')) {
        localStorage.setItem('mirvoState', text);
        sessionStorage.setItem('__seeded', '1');
      }
    }, typeof stored === 'string' ? stored : JSON.stringify(stored));
  }
  await page.goto(PAGE_URL);
  return page;
}

// Opens the page in desktop mode behind a fake __HOST__ that records every call.
//
// Options:
//   loadState: the text that load_state answers (null for no state file); 'defer' keeps the
//              answer back until the test calls window.__fakeHost.resolveLoad(text).
//   stored:    a class for local storage (as openBrowserMode).
//   loadStateError: when given, load_state is rejected with this error text instead
//              (loadState is then not used).
//   shelf:     the class shelf's files to begin with, {id: text}; the fake answers
//              list_classes, read_class, write_class and remove_class from it as the host does
//              from its folder.
//   sheets:    the spreadsheets read_sheet knows, {fileName: [{name, rows}]}: it answers
//              {sheets} for a file of that name, and rejects any other file as the host does a
//              file that is no spreadsheet.
//
// In the page, window.__fakeHost holds:
//   calls:      [{cmd, args}] of every invoke, args deep-copied at the moment of the call
//   alerts:     [text] of every alert
//   fullscreen: the state recorded by setFullscreen
//   handlers:   {command: (args) => result or Promise} to override answers from a test
//   events:     an ordered log of 'invoke:NAME' and 'localStorage.setItem' entries
//   shelf:      {id: text} of the class files on the shelf, changed by the shelf's commands
//   failures:   {command: error text}: that command then fails with the text, as the host's
//               commands do, and changes nothing
//   commands:   FAKE_HOST_COMMANDS.invoke: a call of any other command, or without one of its
//               text arguments, is refused with the host's text before any handler runs
async function openDesktopMode(page, { loadState = null, stored, loadStateError, shelf = {}, sheets = {} } = {}) {
  await page.addInitScript(([loadStateAnswer, loadStateFailure, shelfFiles, sheetFiles, commands]) => {
    // The host's class name of a class file: the text, or for a number or true its text, and
    // "Sınıfım" for anything else (missing, null, false, 0, "", an object or a list).
    const hostClassName = (name) => {
      if (typeof name === 'string') return name === '' ? 'Sınıfım' : name;
      if (typeof name === 'number') return name === 0 ? 'Sınıfım' : String(name);
      return name === true ? 'true' : 'Sınıfım';
    };
    // What list_classes tells of a class file, read as the host reads it (a byte order mark
    // before the text is skipped); null when the text is not a class.
    const shelvedSummary = (text) => {
      let data;
      try { data = JSON.parse(text.replace(/^\uFEFF/, '')); } catch (e) { return null; }
      if (data === null || typeof data !== 'object' || Array.isArray(data) || !Array.isArray(data.students)) return null;
      const count = data.students.filter((e) => e !== null && typeof e === 'object' && !Array.isArray(e) && typeof e.name === 'string').length;
      return { className: hostClassName(data.className), count };
    };
    // The host's refusal of a call before it runs (an unknown command, a text argument missing
    // or not a text), as the page sees it: the error's text; null when the call is accepted.
    const refusal = (cmd, args) => {
      if (!Object.prototype.hasOwnProperty.call(commands, cmd)) return 'Command ' + cmd + ' not found';
      for (const key of commands[cmd]) {
        const value = args !== null && typeof args === 'object' && !Array.isArray(args) ? args[key] : undefined;
        if (typeof value === 'string') continue;
        const detail = value === undefined ? 'command ' + cmd + ' missing required key ' + key
          : 'type must be string, but is ' + (value === null ? 'null' : Array.isArray(value) ? 'array' : typeof value);
        return 'invalid args `' + key + '` for command `' + cmd + '`: ' + detail;
      }
      return null;
    };
    const ID_RE = /^[A-Za-z0-9_-]{1,64}$/;
    const shelfCommands = {
      list_classes: () => Object.keys(fake.shelf).sort().map((id) => ({ id, ...shelvedSummary(fake.shelf[id]) }))
        .filter((c) => c.className !== undefined),
      read_class: ({ id }) => {
        if (!Object.prototype.hasOwnProperty.call(fake.shelf, id)) throw 'No such file or directory (os error 2)';
        return fake.shelf[id];
      },
      write_class: ({ id, contents }) => { fake.shelf[id] = contents; return null; },
      remove_class: ({ id }) => { delete fake.shelf[id]; return null; },
      read_sheet: ({ name, data }) => {
        if (typeof data !== 'string' || !/^[A-Za-z0-9+/]*={0,2}$/.test(data)) throw 'the data is not base64';
        if (!Object.prototype.hasOwnProperty.call(sheetFiles, name)) throw 'not a spreadsheet';
        return { sheets: sheetFiles[name] };
      },
    };
    const fake = {
      calls: [],
      alerts: [],
      events: [],
      fullscreen: false,
      handlers: {},
      resolveLoad: null,
      shelf: { ...shelfFiles },
      failures: {},
      commands,
    };
    window.__fakeHost = fake;
    const realSetItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      fake.events.push('localStorage.setItem');
      return realSetItem.call(this, key, value);
    };
    window.__HOST__ = {
      invoke(cmd, args) {
        fake.calls.push({ cmd, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
        fake.events.push('invoke:' + cmd);
        const refused = refusal(cmd, args);
        if (refused !== null) return Promise.reject(refused);
        if (fake.handlers[cmd]) return Promise.resolve().then(() => fake.handlers[cmd](args));
        if (shelfCommands[cmd]) {
          return Promise.resolve().then(() => {
            if (cmd !== 'list_classes' && cmd !== 'read_sheet' && !ID_RE.test(args.id)) {
              throw 'invalid class id: use 1 to 64 letters A-Z, digits, "_" or "-"';
            }
            if (fake.failures[cmd]) throw fake.failures[cmd];
            return shelfCommands[cmd](args);
          });
        }
        if (cmd === 'load_state') {
          if (loadStateFailure !== null) return Promise.reject(loadStateFailure);
          if (loadStateAnswer === 'defer') {
            return new Promise((resolve) => { fake.resolveLoad = resolve; });
          }
          return Promise.resolve(loadStateAnswer);
        }
        return Promise.resolve(null);
      },
      setFullscreen(on) {
        fake.events.push('setFullscreen:' + on);
        fake.fullscreen = !!on;
        return Promise.resolve();
      },
      isFullscreen() {
        fake.events.push('isFullscreen');
        return Promise.resolve(fake.fullscreen);
      },
    };
    window.alert = (message) => { fake.alerts.push(String(message)); };
  }, [loadState, loadStateError === undefined ? null : loadStateError, shelf, sheets, FAKE_HOST_COMMANDS.invoke]);
  return openBrowserMode(page, { stored });
}

module.exports = {
  PAGE_URL, BALLOON_NAMES, FAKE_HOST_COMMANDS, openBrowserMode, openDesktopMode, collectPageErrors, failOnPageErrors,
};
