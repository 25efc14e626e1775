// ESLint over the page's script (inside page/index.html) and the JavaScript of the tests and
// benchmarks: the recommended rules, no undeclared or unused names, and no name that hides
// another of an outer scope (the page's globals above all: a local `state`, `el` or `input`
// would silently stand in for the page's own).
'use strict';

const js = require('@eslint/js');
const globals = require('globals');
const html = require('eslint-plugin-html');

const fs = require('fs');
const path = require('path');

const unused = ['error', { args: 'after-used', caughtErrors: 'none' }];

// The page's global names: its script's top-level declarations, which start their lines. The
// tests' code that runs inside the page (page.evaluate and the like) calls them by name.
const PAGE_GLOBALS = Object.fromEntries(
  [...fs.readFileSync(path.join(__dirname, 'page', 'index.html'), 'utf8')
    .matchAll(/^(?:async function|function|const|let) ([A-Za-z_$][\w$]*)/gm)]
    .map((m) => [m[1], 'writable']),
);

// What the tests put on the page's window for their own code in the page (window.__x = ...).
const TEST_GLOBALS = {};
for (const dir of ['tests/page', 'tests/page/support', 'tests/e2e']) {
  for (const file of fs.readdirSync(path.join(__dirname, dir)).filter((f) => f.endsWith('.js'))) {
    const text = fs.readFileSync(path.join(__dirname, dir, file), 'utf8');
    for (const m of text.matchAll(/\bwindow\.(__\w+)\s*=[^=]/g)) TEST_GLOBALS[m[1]] = 'writable';
  }
}

module.exports = [
  { ignores: ['build/**', 'node_modules/**'] },
  js.configs.recommended,
  { rules: { 'no-shadow': 'error' } },
  {
    // The page: one classic script in a browser (and in the desktop's web view), whose global
    // functions and values are called by name from outside the page (the script's map lists
    // them), so a top-level name that the script itself never uses is no fault.
    files: ['page/**/*.html'],
    plugins: { html },
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'script',
      globals: { ...globals.browser },
    },
    rules: { 'no-unused-vars': ['error', { ...unused[1], vars: 'local' }] },
  },
  {
    files: ['**/*.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'commonjs',
      globals: { ...globals.node },
    },
    rules: { 'no-unused-vars': unused },
  },
  {
    // Page tests and the browser checks: Node code, part of which runs in the page.
    files: ['tests/page/**/*.js', 'tests/e2e/*.js'],
    languageOptions: {
      globals: { ...globals.browser, ...PAGE_GLOBALS, ...TEST_GLOBALS },
    },
  },
];
