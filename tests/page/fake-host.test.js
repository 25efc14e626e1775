// The fake host of the page tests answers only what the real host answers: the same commands,
// read from the host's one list of them, and the same refusals for anything else.
'use strict';

const fs = require('fs');
const path = require('path');
const { test, expect } = require('@playwright/test');
const { openDesktopMode, FAKE_HOST_COMMANDS } = require('./support/page');

const HOST_COMMANDS = path.join(__dirname, '..', '..', 'host', 'core', 'bridge', 'host_commands.cc');

// The commands registered in host_commands.cc: each bridge.add({"name", {"key", ...}, ...})
// with its text arguments, the direct ones (Channel::direct) apart.
function registeredCommands() {
  const text = fs.readFileSync(HOST_COMMANDS, 'utf8');
  const calls = text.split(/\bbridge\.add\(/).slice(1);
  const found = { invoke: {}, direct: [] };
  for (const call of calls) {
    const m = /^\s*\{\s*"([^"]+)"\s*,\s*\{([^}]*)\}/.exec(call);
    if (!m) throw new Error('a bridge.add call that this test cannot read: ' + call.slice(0, 80));
    if (/Channel::direct/.test(call)) found.direct.push(m[1]);
    else found.invoke[m[1]] = [...m[2].matchAll(/"([^"]+)"/g)].map((k) => k[1]);
  }
  return found;
}

test('the fake host knows exactly the commands that the host registers, with their arguments', () => {
  const registered = registeredCommands();
  expect(Object.keys(registered.invoke), 'the host file was read').toContain('load_state');
  expect(FAKE_HOST_COMMANDS.invoke).toEqual(registered.invoke);
  expect(FAKE_HOST_COMMANDS.direct.slice().sort()).toEqual(registered.direct.slice().sort());
});

test('the fake host refuses what the host refuses, with the host\'s texts, before any handler', async ({ page }) => {
  await openDesktopMode(page);
  const cases = [
    { cmd: 'no_such_command', args: {}, error: 'Command no_such_command not found' },
    { cmd: 'setFullscreen', args: {}, error: 'Command setFullscreen not found' },
    { cmd: 'save_state', args: {}, error: 'invalid args `contents` for command `save_state`: command save_state missing required key contents' },
    { cmd: 'save_state', args: null, error: 'invalid args `contents` for command `save_state`: command save_state missing required key contents' },
    { cmd: 'save_state', args: { contents: 5 }, error: 'invalid args `contents` for command `save_state`: type must be string, but is number' },
    { cmd: 'export_class_file', args: { suggestedName: 'a.sinif' }, error: 'invalid args `contents` for command `export_class_file`: command export_class_file missing required key contents' },
    { cmd: 'read_class', args: { id: '../x' }, error: 'invalid class id: use 1 to 64 letters A-Z, digits, "_" or "-"' },
    { cmd: 'load_state', args: undefined, error: null },
    { cmd: 'list_classes', args: {}, error: null },
  ];
  const got = await page.evaluate(async (list) => {
    // A handler must not answer a call that the host refuses.
    for (const c of list) __fakeHost.handlers[c.cmd] = () => 'handled';
    delete __fakeHost.handlers.read_class;
    delete __fakeHost.handlers.load_state;
    delete __fakeHost.handlers.list_classes;
    const out = [];
    for (const c of list) {
      try {
        await __HOST__.invoke(c.cmd, c.args);
        out.push(null);
      } catch (e) {
        out.push(e);
      }
    }
    return out;
  }, cases);
  cases.forEach((c, k) => expect(got[k], c.cmd + ' ' + JSON.stringify(c.args)).toBe(c.error));
});
