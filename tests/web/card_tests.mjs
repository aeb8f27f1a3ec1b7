// The result card in a real browser: its entries and percentages are the full report's first
// rows, its text reaches the clipboard, its picture is a PNG of 1200x630.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { readScreen, waitForScreen, waitForText } from './lib.mjs';

// Where the screenshots go, to be looked at after a run.
export const SHOTS = process.env.DALVEN_SHOTS || tmpdir();

async function cardPage(context, url, query) {
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await context.overridePermissions(new URL(url).origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await page.setViewport({ width: 1600, height: 900 });
  await page.goto(url + query);
  return page;
}

// The rows of a table screen below its heading: label and percentage, as the report prints them.
function tableRows(screen) {
  return screen.slice(2).map((r) => /^[ \d]\d (.{23}) {4}(.{5})/.exec(r.text)).filter(Boolean)
    .map((m) => ({ label: m[1].trimEnd(), percentage: m[2].trim() }));
}

// Leaves each report table with a key, keeping the first three rows of the full report's two.
async function throughTheReports(page) {
  const full = {};
  for (const [heading, key] of [['Ваша национальная структура', 'races'], ['Ваша профессиональная структура', 'professions'],
    ['Укрупненная статистика по расе'], ['Национальная структура'], ['Профессиональная структура']]) {
    const screen = await waitForScreen(page, (all, rows) => rows[0].text.trimEnd() === heading && tableRows(rows).length > 0);
    if (key) full[key] = tableRows(screen).slice(0, 3);
    await page.keyboard.press('x');
  }
  return full;
}

async function cardFigures(page) {
  await page.waitForSelector('#card[data-ready="yes"]:not([hidden])', { timeout: 15000 });
  return page.evaluate(() => ({
    bars: [...document.querySelectorAll('#card .bar')].map((b) => ({ label: b.dataset.label, percentage: b.dataset.percentage })),
    headings: [...document.querySelectorAll('#card h3')].map((h) => h.textContent),
    share: document.querySelector('#card .share').textContent,
  }));
}

function pngSize(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'PNG signature');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

async function waitForFile(dir, timeout = 10000) {
  const start = Date.now();
  for (;;) {
    const done = readdirSync(dir).filter((n) => !n.endsWith('.crdownload'));
    if (done.length) return join(dir, done[0]);
    if (Date.now() - start > timeout) throw new Error('no file was downloaded');
    await new Promise((r) => setTimeout(r, 50));
  }
}

export const cardTests = {
  async 'the result card: the full report\'s first rows, the text copied, a PNG of 1200x630'({ context, url }) {
    const page = await cardPage(context, url, '?now');
    await waitForText(page, 'ПРОБЕЛ');
    await page.keyboard.press('Space');
    for (let q = 1; q <= 52; ++q) {
      await waitForScreen(page, (all) => all.includes(`Вопрос  ${q}  из  52`) && all.includes('Ваш выбор'));
      await page.keyboard.press(String(1 + (q % 3)));  // every question has at least 3 answers
    }
    const full = await throughTheReports(page);
    const card = await cardFigures(page);
    await waitForText(page, 'Записать log в файл?');

    assert.deepEqual(card.bars, [...full.races, ...full.professions]);
    assert.equal(card.headings[0], `Раса: ${full.races[0].label}, ${full.races[0].percentage} %`);
    assert.equal(card.headings[1], `Профессия: ${full.professions[0].label}, ${full.professions[0].percentage} %`);
    assert.equal(card.share, `Дальвен Тест: я ${full.races[0].label}, по ремеслу ${full.professions[0].label}. Арда предупреждена.`);

    await page.screenshot({ path: join(SHOTS, 'dalven-card-page.png') });
    await (await page.$('#card')).screenshot({ path: join(SHOTS, 'dalven-card.png') });

    await page.click('#card-copy');
    await page.waitForSelector('#card[data-copied]');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    const list = (rows) => rows.map((r) => `${r.label} ${r.percentage} %`).join(', ');
    assert.equal(copied, [card.share, 'Раса: ' + list(full.races), 'Профессия: ' + list(full.professions),
      'Пройти тест: ' + new URL(url).origin + '/'].join('\n'));

    const downloads = mkdtempSync(join(tmpdir(), 'dalven-card-'));
    try {
      const session = await page.createCDPSession();
      await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, browserContextId: context.id });
      await page.click('#card-png');
      const file = await waitForFile(downloads);
      assert.match(file, /dalven-result\.png$/);
      const bytes = readFileSync(file);
      assert.deepEqual(pngSize(bytes), { width: 1200, height: 630 });
      writeFileSync(join(SHOTS, 'dalven-card-picture.png'), bytes);
    } finally {
      rmSync(downloads, { recursive: true, force: true });
    }

    // The check box takes the card away and brings it back; the program's screen stays as it is.
    const before = await readScreen(page);
    await page.click('#sw-info');
    assert.equal(await page.$eval('#card', (c) => c.hidden), true);
    await page.click('#sw-info');
    assert.equal(await page.$eval('#card', (c) => c.hidden), false);
    assert.deepEqual(await readScreen(page), before);
    assert.deepEqual(page.errors, []);
  },

  async 'the result card of a replayed log under /SER leaves races 20 and 21 out'({ context, url }) {
    // Race 20 has the largest score; races 3 and 13 tie behind it, and the earlier heads the table;
    // of the four races at 4, the exchange sort puts Вастак first, as in the terminal's replay.
    const races = Array.from({ length: 21 }, (_, i) => (i + 1) % 5);
    races[19] = 90;
    races[2] = races[12] = 12;
    const professions = Array.from({ length: 11 }, (_, i) => i + 1);
    const dir = mkdtempSync(join(tmpdir(), 'dalven-log-'));
    const log = join(dir, 'ser.log');
    writeFileSync(log, [...races, ...professions].map((v) => ` ${v} \r\n`).join(''));
    try {
      const page = await cardPage(context, url, '?load&ser');
      await waitForText(page, 'Имя файла лога');
      await (await page.$('#upload')).uploadFile(log);
      await page.waitForFunction(() => document.querySelectorAll('#logs li').length === 1);
      await page.keyboard.type('ser.log');
      await page.keyboard.press('Enter');
      const full = await throughTheReports(page);
      const card = await cardFigures(page);
      assert.deepEqual(full.races.map((r) => r.label), ['Нолдор', 'Гном', 'Вастак']);
      assert.deepEqual(card.bars, [...full.races, ...full.professions]);
      assert.equal(card.headings[0], `Раса: Нолдор, ${full.races[0].percentage} %`);
      assert.equal(card.headings[1], `Профессия: Владыка, ${full.professions[0].percentage} %`);
      assert.ok(!JSON.stringify(card).includes('Эллери Ахе'));
      assert.deepEqual(page.errors, []);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  },
};
