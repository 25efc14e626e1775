// Opens index.html of an unpacked Mirvo-offline.zip from file:// in headless Chromium, as a
// teacher's double-click does, and checks that the page works in browser mode from that
// folder alone.
//
//   node offline-zip-check.js FOLDER NODE_MODULES
//
// Prints one PASS/FAIL line per check and exits non-zero when one fails.
'use strict';

const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');

const [folder, nodeModules] = process.argv.slice(2);
if (!folder || !nodeModules) {
  console.log('FAIL: usage: node offline-zip-check.js FOLDER NODE_MODULES');
  process.exit(2);
}
const { chromium } = require(path.join(nodeModules, 'playwright-core'));

// The folder's own URL, percent-encoded as the browser writes it, with a final "/".
const folderUrl = pathToFileURL(folder).href.replace(/\/?$/, '/');
const pageUrl = new URL('index.html', folderUrl).href;

let failures = 0;
function report(ok, what, detail) {
  if (ok) {
    console.log(`PASS: ${what}`);
  } else {
    failures += 1;
    console.log(`FAIL: ${what}${detail ? `\n    ${detail}` : ''}`);
  }
}

// Loads a picture in the page and answers its natural size, or an error text.
async function pictureSize(page, url) {
  return page.evaluate((src) => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve({ width: img.naturalWidth, height: img.naturalHeight });
    img.onerror = () => resolve({ error: `cannot load ${src}` });
    img.src = src;
  }), url);
}

async function main() {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    // A plain browser as a teacher has it: no relaxed file access.
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const requests = [];
    const pageErrors = [];
    const consoleErrors = [];
    context.on('request', (request) => requests.push(request.url()));
    const page = await context.newPage();
    page.on('pageerror', (error) => pageErrors.push(String(error)));
    page.on('console', (message) => {
      if (message.type() === 'error') consoleErrors.push(message.text());
    });

    const response = await page.goto(pageUrl, { waitUntil: 'load' });
    report(response !== null && response.ok(), `index.html opens from ${pageUrl}`);

    const browserMode = await page.evaluate(() => typeof window.__HOST__ === 'undefined');
    report(browserMode, 'the page runs in browser mode (no host bridge)');

    const setup = page.locator('#setup');
    const setupShown = await setup.isVisible()
      && !(await setup.evaluate((element) => element.classList.contains('hidden')));
    report(setupShown, 'the setup panel is shown');
    const box = await setup.boundingBox();
    report(box !== null && box.width >= 1280 && box.height >= 800,
      'the setup layer covers the window', JSON.stringify(box));

    // The sky's background picture, as the style sheet resolves it once the page shows the sky
    // (shortly after the load: the setup panel covers it in the first frames).
    await page.waitForFunction(() => document.body.classList.contains('skyShown'), null, { timeout: 10000 })
      .catch(() => {});
    const background = await page.evaluate(
      () => getComputedStyle(document.getElementById('sky')).backgroundImage);
    const match = /url\("?([^")]+)"?\)/.exec(background);
    const skyUrl = match ? match[1] : '';
    report(skyUrl === new URL('assets/arkaplan.webp', folderUrl).href,
      'the sky background is assets/arkaplan.webp of the unpacked folder', background);
    const sky = await pictureSize(page, skyUrl);
    report(sky.width === 1672 && sky.height === 941,
      'the sky picture loads, 1672 x 941', JSON.stringify(sky));

    // Every picture of the archive decodes in the browser.
    const pictures = fs.readdirSync(path.join(folder, 'assets')).filter((n) => n.endsWith('.webp'));
    const broken = [];
    for (const name of pictures.sort()) {
      const size = await pictureSize(page, new URL(`assets/${name}`, folderUrl).href);
      if (!(size.width > 0 && size.height > 0)) broken.push(`${name}: ${JSON.stringify(size)}`);
    }
    report(pictures.length === 17 && broken.length === 0,
      `all ${pictures.length} pictures in assets/ load`, broken.join('; '));

    // The script works: a student added in the panel gets a row with a balloon picture that
    // comes from the folder.
    await page.fill('#studentName', 'Ayşe');
    await page.press('#studentName', 'Enter');
    const row = page.locator('#students .student').first();
    let rowText = '';
    try {
      await row.waitFor({ state: 'visible', timeout: 5000 });
      rowText = (await row.locator('strong').textContent()) || '';
    } catch (error) {
      rowText = String(error);
    }
    report(rowText.includes('Ayşe'), 'a student added with Enter appears in the roster', rowText);
    const balloon = await row.locator('.balloonBtn img').evaluate((img) => new Promise((resolve) => {
      const done = () => resolve({ src: img.src, width: img.naturalWidth });
      if (img.complete) done(); else { img.onload = done; img.onerror = done; }
    })).catch((error) => ({ error: String(error) }));
    report(typeof balloon.src === 'string' && balloon.src.startsWith(`${folderUrl}assets/balon`)
      && balloon.width > 0, "the student's balloon picture loads from assets/",
    JSON.stringify(balloon));

    report(pageErrors.length === 0, 'no script error in the page', pageErrors.join('; '));
    report(consoleErrors.length === 0, 'no error on the console', consoleErrors.join('; '));

    const outside = requests.filter((url) => !url.startsWith(folderUrl));
    report(requests.length > 0 && outside.length === 0,
      `all ${requests.length} requests stay inside ${folderUrl}`, outside.join(' '));
  } finally {
    await browser.close();
  }
}

main().then(() => {
  process.exit(failures === 0 ? 0 : 1);
}, (error) => {
  console.log(`FAIL: the browser check stopped: ${error && error.stack ? error.stack : error}`);
  process.exit(1);
});
