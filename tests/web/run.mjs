// The web edition in a real browser: headless Chromium driven by puppeteer-core, the site served
// from a local folder. Usage: node run.mjs SITE_DIR NATIVE_SCREENS_DIR [name filter]
// Exits 77 (skipped) where Chromium or the npm packages are missing, except in CI.
import { existsSync } from 'node:fs';
import { browserAvailable, launch, loadPuppeteer, serve } from './lib.mjs';
import { cardTests } from './card_tests.mjs';
import { tests } from './tests.mjs';

const [siteDir, screensDir, filter] = process.argv.slice(2);

function skip(why) {
  console.log(`SKIPPED: browser tests: ${why}`);
  process.exit(process.env.CI ? 1 : 77);
}

const puppeteer = await loadPuppeteer();
if (!puppeteer) skip('puppeteer-core is not installed (run npm ci in tests/web)');
if (!browserAvailable()) skip('no headless Chromium (apt-get install chromium-headless-shell)');
if (!existsSync(`${siteDir}/index.html`)) skip(`no site in ${siteDir} (make web)`);
if (!existsSync(`${screensDir}/keys.json`)) {
  console.log(`FAIL: no native screens in ${screensDir}: the native tests (WebScreens) write them`);
  process.exit(1);
}

const server = await serve(siteDir);
const browser = await launch(puppeteer);
let failed = 0;
try {
  for (const [name, test] of Object.entries({ ...tests, ...cardTests })) {
    if (filter && !name.includes(filter)) continue;
    const context = await browser.createBrowserContext();
    const started = Date.now();
    try {
      await test({ context, url: server.url, screensDir, siteDir });
      console.log(`ok    ${name} (${Date.now() - started} ms)`);
    } catch (e) {
      ++failed;
      console.log(`FAIL  ${name}\n${e.stack || e}`);
    } finally {
      await context.close();
    }
  }
} finally {
  await browser.close();
  server.stop();
}
process.exit(failed ? 1 : 0);
