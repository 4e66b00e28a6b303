// Shared by the pane tests and the pane benchmark: lays out a temporary
// program folder (a copy of sample/ plus the server executable), starts the
// real server in it, and launches Debian's Chromium headless.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const SAMPLE = path.join(ROOT, 'sample');
export const PORT = 3899;
export const ORIGIN = `http://localhost:${PORT}`;
export const PANE_URL = `${ORIGIN}/index.html`;
const EXE_NAME = 'Brixom Icon Library';

export function serverExe() {
  const exe = process.env.BRIXOM_EXE;
  if (!exe) throw new Error('BRIXOM_EXE is not set: give the path of the server executable, e.g. "build/debug/Brixom Icon Library"');
  const full = path.resolve(ROOT, exe);
  if (!fs.existsSync(full)) throw new Error(`BRIXOM_EXE names no file: ${full}`);
  return full;
}

function portFree(port) {
  return new Promise((resolve) => {
    const probe = net.createServer();
    probe.once('error', () => resolve(false));
    probe.listen(port, '127.0.0.1', () => probe.close(() => resolve(true)));
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts the server from a fresh program folder. `prepare(dir)` may change
// the folder's files before the server starts. Returns {dir, stop}.
export async function startServer({ prepare } = {}) {
  const exe = serverExe();
  if (!(await portFree(PORT))) {
    throw new Error(`port ${PORT} is taken on 127.0.0.1: another Brixom server (or something else) is running; stop it first`);
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brixom-pane-'));
  fs.cpSync(SAMPLE, dir, { recursive: true });
  const inDir = path.join(dir, EXE_NAME);
  fs.copyFileSync(exe, inDir);
  fs.chmodSync(inDir, 0o755);
  if (prepare) await prepare(dir);

  const child = spawn(inDir, [], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  let exited = null;
  const exit = new Promise((resolve) => child.once('exit', (code, signal) => { exited = { code, signal }; resolve(); }));

  const describe = () => {
    const log = path.join(dir, 'server.log');
    const text = fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '(no server.log)';
    return `${output}\nserver.log:\n${text}`;
  };
  const deadline = Date.now() + 15000;
  for (;;) {
    if (exited) throw new Error(`the server ended at start-up (${JSON.stringify(exited)}):\n${describe()}`);
    try {
      const res = await fetch(`http://127.0.0.1:${PORT}/api/library`);
      if (res.ok) break;
    } catch { /* not listening yet */ }
    if (Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`the server did not answer within 15 s:\n${describe()}`);
    }
    await sleep(50);
  }

  const stop = async () => {
    if (!exited) {
      child.kill('SIGTERM');
      await Promise.race([exit, sleep(3000)]);
      if (!exited) { child.kill('SIGKILL'); await exit; }
    }
    fs.rmSync(dir, { recursive: true, force: true });
  };
  return { dir, stop, log: describe };
}

export const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Playwright gives every launch a fresh, temporary --user-data-dir of its own.
export async function launchBrowser() {
  const { chromium } = await import('playwright-core');
  const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
  if (!fs.existsSync(executablePath)) {
    throw new Error(`no Chromium at ${executablePath}: install Debian's chromium package (or set CHROMIUM)`);
  }
  return chromium.launch({ executablePath, headless: true, args: CHROMIUM_ARGS });
}

// A page whose Office.js request fails at once, as it does without a network.
export async function newPane(browser, { width = 800, height = 700, colorScheme = 'light', init } = {}) {
  const context = await browser.newContext({
    viewport: { width, height },
    colorScheme,
    acceptDownloads: true,
  });
  await context.route(/appsforoffice\.microsoft\.com/, (route) => route.abort('internetdisconnected'));
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(err));
  // init: a function, or [function, argument], run before the page's scripts.
  if (init) await (Array.isArray(init) ? page.addInitScript(init[0], init[1]) : page.addInitScript(init));
  return { context, page, errors };
}

export async function openPane(page) {
  await page.goto(PANE_URL);
  await page.waitForFunction(() => {
    const state = document.getElementById('state');
    return document.querySelector('#grid .tile') || (state && !state.hidden && state.dataset.busy !== 'true');
  });
}

export async function api(pathname, body) {
  const init = body === undefined ? {} : { method: 'POST', body: JSON.stringify(body) };
  const res = await fetch(`http://127.0.0.1:${PORT}${pathname}`, init);
  return { status: res.status, body: await res.json() };
}

// A PNG of width x height, transparent, with one opaque rectangle
// [x, y, w, h] in the colour rgb.
export function makePng(width, height, [x0, y0, w, h], rgb = [200, 40, 40]) {
  const rows = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 4);
    for (let x = 0; x < width; x++) {
      if (x >= x0 && x < x0 + w && y >= y0 && y < y0 + h) {
        row.set([...rgb, 255], 1 + x * 4);
      }
    }
    rows.push(row);
  }
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (tag, data) => {
    const body = Buffer.concat([Buffer.from(tag, 'ascii'), data]);
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Width and height from a PNG's IHDR.
export function pngSize(buf) {
  return { width: buf.readUInt32BE(16), height: buf.readUInt32BE(20) };
}

export function screenshotDir() {
  const dir = path.resolve(ROOT, process.env.BRIXOM_SCREENSHOTS || path.join('build', 'pane-screenshots'));
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}
