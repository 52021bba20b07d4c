// The launcher and its web app, end to end: the real program serves webapp/ on 127.0.0.1:8012 and
// headless Chromium loads every page from it.
//
//   node --test launcher.test.js                      (program from OSTREL_GMC_PROGRAM or the default)
//   node launcher.test.js path/to/ostrel-gmc
import assert from 'node:assert/strict';
import { mkdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import { launchChromium } from './support/browser.js';
import { installFakeSerial, pretendInsecure, removeSerial } from './support/fake_serial.js';
import { APP_URL, BASE_URL, startLauncher } from './support/launcher.js';
import { PageRecorder } from './support/recorder.js';

const repoRoot = path.resolve(fileURLToPath(new URL('../..', import.meta.url)));
const argument = process.argv[2]?.startsWith('-') ? undefined : process.argv[2];
const program = path.resolve(argument ?? process.env.OSTREL_GMC_PROGRAM ?? path.join(repoRoot, 'build/linux/ostrel-gmc'));
const shots = path.join(repoRoot, 'build/browser');

const PAGES = ['gmc.html', 'gmc_interactive.html', 'gm_manual.html'];
const PERMISSIONS_POLICY = 'serial=(self), usb=(self), fullscreen=(self)';
const FEATURES = ['serial', 'usb', 'fullscreen'];
const CONTENT_TYPES = {
  '.html': /^text\/html\b/,
  '.css': /^text\/css\b/,
  '.js': /^(text|application)\/javascript\b/,
  '.svg': /^image\/svg\+xml\b/,
};

let launcher = null;
let browser = null;
const answers = [];

async function openPage(...initScripts) {
  const page = await browser.context.newPage();
  page.setDefaultTimeout(10000);
  for (const script of initScripts) await page.addInitScript(script);
  const recorder = await PageRecorder.attach(page);
  return { page, recorder };
}

async function load(page, url) {
  const response = await page.goto(url, { waitUntil: 'load' });
  await page.waitForLoadState('networkidle');
  return response;
}

function text(page, selector) {
  return page.locator(selector).textContent();
}

async function connectFake(page, baudRate) {
  await page.selectOption('#baud-rate', String(baudRate));
  await page.click('#connect');
  await page.waitForFunction(() => document.body.dataset.connection === 'connected');
}

// Feeds one reading and lets a second of page time pass, so readings arrive a second apart.
async function feed(page, line) {
  await page.evaluate((data) => window.fakeSerial.send(data), line);
  await page.clock.runFor(1000);
}

describe('launcher serving the web app to Chromium', { timeout: 150000 }, () => {
  before(async () => {
    await mkdir(shots, { recursive: true });
    launcher = await startLauncher({ program, cwd: repoRoot, webRoot: path.join(repoRoot, 'webapp') });
    browser = await launchChromium();
    browser.context.on('response', (response) => answers.push(response));
  });

  after(async () => {
    await browser?.close();
    await launcher?.stop();
  });

  it('hands the app page to the desktop opener at start', async () => {
    const deadline = Date.now() + 5000;
    let opened = await launcher.openedAddresses();
    while (!opened.includes(APP_URL) && Date.now() < deadline) {
      await sleep(100);
      opened = await launcher.openedAddresses();
    }
    assert.deepEqual(opened, [APP_URL]);
  });

  it('lands on /gmc.html through a 302 from / and /index.html', async () => {
    const { page } = await openPage();
    for (const start of [BASE_URL, `${BASE_URL}index.html`, `${BASE_URL}?from=test`]) {
      const response = await load(page, start);
      assert.equal(page.url(), APP_URL, start);
      assert.equal(response.status(), 200);
      const first = response.request().redirectedFrom();
      assert.ok(first, `${start} was not redirected`);
      assert.equal(first.url(), start);
      const redirect = await first.response();
      assert.equal(redirect.status(), 302);
      assert.equal(redirect.headers().location, '/gmc.html');
    }
    await page.close();
  });

  for (const name of PAGES) {
    it(`loads ${name} with every script, style and image, and no error`, async () => {
      const { page, recorder } = await openPage();
      const response = await load(page, BASE_URL + name);
      assert.equal(response.status(), 200);
      assert.deepEqual(recorder.errors, []);
      for (const answer of recorder.responses) {
        assert.equal(answer.status(), 200, answer.url());
        const type = CONTENT_TYPES[path.extname(new URL(answer.url()).pathname)];
        assert.match(answer.headers()['content-type'] ?? '', type ?? /^$/, answer.url());
      }
      const received = new Set(recorder.responses.map((answer) => answer.url()));

      const found = await page.evaluate(() => ({
        files: [
          ...[...document.querySelectorAll('script[src]')].map((element) => element.src),
          ...[...document.querySelectorAll('link[rel="stylesheet"]')].map((element) => element.href),
          ...[...document.images].map((image) => image.src),
        ],
        resources: performance.getEntriesByType('resource').map((entry) => ({ url: entry.name, status: entry.responseStatus })),
        brokenImages: [...document.images].filter((image) => !image.complete || image.naturalWidth === 0).map((image) => image.src),
        sheets: [...document.styleSheets].map((sheet) => ({ url: sheet.href, rules: sheet.cssRules.length })),
      }));
      assert.ok(found.files.some((file) => file.endsWith('.js')), 'the page loads no script');
      for (const file of found.files) assert.ok(received.has(file), `${file} was not fetched`);
      // Module imports appear only here, not in the markup.
      for (const { url, status } of found.resources) {
        assert.equal(status, 200, url);
        assert.ok(received.has(url), `${url} not seen on the network`);
      }
      assert.deepEqual(found.brokenImages, []);
      for (const sheet of found.sheets) assert.ok(sheet.rules > 0, `${sheet.url} has no rules`);

      await page.screenshot({ path: path.join(shots, name.replace('.html', '.png')), fullPage: true });
      await page.close();
    });
  }

  it('offers Web Serial under a permissions policy that keeps it to this origin', async () => {
    const { page, recorder } = await openPage();
    await load(page, APP_URL);
    const top = await page.evaluate((features) => {
      const policy = document.permissionsPolicy ?? document.featurePolicy;
      return {
        serial: 'serial' in navigator,
        secure: window.isSecureContext,
        policy: Boolean(policy),
        allowed: policy ? features.filter((feature) => policy.allowsFeature(feature)) : [],
      };
    }, FEATURES);
    assert.deepEqual(top, { serial: true, secure: true, policy: true, allowed: FEATURES });

    // These features default to this origin anyway; what shows the header at work is that another
    // origin cannot have them even when its frame is given them explicitly.
    const otherOrigin = APP_URL.replace('127.0.0.1', 'localhost');
    await page.evaluate((src) => new Promise((resolve, reject) => {
      const frame = document.createElement('iframe');
      frame.allow = 'serial; usb; fullscreen';
      frame.src = src;
      frame.addEventListener('load', resolve);
      frame.addEventListener('error', reject);
      document.body.append(frame);
    }), otherOrigin);
    const frame = page.frames().find((candidate) => candidate.url() === otherOrigin);
    assert.ok(frame, 'the other-origin frame did not load');
    const inFrame = await frame.evaluate((features) => {
      const policy = document.permissionsPolicy ?? document.featurePolicy;
      return features.filter((feature) => policy.allowsFeature(feature));
    }, FEATURES);
    assert.deepEqual(inFrame, []);
    assert.deepEqual(recorder.errors, []);
    await page.close();
  });

  for (const name of PAGES) {
    it(`fetches all of ${name} from the server again on reload`, async () => {
      const { page, recorder } = await openPage();
      await load(page, BASE_URL + name);
      const first = recorder.networkEntries();
      recorder.reset();
      await page.reload({ waitUntil: 'load' });
      await page.waitForLoadState('networkidle');
      const again = recorder.networkEntries();

      // The same files, each fetched at least once more (the icon's fetch may come and go).
      const urls = (entries) => [...new Set(entries.map((entry) => entry.url))].sort();
      assert.ok(urls(first).length >= 3, `only ${first.length} requests on the first load`);
      assert.deepEqual(urls(again), urls(first));
      for (const entry of again) {
        assert.equal(entry.status, 200, entry.url);
        assert.equal(entry.cached, false, `${entry.url} came from a cache`);
        assert.ok(entry.bytes > 0, `${entry.url} carried no bytes over the network`);
      }
      for (const answer of recorder.responses) assert.equal(answer.fromServiceWorker(), false, answer.url());
      assert.deepEqual(recorder.errors, []);
      await page.close();
    });
  }

  it('logs, counts and plots the lines of a connected counter', async () => {
    const { page, recorder } = await openPage(installFakeSerial);
    await page.clock.install();
    await load(page, APP_URL);
    await connectFake(page, 57600);
    assert.deepEqual(await page.evaluate(() => window.fakeSerial.state.baudRates), [57600]);
    assert.match(await text(page, '#status'), /57600 baud/);
    assert.equal(await page.isDisabled('#connect'), true);

    // A line split across two reads, and one without a number.
    await page.evaluate(() => window.fakeSerial.send('CPM: 1'));
    await feed(page, '2\r\nboard ready\r\nCPM: 30\r\n');
    await page.waitForFunction(() => document.querySelectorAll('#log li').length === 3);
    assert.deepEqual(await page.locator('#log li span').allTextContents(), ['CPM: 12', 'board ready', 'CPM: 30']);
    assert.equal(await page.locator('#log li.has-count').count(), 2);
    const stats = ['#stat-last', '#stat-min', '#stat-max', '#stat-mean', '#stat-count'];
    assert.deepEqual(await Promise.all(stats.map((id) => text(page, id))), ['30', '12', '30', '21', '2']);
    assert.equal(await page.locator('#plot').getAttribute('data-points'), '2');

    const readings = [24, 19, 27, 22, 25, 18, 23, 26, 21, 24, 20, 28, 45, 52, 47, 49, 55, 44, 50, 48];
    for (const value of readings) await feed(page, `CPM: ${value}\r\n`);
    await page.waitForFunction((n) => document.getElementById('plot').dataset.points === String(n), readings.length + 2);
    assert.equal(await text(page, '#stat-max'), '55');
    await page.screenshot({ path: path.join(shots, 'gmc_connected.png'), fullPage: true });

    await page.click('#disconnect');
    await page.waitForFunction(() => document.body.dataset.connection === 'idle');
    assert.equal(await text(page, '#status'), 'Disconnected.');
    assert.equal(await page.evaluate(() => window.fakeSerial.state.closed), 1);
    assert.equal(await page.isDisabled('#connect'), false);
    assert.equal(await page.isDisabled('#disconnect'), true);

    await page.click('#clear');
    assert.equal(await page.locator('#log li').count(), 0);
    assert.equal(await text(page, '#stat-count'), '0');
    assert.deepEqual(recorder.errors, []);
    await page.close();
  });

  it('flashes the board view once for every counted pulse', async () => {
    const { page, recorder } = await openPage(installFakeSerial);
    await page.clock.install();
    await load(page, `${BASE_URL}gmc_interactive.html`);
    // The counter page's choice is remembered for this origin.
    assert.equal(await page.inputValue('#baud-rate'), '57600');
    await page.check('#sound');
    await connectFake(page, 9600);
    assert.deepEqual(await page.evaluate(() => window.fakeSerial.state.baudRates), [9600]);
    assert.equal(await page.locator('#board.powered').count(), 1);

    await feed(page, '7\r\n');
    await page.waitForFunction(() => document.getElementById('pulses').textContent === '7');
    await feed(page, 'CPS 3\r\n');
    await page.waitForFunction(() => document.getElementById('pulses').textContent === '10');
    assert.equal(await text(page, '#last-count'), '3');
    assert.equal(await text(page, '#readings'), '2');
    await feed(page, 'HV ok\r\n');
    await page.waitForFunction(() => document.getElementById('last-line').textContent === 'HV ok');
    assert.equal(await text(page, '#last-count'), '3');
    assert.equal(await text(page, '#pulses'), '10');
    await page.screenshot({ path: path.join(shots, 'gmc_interactive_connected.png'), fullPage: true });

    await page.click('#disconnect');
    await page.waitForFunction(() => document.body.dataset.connection === 'idle');
    assert.equal(await page.locator('#board.powered').count(), 0);
    assert.deepEqual(recorder.errors, []);
    await page.close();
  });

  it('says why it cannot connect without Web Serial or a secure context', async () => {
    const cases = [
      { script: removeSerial, page: 'gmc.html', says: /no Web Serial support/ },
      { script: removeSerial, page: 'gmc_interactive.html', says: /no Web Serial support/ },
      { script: pretendInsecure, page: 'gmc.html', says: /not a secure context/ },
    ];
    for (const { script, page: name, says } of cases) {
      const { page, recorder } = await openPage(script);
      await load(page, BASE_URL + name);
      assert.equal(await page.isVisible('#support-notice'), true, name);
      assert.match(await text(page, '#support-notice'), says);
      assert.equal(await page.isDisabled('#connect'), true);
      assert.equal(await page.isDisabled('#baud-rate'), true);
      assert.deepEqual(recorder.errors, []);
      if (name === 'gmc.html' && script === removeSerial) {
        await page.screenshot({ path: path.join(shots, 'gmc_no_serial.png'), fullPage: true });
      }
      await page.close();
    }
  });

  it('prints the manual on A4 paper without the page header', async () => {
    const { page } = await openPage();
    await load(page, `${BASE_URL}gm_manual.html`);
    await page.emulateMedia({ media: 'print' });
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.site-header')).display), 'none');
    const pdfPath = path.join(shots, 'gm_manual.pdf');
    await page.pdf({ path: pdfPath, preferCSSPageSize: true, printBackground: true });
    const pdf = (await readFile(pdfPath)).toString('latin1');
    const boxes = [...pdf.matchAll(/\/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]/g)].map((m) => [Number(m[1]), Number(m[2])]);
    assert.ok(boxes.length >= 1 && boxes.length <= 3, `${boxes.length} pages`);
    // A4 is 595.3 by 841.9 points.
    for (const [width, height] of boxes) {
      assert.ok(Math.abs(width - 595.3) < 2 && Math.abs(height - 841.9) < 2, `page of ${width} x ${height} pt`);
    }
    await page.close();
  });

  it('sent Permissions-Policy and Cache-Control on every answer', () => {
    assert.ok(answers.length > 20, `only ${answers.length} answers seen`);
    assert.ok(answers.some((answer) => answer.status() === 302), 'no redirect among the answers');
    for (const answer of answers) {
      const headers = answer.headers();
      assert.equal(headers['permissions-policy'], PERMISSIONS_POLICY, answer.url());
      assert.equal(headers['cache-control'], 'no-store', answer.url());
    }
  });

  it('stops on SIGTERM and frees the port', async () => {
    await browser.close();
    browser = null;
    const ended = await launcher.stop();
    launcher = null;
    // Ended by its own handler, with status 0: a process the signal killed ends with no code.
    assert.deepEqual(ended, { code: 0, signal: null, killed: false, portFree: true });
  });
});
