// Debian's Chromium, headless, with a profile of its own that starts empty and is removed after.
import { accessSync, constants, rmSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export function findOnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    if (!dir) continue;
    const candidate = path.join(dir, name);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  return null;
}

export async function launchChromium() {
  const executablePath = findOnPath('chromium');
  if (executablePath === null) throw new Error('chromium is not on PATH (apt-get install chromium)');
  // Chromium's sandbox cannot start as root.
  const asRoot = process.getuid?.() === 0;
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    ...(asRoot ? ['--no-sandbox'] : []),
  ];
  const userDataDir = await mkdtemp(path.join(os.tmpdir(), 'ostrel-gmc-chromium-'));
  const removeProfile = () => rmSync(userDataDir, { recursive: true, force: true });
  process.once('exit', removeProfile);
  try {
    const context = await chromium.launchPersistentContext(userDataDir, {
      executablePath,
      headless: true,
      chromiumSandbox: !asRoot,
      args,
      viewport: { width: 1280, height: 900 },
      timeout: 30000,
    });
    return {
      context,
      async close() {
        await context.close().catch(() => {});
        process.removeListener('exit', removeProfile);
        await rm(userDataDir, { recursive: true, force: true });
      },
    };
  } catch (error) {
    process.removeListener('exit', removeProfile);
    await rm(userDataDir, { recursive: true, force: true });
    throw error;
  }
}
