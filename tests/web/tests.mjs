// The browser tests, each on a fresh browser context (its own storage).
import assert from 'node:assert/strict';
import { readScreen, waitForText } from './lib.mjs';

async function openPage(context, url, query = '') {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(url + query);
  return page;
}

export const tests = {
  async 'the title screen, then the first question after the space bar'({ context, url }) {
    const page = await openPage(context, url);
    await waitForText(page, 'ПРОБЕЛ');
    const screen = await readScreen(page);
    assert.equal(screen.length, 25);
    for (const row of screen) assert.equal([...row.text].length, 80);
    await page.keyboard.press('Space');
    await waitForText(page, 'Вопрос  1  из  52');
    assert.deepEqual(page.errors, []);
  },
};
