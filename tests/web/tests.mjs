// The browser tests, each on a fresh browser context (its own storage). The screens they expect
// come from native runs of the same answers (tests/run/web_screens_test.cpp).
import assert from 'node:assert/strict';
import { cpSync, readFileSync, writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { readScreen, serve, waitForScreen, waitForText } from './lib.mjs';

async function openPage(context, url, query = '', viewport = { width: 1280, height: 800 }) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (process.env.DALVEN_CONSOLE) {
    page.on('console', (m) => console.log('page:', m.text()));
    page.on('framenavigated', (f) => console.log('navigated:', f.url()));
    page.on('requestfinished', (r) => console.log('request:', r.url(), r.response() && r.response().status(), r.response() && r.response().fromCache()));
  }
  page.errors = errors;
  await page.setViewport(viewport);
  // Key events reach only the page in front.
  await page.bringToFront();
  await page.goto(url + query);
  return page;
}

function nativeRun(screensDir, name) {
  return JSON.parse(readFileSync(path.join(screensDir, name + '.json'), 'utf8'));
}

// After the significant report's animation the current colour is the one its last frame drew,
// and how many frames fit in its two seconds depends on the clock: the page may end on another
// colour than the native run. On those screens that one colour may stand for another, in every
// cell alike; every other cell's colour, and all the text, must be the same.
function sameScreen(shown, expected, afterAnimation) {
  const from = expected.colors[0][0];
  const to = afterAnimation ? shown[0].colors[0] : from;
  return shown.length === expected.rows.length && shown.every((row, r) => row.text === expected.rows[r] &&
    [...row.colors].every((c, i) => c === (expected.colors[r][i] === from ? to : expected.colors[r][i])));
}

function describeDifference(shown, expected) {
  const lines = [];
  shown.forEach((row, r) => {
    if (row.text !== expected.rows[r]) lines.push(`row ${r + 1} text\n  page:   |${row.text}|\n  native: |${expected.rows[r]}|`);
    else if (row.colors !== expected.colors[r]) lines.push(`row ${r + 1} colours\n  page:   ${row.colors}\n  native: ${expected.colors[r]}`);
  });
  return lines.join('\n');
}

// Waits until the page shows the native screen, row for row and colour for colour.
async function expectScreen(page, expected, what, timeout = 10000, afterAnimation = false) {
  try {
    await waitForScreen(page, (_, shown) => sameScreen(shown, expected, afterAnimation), timeout);
  } catch {
    assert.fail(`${what}: the page does not show the native screen\n` +
      describeDifference(await readScreen(page), expected));
  }
}

async function pressProgramKey(page, key) {
  if (key === ' ') await page.keyboard.press('Space');
  else if (key === '\r') await page.keyboard.press('Enter');
  else await page.keyboard.type(key);
}

// A keydown the way a Russian keyboard layout sends it.
async function typeRussian(page, text) {
  for (const ch of text) {
    await page.evaluate((key) => document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })), ch);
  }
}

const state = (page) => page.evaluate(() => document.body.dataset.state);
async function waitForEnd(page) {
  await page.waitForFunction(() => document.body.dataset.state === 'ended', { timeout: 10000 });
}

// The report screens: those shown when the keys after the answers (or the log's name) were taken.
const reportScreens = (run) => run.screens.slice(run.reportsFrom);

// After the name of a log at the prompt of /LOAD: the native program's reports of that log.
async function checkReplay(page, screensDir, what) {
  const run = nativeRun(screensDir, 'load');
  const reports = reportScreens(run);
  for (let i = 0; i < reports.length; ++i) {
    await expectScreen(page, reports[i], `${what}, report screen ${i + 1}`, 10000, i >= 3);
    await pressProgramKey(page, run.keys[run.reportsFrom + i]);
  }
  await expectScreen(page, run.final, `${what}, the last screen`, 10000, true);
  await waitForEnd(page);
}

