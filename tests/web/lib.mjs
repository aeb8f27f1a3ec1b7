// What the browser tests and the figures script share: a local server for the site, headless
// Chromium, and reading the page's screen back as rows of text and colours.
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';

export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium-headless-shell';

export async function loadPuppeteer() {
  try {
    return (await import('puppeteer-core')).default;
  } catch {
    return null;
  }
}

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.woff': 'font/woff', '.txt': 'text/plain; charset=utf-8',
  '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json',
};

// The site from a static server of our own, in this process, so that it ends with the tests;
// it gives each file the type a static host gives it (the .wasm application/wasm).
export async function serve(siteDir) {
  const server = http.createServer(async (request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.resolve(siteDir, name);
    if (!file.startsWith(path.resolve(siteDir))) {
      response.writeHead(403).end();
      return;
    }
    try {
      const bytes = await readFile(file);
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      response.end(bytes);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, stop: () => { server.closeAllConnections(); server.close(); } };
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
