// Folders and files with awkward names, reached the way a browser reaches them: Chromium follows
// the trailing-slash redirects and clicks the listing's links, and Node's fetch follows the
// redirects too.
//
//   node --test names.test.js          (program from OSTREL_GMC_PROGRAM or the default)
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launchChromium } from './support/browser.js';
import { BASE_URL, startLauncher } from './support/launcher.js';

const repoRoot = path.resolve(fileURLToPath(new URL('../..', import.meta.url)));
const program = path.resolve(process.env.OSTREL_GMC_PROGRAM ?? path.join(repoRoot, 'build/linux/ostrel-gmc'));

const NAMES = ['a b', '50%', 'a?b', 'c#d', 'x&y', '&copy', '&lt;x', 'say "hi"', '<b>', 'ü €', 'a:b',
  '.hidden', 'we ird ü %&#'];
const HERE = '<pre>\n<a href="here.txt">here.txt</a>\n</pre>\n';
// A colon is refused in every name that a request asks for, so its address gets that refusal.
const REFUSED = { status: 500, body: '500 Internal Server Error\n' };

function fileContent(name) {
  return `${name}\n`;
}

// That `got` is what the folder (a path ending in "/") or the file at `wanted` answers, from there.
function assertReaches(got, wanted, message) {
  if (wanted.includes(':')) {
    assert.deepEqual({ status: got.status, body: got.body }, REFUSED, message);
    return;
  }
  const body = wanted.endsWith('/') ? HERE : fileContent(wanted.slice(wanted.lastIndexOf('/') + 1));
  assert.deepEqual(got, { status: 200, body, path: wanted }, message);
}

function address(wanted) {
  return BASE_URL + wanted.slice(1).split('/').map(encodeURIComponent).join('/');
}

// The path as names, or as sent where it does not decode.
function reached(status, body, url) {
  const { pathname } = new URL(url);
  let decoded = pathname;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    // a lone "%" stays as it is
  }
  return { status, body, path: decoded };
}

let webRoot = null;
let launcher = null;
let browser = null;
let page = null;

async function visit(url) {
  const response = await page.goto(url, { waitUntil: 'load' });
  return reached(response.status(), (await response.body()).toString(), page.url());
}

describe('awkward names in the served folder', { timeout: 60000 }, () => {
  before(async () => {
    webRoot = await mkdtemp(path.join(os.tmpdir(), 'ostrel-gmc-names-'));
    await writeFile(path.join(webRoot, 'gmc.html'), '<!doctype html><title>gmc</title>\n');
    for (const name of NAMES) {
      await mkdir(path.join(webRoot, 'folders', name), { recursive: true });
      await writeFile(path.join(webRoot, 'folders', name, 'here.txt'), 'here\n');
      await mkdir(path.join(webRoot, 'files'), { recursive: true });
      await writeFile(path.join(webRoot, 'files', name), fileContent(name));
    }
    launcher = await startLauncher({ program, cwd: webRoot, webRoot });
    browser = await launchChromium();
    page = await browser.context.newPage();
    page.setDefaultTimeout(10000);
  });

  after(async () => {
    await browser?.close();
    await launcher?.stop();
    if (webRoot) await rm(webRoot, { recursive: true, force: true });
  });

  it('Chromium follows the redirects to each folder and file', async () => {
    for (const name of NAMES) {
      for (const wanted of [`/folders/${name}/`, `/files/${name}`]) {
        const asked = wanted.endsWith('/') ? address(wanted.slice(0, -1)) : `${address(wanted)}/`;
        assertReaches(await visit(asked), wanted, asked);
      }
    }
  });

  it('Chromium reaches each entry through its link in the listing', async () => {
    for (const [folder, suffix] of [['/folders/', '/'], ['/files/', '']]) {
      for (const name of NAMES) {
        await visit(BASE_URL + folder.slice(1));
        const [response] = await Promise.all([
          page.waitForEvent('response', (answer) => answer.request().isNavigationRequest()),
          page.getByRole('link', { name: name + suffix, exact: true }).click(),
        ]);
        await page.waitForLoadState('load');
        const got = reached(response.status(), (await response.body()).toString(), page.url());
        assertReaches(got, folder + name + suffix, `${folder} ${name}`);
      }
    }
  });

  it("Node's fetch follows the redirects to each folder and file", async () => {
    for (const name of NAMES) {
      for (const wanted of [`/folders/${name}/`, `/files/${name}`]) {
        const asked = wanted.endsWith('/') ? address(wanted.slice(0, -1)) : `${address(wanted)}/`;
        const response = await fetch(`${asked}?v=%23`, { redirect: 'follow' });
        assertReaches(reached(response.status, await response.text(), response.url), wanted, asked);
      }
    }
  });
});
