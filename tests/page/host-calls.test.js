// The desktop host calls into the page by name, with scripts that it evaluates in the web view.
// Every function that such a script calls must be on the map's list of names called from
// outside the page (the top of the page's script), so that no rename of the page can leave
// the host calling a function that is gone. The scripts are read from the host's own sources.
'use strict';

const fs = require('fs');
const path = require('path');
const { test, expect } = require('@playwright/test');

const ROOT = path.join(__dirname, '..', '..');
const HOST_DIR = path.join(ROOT, 'host');
const PAGE = path.join(ROOT, 'page', 'index.html');

// The web view's calls that run a script of the host's in the page; the script is their second
// argument. Their _finish halves take no script.
const EVALUATE_CALL = /\bwebkit_web_view_(?:call_async_javascript_function|evaluate_javascript|run_javascript(?:_in_world)?)\s*\(/g;

// Every .cc and .h file under host/, as [relative path, text].
function hostSources(dir = HOST_DIR) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...hostSources(full));
    else if (/\.(cc|h)$/.test(entry.name)) found.push([path.relative(ROOT, full), fs.readFileSync(full, 'utf8')]);
  }
  return found;
}

// The C++ string literal (or run of adjacent literals, raw ones among them) at `at`, with
// whitespace and comments allowed between them: {text, end}, or null when none starts there.
function stringLiterals(source, at) {
  let i = at;
  let text = null;
  for (;;) {
    const gap = /^(?:\s|\/\/[^\n]*\n|\/\*[\s\S]*?\*\/)*/.exec(source.slice(i))[0].length;
    const rest = source.slice(i + gap);
    const raw = /^(?:u8|u|U|L)?R"([^(\s]*)\(/.exec(rest);
    if (raw) {
      const close = ')' + raw[1] + '"';
      const end = rest.indexOf(close, raw[0].length);
      if (end < 0) return null;
      text = (text || '') + rest.slice(raw[0].length, end);
      i += gap + end + close.length;
      continue;
    }
    const plain = /^(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"/.exec(rest);
    if (!plain) break;
    text = (text || '') + plain[1].replace(/\\(.)/g, (m, c) => ({ n: '\n', t: '\t' })[c] || c);
    i += gap + plain[0].length;
  }
  return text === null ? null : { text, end: i };
}

// The text of the argument that starts at `at`: a string literal, or the name of a constant
// that some host file sets to one (const char kX[] = "...", constexpr std::string_view kX =
// "...", and the like). Throws for anything else, so that a script this test cannot read
// fails it instead of passing unseen.
function scriptArgument(source, at, sources, where) {
  const literal = stringLiterals(source, at);
  if (literal) return literal.text;
  const name = /^\s*([A-Za-z_]\w*)\s*[,)]/.exec(source.slice(at));
  if (name) {
    const definition = new RegExp('\\b' + name[1] + '\\s*(?:\\[\\s*\\])?\\s*(?:=|\\{)\\s*');
    for (const [, text] of sources) {
      const m = definition.exec(text);
      const value = m && stringLiterals(text, m.index + m[0].length);
      if (value) return value.text;
    }
  }
  throw new Error(`${where}: a script the host evaluates that this test cannot read: ${source.slice(at, at + 80)}`);
}

// Where the first argument of the call whose "(" ends at `at` ends: its top-level comma.
function afterFirstArgument(source, at) {
  let depth = 0;
  for (let i = at; i < source.length; i++) {
    const c = source[i];
    if (c === '(' || c === '[' || c === '{') depth++;
    else if (c === ')' || c === ']' || c === '}') depth--;
    else if (c === ',' && depth === 0) return i + 1;
  }
  throw new Error('an unfinished call at ' + at);
}

// Every script the host evaluates in the page: [{where, script}].
function hostScripts(sources) {
  const scripts = [];
  for (const [file, text] of sources) {
    for (const m of text.matchAll(EVALUATE_CALL)) {
      const where = file + ':' + text.slice(0, m.index).split('\n').length;
      const start = afterFirstArgument(text, m.index + m[0].length);
      scripts.push({ where, script: scriptArgument(text, start, sources, where) });
    }
  }
  return scripts;
}

