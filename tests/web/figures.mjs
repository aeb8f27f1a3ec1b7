// Figures of the web edition, measured (not tested): transfer size of the site, load to title
// drawn, key to next question drawn, CPU share while waiting at a question; screenshots of the
// title, a question and a report at a desktop and at a phone size.
// Usage: node figures.mjs SITE_DIR OUT_DIR
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { launch, loadPuppeteer, serve, waitForText } from './lib.mjs';

const [siteDir, outDir] = process.argv.slice(2);
mkdirSync(outDir, { recursive: true });
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Transfer size: every file of the site as a server compressing with gzip sends it.
let total = 0;
for (const name of readdirSync(siteDir).sort()) {
  const bytes = readFileSync(path.join(siteDir, name));
  const gz = gzipSync(bytes, { level: 9 }).length;
  total += gz;
  console.log(`  ${name.padEnd(20)} ${String(bytes.length).padStart(8)} bytes, gzip ${String(gz).padStart(8)}`);
}
console.log(`transfer size (gzip): ${(total / 1024).toFixed(1)} KiB (${total} bytes)`);

const puppeteer = await loadPuppeteer();
const server = await serve(siteDir);
const browser = await launch(puppeteer);

async function freshPage(viewport = { width: 1280, height: 800 }) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(viewport);
  await page.bringToFront();
  return page;
}

// Load to title drawn: from the start of the navigation to the first rows drawn (the title).
const loads = [];
for (let i = 0; i < 7; ++i) {
  const page = await freshPage();
  await page.goto(server.url);
  await waitForText(page, 'ПРОБЕЛ');
  loads.push(await page.evaluate(() => ({ drawn: performance.getEntriesByName('dalven-first-draw')[0].startTime })));
  await page.browserContext().close();
}
console.log(`load to title drawn: median ${median(loads.map((l) => l.drawn)).toFixed(1)} ms ` +
  `(${loads.map((l) => l.drawn.toFixed(0)).join(', ')})`);

// Key to next question drawn: from the key event to the new question in the DOM, and to the
// next frame after it.
{
  const page = await freshPage();
  await page.goto(server.url + '?now');
  await waitForText(page, 'ПРОБЕЛ');
  await page.keyboard.press('Space');
  await waitForText(page, 'Вопрос  1  из  52');
  await page.evaluate(() => {
    window.figures = [];
    let pressed = 0;
    document.addEventListener('keydown', (e) => { pressed = e.timeStamp; }, true);
    new MutationObserver(() => {
      if (!pressed || !document.querySelector('#screen > .row').textContent.includes('Вопрос')) return;
      const dom = performance.now() - pressed;
      const at = pressed;
      pressed = 0;
      requestAnimationFrame(() => setTimeout(() => window.figures.push({ dom, frame: performance.now() - at })));
    }).observe(document.querySelector('#screen > .row'), { childList: true, subtree: true, characterData: true });
  });
  for (let q = 1; q < 30; ++q) {
    await waitForText(page, `Вопрос  ${q}  из  52`);
    await new Promise((r) => setTimeout(r, 50));
    await page.keyboard.press('1');
    await waitForText(page, `Вопрос  ${q + 1}  из  52`);
  }
  await new Promise((r) => setTimeout(r, 100));
  const f = await page.evaluate(() => window.figures);
  console.log(`key to next question in the page: median ${median(f.map((x) => x.dom)).toFixed(2)} ms, ` +
    `max ${Math.max(...f.map((x) => x.dom)).toFixed(2)} ms; to the next frame: median ` +
    `${median(f.map((x) => x.frame)).toFixed(1)} ms, max ${Math.max(...f.map((x) => x.frame)).toFixed(1)} ms (${f.length} keys)`);

  // CPU share while the page waits at a question.
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const metric = (all, name) => all.metrics.find((m) => m.name === name).value;
  const before = await cdp.send('Performance.getMetrics');
  await new Promise((r) => setTimeout(r, 5000));
  const after = await cdp.send('Performance.getMetrics');
  const share = (metric(after, 'TaskDuration') - metric(before, 'TaskDuration')) /
                (metric(after, 'Timestamp') - metric(before, 'Timestamp'));
  console.log(`CPU share waiting at a question for 5 s: ${(share * 100).toFixed(3)} %`);
  await page.browserContext().close();
}

// Screenshots: the title, question 1 and the first report table.
for (const [size, viewport] of [['desktop', { width: 1280, height: 800 }],
  ['phone', { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true }]]) {
  const page = await freshPage(viewport);
  await page.goto(server.url + '?now');
  await waitForText(page, 'ПРОБЕЛ');
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: path.join(outDir, `${size}-title.png`) });
  await page.keyboard.press('Space');
  await waitForText(page, 'Ваш выбор');
  await page.screenshot({ path: path.join(outDir, `${size}-question.png`) });
  for (let q = 1; q <= 52; ++q) {
    await waitForText(page, `Вопрос  ${q}  из  52`);
    await page.keyboard.press(String(1 + (q % 3)));
  }
  await waitForText(page, 'Ваша национальная структура');
  await new Promise((r) => setTimeout(r, 200));
  await page.screenshot({ path: path.join(outDir, `${size}-report.png`) });
  await page.browserContext().close();
}
console.log(`screenshots in ${outDir}`);

await browser.close();
server.stop();
