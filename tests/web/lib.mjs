// What the browser tests and the figures script share: a local server for the site, headless
// Chromium, and reading the page's screen back as rows of text and colours.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import net from 'node:net';

export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium-headless-shell';

export async function loadPuppeteer() {
  try {
    return (await import('puppeteer-core')).default;
  } catch {
    return null;
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

// python3's http.server gives the .wasm its type, so the page loads as from any static host.
export async function serve(siteDir) {
  const port = await freePort();
  const child = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', siteDir],
    { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 100; ++i) {
    const up = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (up) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  return { url, stop: () => child.kill() };
}

export async function launch(puppeteer) {
  const args = ['--disable-gpu', '--autoplay-policy=no-user-gesture-required'];
  // Chromium's sandbox refuses to run as root; anyone else keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: CHROMIUM, headless: true, args });
}

export function browserAvailable() {
  return existsSync(CHROMIUM);
}

// The 25 rows of #screen: their text, and each cell's colour as one hexadecimal digit.
export async function readScreen(page) {
  return page.evaluate(() => {
    const rows = [...document.querySelectorAll('#screen > .row')];
    return rows.map((row) => {
      let colors = '';
      for (const span of row.children) {
        const color = /\bc(\d+)\b/.exec(span.className);
        colors += (color ? Number(color[1]).toString(16) : '7').repeat([...span.textContent].length);
      }
      return { text: row.textContent, colors };
    });
  });
}

export async function waitForScreen(page, predicate, timeout = 15000) {
  const start = Date.now();
  for (;;) {
    const screen = await readScreen(page);
    if (predicate(screen.map((r) => r.text).join('\n'), screen)) return screen;
    if (Date.now() - start > timeout) {
      throw new Error('screen never matched; it shows:\n' + screen.map((r) => r.text).join('\n'));
    }
    await new Promise((r) => setTimeout(r, 20));
  }
}

export const waitForText = (page, text, timeout) => waitForScreen(page, (all) => all.includes(text), timeout);