const JS_WORDS = new Set(['if', 'for', 'while', 'switch', 'catch', 'function', 'return', 'typeof', 'void', 'new',
  'await', 'async', 'delete', 'in', 'of', 'do', 'with', 'yield']);

// The page functions a script calls: `name(` and `window.name(`, not methods of other objects.
function calledNames(script) {
  const names = new Set();
  for (const m of script.matchAll(/(?<![\w$.])(?:window\s*\.\s*)?([A-Za-z_$][\w$]*)\s*\(/g)) {
    if (!JS_WORDS.has(m[1])) names.add(m[1]);
  }
  return names;
}

// The functions in the map's list of names called from outside the page.
function mapFunctions(page) {
  const m = /Called from outside the page by name[\s\S]*?\bfunctions:([\s\S]*?)\bvalues:/.exec(page);
  if (!m) throw new Error('the map has no list of names called from outside the page');
  return new Set(m[1].replace(/^\s*\*/gm, ' ').split(/[\s,]+/).filter(Boolean));
}

// The page script's top-level function declarations.
function pageFunctions(page) {
  return new Set([...page.matchAll(/^(?:async )?function ([A-Za-z_$][\w$]*)\s*\(/gm)].map((m) => m[1]));
}

test('the reader finds the scripts of the forms the host may write them in', () => {
  const cases = [
    { what: 'a literal', source: 'webkit_web_view_call_async_javascript_function(view, "importClassText(text);", -1, a);', want: ['importClassText'] },
    { what: 'adjacent literals with a comment', source: 'webkit_web_view_evaluate_javascript(v, "a(1);" /* x */\n "window.b(2);", -1, n);', want: ['a', 'b'] },
    { what: 'a raw literal', source: 'webkit_web_view_evaluate_javascript(g(v, 1), R"JS(if (x) c("(y)");)JS", -1);', want: ['c'] },
    { what: 'a named constant', source: 'constexpr char kOpen[] = "openListFile(name, grid);";\nwebkit_web_view_call_async_javascript_function(view, kOpen, -1, a);', want: ['openListFile'] },
    { what: 'a method of another object', source: 'webkit_web_view_evaluate_javascript(v, "JSON.parse(s); d(e.f(1))", -1);', want: ['d'] },
    { what: 'the finish half', source: 'webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(v), r, &e);', want: [] },
  ];
  for (const c of cases) {
    const sources = [['x.cc', c.source]];
    const names = hostScripts(sources).flatMap((s) => [...calledNames(s.script)]);
    expect(names, c.what).toEqual(c.want);
  }
  expect(() => hostScripts([['x.cc', 'webkit_web_view_evaluate_javascript(v, make_script(), -1);']]), 'a made script')
    .toThrow(/cannot read/);
});

test('every page function the host calls is on the map\'s list of names called from outside', () => {
  const page = fs.readFileSync(PAGE, 'utf8');
  const listed = mapFunctions(page);
  const declared = pageFunctions(page);
  const scripts = hostScripts(hostSources());
  const called = new Map();
  for (const s of scripts) {
    for (const name of calledNames(s.script)) called.set(name, (called.get(name) || []).concat(s.where));
  }
  // The host's sources were read: the class file and the list file reach the page by name.
  expect([...called.keys()], 'the host calls into the page').toEqual(expect.arrayContaining(['importClassText', 'openListFile']));
  expect(listed.has('listFromSheets') && listed.has('uid'), 'the map\'s list was read').toBe(true);
  for (const [name, where] of called) {
    expect(listed.has(name), `${name}, called by the host at ${where.join(', ')}, is on the map's list`).toBe(true);
    expect(declared.has(name), `${name}, called by the host at ${where.join(', ')}, is a function of the page`).toBe(true);
  }
});