export const tests = {
  async 'once opened, the page works offline: with the server gone a reload draws the title and a run starts'({ context, siteDir }) {
    // A server of its own, so that taking it down leaves the other tests theirs.
    const server = await serve(siteDir);
    let page;
    try {
      page = await openPage(context, server.url, '?now');
      await waitForText(page, 'ПРОБЕЛ');
      await page.evaluate(() => navigator.serviceWorker.ready);
      const manifest = await page.evaluate(async () => (await fetch(document.querySelector('link[rel=manifest]').href)).json());
      assert.equal(manifest.display, 'standalone');
      assert.equal(manifest.background_color, '#000000');
    } finally {
      server.stop();
    }
    await page.setOfflineMode(true);
    await page.reload();
    await waitForText(page, 'ПРОБЕЛ');
    await page.keyboard.press('Space');
    await waitForText(page, 'Вопрос  1  из  52');
    await page.keyboard.type('1');
    await waitForText(page, 'Вопрос  2  из  52');
    assert.deepEqual(page.errors, []);
  },

  async 'a new build of the site replaces the cache of the one before'({ context, siteDir }) {
    // A copy of the site whose worker then changes as a new build changes it: another cache name.
    const dir = mkdtempSync(path.join(tmpdir(), 'dalven-site-'));
    cpSync(siteDir, dir, { recursive: true });
    const server = await serve(dir);
    try {
      const page = await openPage(context, server.url);
      await waitForText(page, 'ПРОБЕЛ');
      await page.evaluate(() => navigator.serviceWorker.ready);
      const before = await page.evaluate(() => caches.keys());
      assert.equal(before.length, 1, `one cache: ${before}`);
      const worker = readFileSync(path.join(dir, 'sw.js'), 'utf8');
      writeFileSync(path.join(dir, 'sw.js'), worker.replace(before[0], 'dalven-nextbuild'));
      await page.evaluate(async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        await registration.update();
        const next = registration.installing || registration.waiting;
        if (next && next.state !== 'activated') {
          await new Promise((done) => next.addEventListener('statechange', () => next.state === 'activated' && done()));
        }
      });
      await page.waitForFunction(async () => String(await caches.keys()) === 'dalven-nextbuild', { timeout: 10000 });
      await page.reload();
      await waitForText(page, 'ПРОБЕЛ');
      assert.deepEqual(page.errors, []);
    } finally {
      server.stop();
    }
  },

  async 'a whole run by keys shows the native screens, title to end, and the animation takes about two seconds'({ context, url, screensDir }) {
    const run = nativeRun(screensDir, 'keys');
    const page = await openPage(context, url);
    let animationMs = 0;
    for (let i = 0; i < run.keys.length; ++i) {
      const what = i === 0 ? 'title screen' : i <= 52 ? `question ${i}` : `report screen ${i - 52}`;
      await expectScreen(page, run.screens[i], what, 10000, i >= 56);
      if (i === 56) animationMs = Date.now() - animationMs;
      if (i === 1) {
        assert.equal(await page.evaluate(() => document.getElementById('screen').dataset.bells), '1', 'one bell after the space bar');
      }
      await pressProgramKey(page, run.keys[i]);
      if (i === 55) animationMs = Date.now();
    }
    await expectScreen(page, run.final, 'the last screen', 10000, true);
    await waitForEnd(page);
    // The animation plays between the key that leaves the grouped report (55) and the first
    // table of the significant report.
    assert.ok(animationMs >= 1800 && animationMs <= 3500, `animation took ${animationMs} ms`);
    assert.deepEqual(page.errors, []);
  },

  async 'a whole run by taps under ?now reaches the native reports'({ context, url, screensDir }) {
    const run = nativeRun(screensDir, 'now');
    const page = await openPage(context, url, '?now');
    await expectScreen(page, run.screens[0], 'title screen');
    const titleRow = await page.$$eval('#screen > .row', (rows) => rows.findIndex((r) => r.textContent.includes('ПРОБЕЛ')));
    await (await page.$$('#screen > .row'))[titleRow].click();
    for (let q = 1; q <= 52; ++q) {
      await expectScreen(page, run.screens[q], `question ${q}`);
      const answer = run.keys.codePointAt(q) - 48;
      const rows = await page.$$('#screen > .row');
      const index = await page.$$eval('#screen > .row', (all, n) => all.findIndex((r) => r.textContent.startsWith(` ${n} `)), answer);
      assert.ok(index >= 0, `question ${q} has an answer row ${answer}`);
      await rows[index].click();
    }
    for (const [i, screen] of reportScreens(run).entries()) {
      await expectScreen(page, screen, `report screen ${i + 1}`, 10000, i >= 3);
      await page.click('#keybar button[data-key="Enter"]');
    }
    await expectScreen(page, run.final, 'the last screen', 10000, true);
    await waitForEnd(page);
    assert.deepEqual(page.errors, []);
  },

  async 'a log saved under a Russian name stays after a reload and replays under /LOAD'({ context, url, screensDir }) {
    const run = nativeRun(screensDir, 'now');
    const page = await openPage(context, url, '?now');
    for (let i = 0; i + 1 < run.keys.length; ++i) {
      await expectScreen(page, run.screens[i], `screen ${i}`, 10000, i >= 56);
      await pressProgramKey(page, run.keys[i]);
    }
    await waitForText(page, 'Записать log');
    await typeRussian(page, 'мой');
    await page.keyboard.type('.log');
    await page.keyboard.press('Enter');
    await waitForEnd(page);
    const saved = await page.evaluate(() => new TextDecoder('latin1').decode(FS.readFile('/logs/мой.log')));
    assert.equal(saved, run.log, 'the saved log is the native program\'s log, byte for byte');
    assert.deepEqual(await page.$$eval('#logs a', (links) => links.map((a) => a.textContent)), ['мой.log']);
    // The download is the file itself.
    const downloaded = await page.evaluate(async () => {
      const link = document.querySelector('#logs a');
      document.addEventListener('click', (e) => e.preventDefault(), { once: true });
      link.click();
      return new TextDecoder('latin1').decode(await (await fetch(link.href)).arrayBuffer());
    });
    assert.equal(downloaded, run.log, 'the download holds the log byte for byte');

    await page.goto(url + '?/LOAD');
    assert.equal(await page.$eval('#sw-load', (box) => box.checked), true);
    await waitForText(page, 'Имя файла лога');
    await typeRussian(page, 'мой');
    await page.keyboard.type('.log');
    await page.keyboard.press('Enter');
    await checkReplay(page, screensDir, 'replayed log');
    assert.deepEqual(page.errors, []);
  },

  async 'a log of the native program, uploaded, replays to the native reports; a dropped log is stored and deleted'({ context, url, screensDir }) {
    const run = nativeRun(screensDir, 'keys');
    const dir = mkdtempSync(path.join(tmpdir(), 'dalven-upload-'));
    const file = path.join(dir, 'native.log');
    writeFileSync(file, Buffer.from(run.log, 'latin1'));
    const page = await openPage(context, url, '?load');
    await waitForText(page, 'Имя файла лога');
    // The page's own Russian button opens the file dialog; the browser's English one is hidden.
    assert.equal(await page.$eval('#upload', (input) => input.offsetParent), null);
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#choose-logs')]);
    assert.equal(chooser.isMultiple(), true);
    await chooser.accept([file]);
    await page.waitForFunction(() => [...document.querySelectorAll('#logs a')].some((a) => a.textContent === 'native.log'));
    // A file dropped on the page is stored as well, and the list's button deletes it again.
    await page.evaluate((text) => {
      const data = new DataTransfer();
      data.items.add(new File([text], 'dropped.log'));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, run.log);
    await page.waitForFunction(() => [...document.querySelectorAll('#logs a')].some((a) => a.textContent === 'dropped.log'));
    assert.equal(await page.evaluate(() => new TextDecoder('latin1').decode(FS.readFile('/logs/dropped.log'))), run.log);
    await page.evaluate(() => [...document.querySelectorAll('#logs li')].find((li) => li.textContent.includes('dropped.log')).querySelector('button').click());
    await page.waitForFunction(() => ![...document.querySelectorAll('#logs a')].some((a) => a.textContent === 'dropped.log'));

    await page.keyboard.type('native.log');
    await page.keyboard.press('Enter');
    await checkReplay(page, screensDir, 'uploaded log');
    assert.deepEqual(page.errors, []);
  },

  async 'a missing log gives "File not found" and the key wait of the end'({ context, url }) {
    const page = await openPage(context, url, '?load');
    await waitForText(page, 'Имя файла лога');
    await page.keyboard.type('nothere.log');
    await page.keyboard.press('Enter');
    await waitForText(page, 'Hit any key to return to system');
    const text = (await readScreen(page)).map((r) => r.text).join('\n');
    assert.match(text, /File not found/);
    assert.equal(await state(page), 'running');
    // Keys in the short pause before the wait are thrown away, as in the terminal.
    await page.keyboard.press('Enter');
    await new Promise((r) => setTimeout(r, 600));
    assert.equal(await state(page), 'running', 'a key at once is thrown away');
    await page.keyboard.press('Enter');
    await waitForEnd(page);
    assert.match((await readScreen(page)).map((r) => r.text).join('\n'), /File not found/, 'the last screen stays');
  },

  async 'the other error paths of /LOAD give the terminal edition\'s messages'({ context, url }) {
    const cases = [['', 'Bad file name or number'], ['a+b.log', 'Bad file name'], ['a.b.log', 'Bad file name'],
      ['nodir/x.log', 'Path not found'], ['.', 'Path/File access error']];
    for (const [name, message] of cases) {
      const page = await openPage(context, url, '?load');
      await waitForText(page, 'Имя файла лога');
      await page.keyboard.type(name);
      await page.keyboard.press('Enter');
      await waitForText(page, 'Hit any key to return to system');
      const text = (await readScreen(page)).map((r) => r.text.trimEnd());
      assert.ok(text.includes(message), `"${name}" gives "${message}":\n${text.join('\n')}`);
      await page.close();
    }
  },

  async 'Escape during a question ends the run at once; Enter then starts a new one'({ context, url }) {
    const page = await openPage(context, url, '?now');
    await waitForText(page, 'ПРОБЕЛ');
    await page.keyboard.press('Space');
    await waitForText(page, 'Ваш выбор');
    await page.keyboard.press('Escape');
    await waitForText(page, 'Внеплановое прерывание программы');
    await waitForEnd(page);
    // The last screen stands, and Enter now starts a new run with the same switches.
    await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
    assert.equal(new URL(page.url()).search, '?now');
    await waitForText(page, 'ПРОБЕЛ');
  },

  async 'Ctrl+C in the line editor breaks; typing redraws only the edited row'({ context, url }) {
    const page = await openPage(context, url, '?load');
    await waitForText(page, 'Имя файла лога');
    const drawn = () => page.evaluate(() => Number(document.getElementById('screen').dataset.rowsDrawn));
    const before = await drawn();
    await page.keyboard.type('a');
    await waitForText(page, 'Имя файла лога a');
    assert.equal(await drawn() - before, 1, 'one row redrawn for one typed character');
    const cursor = await page.$$eval('#screen .cursor-underline, #screen .cursor-half', (c) => c.length);
    assert.equal(cursor, 1, 'the line editor shows its cursor');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyC');
    await page.keyboard.up('Control');
    await waitForText(page, '*Break*');
    await waitForText(page, 'Hit any key to return to system');
    await new Promise((r) => setTimeout(r, 600));
    await page.keyboard.press('Space');
    await waitForEnd(page);
  },

  async 'a phone\'s keyboard: letters arriving as input, not as keys, reach the prompt'({ context, url }) {
    const page = await openPage(context, url, '?load', { width: 390, height: 844, isMobile: true, hasTouch: true });
    await waitForText(page, 'Имя файла лога');
    await page.tap('#keyboard');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
    // A keyboard that sends its letters as text, one of them as a composed word, and a deletion.
    await page.evaluate(() => {
      const typing = document.getElementById('typing');
      const input = (inputType, data) => typing.dispatchEvent(new InputEvent('input', { inputType, data, bubbles: true }));
      input('insertText', 'м');
      input('insertText', 'ой');
      input('insertText', 'x');
      input('deleteContentBackward', null);
      typing.dispatchEvent(new InputEvent('input', { inputType: 'insertCompositionText', data: '.lo', isComposing: true, bubbles: true }));
      typing.dispatchEvent(new CompositionEvent('compositionend', { data: '.log', bubbles: true }));
    });
    await waitForText(page, 'Имя файла лога мой.log');
    await page.tap('#keybar button[data-key="Enter"]');
    await waitForText(page, 'File not found');
    assert.deepEqual(page.errors, []);
  },

  async 'the editing keys reach the line editor as the PC keys it reads'({ context, url }) {
    const page = await openPage(context, url, '?load');
    await waitForText(page, 'Имя файла лога');
    const prompt = async () => (await readScreen(page)).find((r) => r.text.startsWith('Имя файла лога')).text.trimEnd();
    const press = async (...keys) => {
      for (const key of keys) {
        const [modifier, name] = key.includes('+') ? key.split('+') : [null, key];
        if (modifier) await page.keyboard.down(modifier);
        await page.keyboard.press(name);
        if (modifier) await page.keyboard.up(modifier);
      }
    };
    await page.keyboard.type('zz');
    await press('Escape');                                   // clears the line
    await page.keyboard.type('abc def');
    await press('Home', 'Delete');                           // "bc def"
    await press('Insert');
    await page.waitForSelector('#screen .cursor-half');
    await page.keyboard.type('X');                           // inserted: "Xbc def"
    await press('End', 'Control+ArrowLeft', 'Control+End');  // "Xbc "
    await press('ArrowLeft', 'Backspace');                   // "Xb ", the cursor behind "b"
    await page.waitForSelector('#screen .cursor-underline');
    await press('Tab');                                      // blanks to column 8
    await page.keyboard.type('z');
    await press('Control+ArrowRight', 'ArrowRight');         // at the end: one blank more
    await waitForScreen(page, (text) => text.includes('Имя файла лога Xb      z'));
    assert.equal(await prompt(), 'Имя файла лога Xb      z');
    await press('Enter');
    await waitForText(page, 'File not found');
  },

  async 'a page waiting at a question uses almost no CPU and draws nothing'({ context, url }) {
    const page = await openPage(context, url);
    await waitForText(page, 'ПРОБЕЛ');
    await page.keyboard.press('Space');
    await waitForText(page, 'Ваш выбор');
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    const metric = (all, name) => all.metrics.find((m) => m.name === name).value;
    const rowsBefore = await page.evaluate(() => document.getElementById('screen').dataset.rowsDrawn);
    const before = await cdp.send('Performance.getMetrics');
    await new Promise((r) => setTimeout(r, 3000));
    const after = await cdp.send('Performance.getMetrics');
    const share = (metric(after, 'TaskDuration') - metric(before, 'TaskDuration')) /
                  (metric(after, 'Timestamp') - metric(before, 'Timestamp'));
    assert.ok(share < 0.02, `CPU share while waiting: ${(share * 100).toFixed(2)} %`);
    assert.equal(await page.evaluate(() => document.getElementById('screen').dataset.rowsDrawn), rowsBefore);
  },

  async 'switches come from the address in both forms, and "new run" starts again with them'({ context, url }) {
    const checked = (page) => page.$$eval('input[data-switch]', (boxes) => boxes.filter((b) => b.checked).map((b) => b.dataset.switch));
    const page = await openPage(context, url, '?/SER/NOW');
    assert.deepEqual(await checked(page), ['SER', 'NOW']);
    await page.goto(url + '?ser&now&sim');
    assert.deepEqual(await checked(page), ['SIM', 'SER', 'NOW']);
    assert.equal(await page.evaluate(() => dalvenPage.commandLine()), '/SIM /SER /NOW');
    await waitForText(page, 'ПРОБЕЛ');
    await page.click('#sw-sim');
    await page.click('#sw-gr');
    await Promise.all([page.waitForNavigation(), page.click('#new-run')]);
    assert.deepEqual(await checked(page), ['GR', 'SER', 'NOW']);
    await waitForText(page, 'ПРОБЕЛ');
  },

  async 'the screen keeps its shape and fits the window: desktop, phone sideways and upright, with the card shown'({ context, url }) {
    const phone = { isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
    const sizes = [
      { width: 1280, height: 800, minFont: 9 },
      { width: 1024, height: 768, minFont: 9 },
      { width: 844, height: 390, minFont: 9, ...phone },
      // Upright the screen takes the whole width, the key bar and panel below it.
      { width: 390, height: 844, minFont: 7.5, minWidthShare: 0.9, below: true, ...phone },
    ];
    for (const viewport of sizes) {
      const at = `${viewport.width}x${viewport.height}`;
      const page = await openPage(context, url, '', viewport);
      await waitForText(page, 'ПРОБЕЛ');
      const measure = () => page.evaluate(() => {
        const box = (id) => { const r = document.getElementById(id).getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
        const screen = document.getElementById('screen');
        return { screen: box('screen'), keybar: box('keybar'), font: parseFloat(getComputedStyle(screen).fontSize),
          widths: [...screen.children].map((r) => r.scrollWidth) };
      });
      const shown = await measure();
      const box = shown.screen;
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.w <= viewport.width + 1 && box.y + box.h <= viewport.height + 1,
        `screen inside the window at ${at}: ${JSON.stringify(box)}`);
      assert.ok(Math.max(...shown.widths) - Math.min(...shown.widths) <= 1, `every row as wide as the others at ${at}`);
      assert.ok(shown.font >= viewport.minFont, `text of ${shown.font}px at ${at}`);
      // 80 cells of the font's advance by 25 rows of 1.2 em.
      const shape = box.w / box.h / ((80 * 1233 / 2048) / (25 * 1.2));
      assert.ok(Math.abs(shape - 1) < 0.04, `the screen's shape at ${at}: ${box.w}x${box.h}`);
      if (viewport.minWidthShare) assert.ok(box.w >= viewport.minWidthShare * viewport.width, `screen ${box.w}px wide at ${at}`);
      if (viewport.below) assert.ok(shown.keybar.y >= box.y + box.h, `the key bar below the screen at ${at}`);
      else assert.ok(shown.keybar.x >= box.x + box.w, `the key bar beside the screen at ${at}`);
      // The result card, once shown, does not shrink the screen where there is no room for both.
      await page.evaluate(() => {
        const card = document.getElementById('card');
        card.textContent = 'Ваш аналог в Средиземье '.repeat(80);
        card.hidden = false;
      });
      await new Promise((r) => setTimeout(r, 100));
      const withCard = await measure();
      if (viewport.width < 1200) assert.equal(withCard.font, shown.font, `the card leaves the screen its size at ${at}`);
      else assert.ok(withCard.font >= viewport.minFont, `text of ${withCard.font}px beside the card at ${at}`);
      await page.close();
    }
  },
};
