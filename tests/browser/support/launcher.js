// Starts the real launcher for the browser test and takes it down again, whatever happens.
import { spawn } from 'node:child_process';
import { rmSync } from 'node:fs';
import { chmod, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const HOST = '127.0.0.1';
export const PORT = 8012;
export const BASE_URL = `http://${HOST}:${PORT}/`;
export const APP_URL = `${BASE_URL}gmc.html`;

const OUTPUT_LIMIT = 64 * 1024;

export function portAnswers(timeoutMs = 200) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: HOST, port: PORT });
    const done = (answered) => {
      socket.destroy();
      resolve(answered);
    };
    socket.setTimeout(timeoutMs, () => done(false));
    socket.once('connect', () => done(true));
    socket.once('error', () => done(false));
  });
}

async function waitUntil(condition, timeoutMs, stepMs = 100) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await condition()) return true;
    await sleep(stepMs);
  }
  return condition();
}

// Stands in for the desktop's opener, so that the launcher's own browser launch only leaves a note.
async function fakeOpener(dir) {
  const bin = path.join(dir, 'bin');
  const record = path.join(dir, 'opened.txt');
  await mkdir(bin);
  const script = `#!/bin/sh\nprintf '%s\\n' "$*" >> '${record}'\n`;
  await writeFile(path.join(bin, 'xdg-open'), script);
  await chmod(path.join(bin, 'xdg-open'), 0o755);
  return { bin, record };
}

export async function startLauncher({ program, webRoot, cwd, readyTimeoutMs = 15000 }) {
  if (await portAnswers()) {
    throw new Error(`something already answers on ${HOST}:${PORT}; stop it before running this test`);
  }
  const dir = await mkdtemp(path.join(os.tmpdir(), 'ostrel-gmc-browser-'));
  const opener = await fakeOpener(dir);
  const env = {
    ...process.env,
    PATH: `${opener.bin}${path.delimiter}${process.env.PATH ?? '/usr/bin:/bin'}`,
    OSTREL_GMC_WEBROOT: webRoot,
  };

  let output = '';
  const keep = (chunk) => {
    output = (output + chunk).slice(-OUTPUT_LIMIT);
  };
  const child = spawn(program, [], { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.stdout.setEncoding('utf8').on('data', keep);
  child.stderr.setEncoding('utf8').on('data', keep);
  const exited = new Promise((resolve) => {
    child.once('exit', (code, signal) => resolve({ code, signal }));
    child.once('error', (error) => resolve({ error }));
  });
  let exit = null;
  exited.then((result) => {
    exit = result;
  });

  // The test runner may be stopped from outside; the launcher must not outlive it on the fixed port.
  const killNow = () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    rmSync(dir, { recursive: true, force: true });
  };
  const onSignal = (signal) => {
    killNow();
    process.exit(128 + os.constants.signals[signal]);
  };
  process.once('exit', killNow);
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.once(signal, onSignal);

  const launcher = {
    child,
    output: () => output,
    // The addresses the launcher handed to the desktop's opener, in order.
    async openedAddresses() {
      const text = await readFile(opener.record, 'utf8').catch(() => '');
      return text.split('\n').filter(Boolean);
    },
    // SIGTERM, then SIGKILL if it lingers; resolves to how it ended (code, signal, whether it had to
    // be killed) and whether the port is free again.
    async stop(graceMs = 5000) {
      let killed = false;
      if (exit === null) {
        child.kill('SIGTERM');
        await Promise.race([exited, sleep(graceMs)]);
        if (exit === null) {
          child.kill('SIGKILL');
          killed = true;
          await exited;
        }
      }
      const portFree = await waitUntil(async () => !(await portAnswers()), graceMs);
      process.removeListener('exit', killNow);
      for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.removeListener(signal, onSignal);
      await rm(dir, { recursive: true, force: true });
      return { ...exit, killed, portFree };
    },
  };

  await waitUntil(async () => exit !== null || portAnswers(), readyTimeoutMs);
  const ready = exit === null && (await portAnswers());
  if (!ready) {
    const how = exit?.error ? `could not be started: ${exit.error.message}`
      : exit ? `ended early (code ${exit.code}, signal ${exit.signal})`
        : `did not answer on ${HOST}:${PORT} within ${readyTimeoutMs} ms`;
    await launcher.stop();
    throw new Error(`launcher ${program} ${how}\n${output}`);
  }
  return launcher;
}
