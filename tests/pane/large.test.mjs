// A library larger than one batch of tiles: the grid renders a part and
// follows scrolling, keyboard and search to the rest.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser, newPane, openPane, startServer } from './harness.mjs';

const N = 1000;
const records = Array.from({ length: N }, (_, i) => ({
  id: `i${String(i).padStart(4, '0')}`,
  name: i === N - 1 ? 'Último' : `Shape ${i}`,
  kw: i % 2 ? ['odd'] : ['even'],
  aspect: 1,
}));

let server;
let browser;

before(async () => {
  server = await startServer({
    prepare: (dir) => fs.writeFileSync(path.join(dir, 'icons', 'library.json'), JSON.stringify(records)),
  });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const rendered = (page) => page.$$eval('#grid .tile', (els) => els.length);

test('the grid renders a batch and the rest as one scrolls down', async () => {
  const { context, page } = await newPane(browser, { width: 360, height: 600 });
  try {
    await openPane(page);
    assert.equal(await page.textContent('#count'), '1,000 items');
    const first = await rendered(page);
    assert.ok(first > 0 && first < N, `first batch: ${first}`);
    for (let i = 0; i < 200 && (await rendered(page)) < N; i++) {
      await page.mouse.wheel(0, 4000);
      await page.waitForTimeout(20);
    }
    assert.equal(await rendered(page), N);
    const ids = await page.$$eval('#grid .tile', (els) => els.map((e) => e.dataset.id));
    assert.deepEqual(ids, records.map((r) => r.id));
    assert.equal(await page.$$eval('#grid .grid-sentinel', (els) => els.length), 0);
  } finally {
    await context.close();
  }
});

test('End reaches the last record and search finds records not yet rendered', async () => {
  const { context, page } = await newPane(browser, { width: 360, height: 600 });
  try {
    await openPane(page);
    await page.focus('#search');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('End');
    const focused = await page.evaluate(() => document.activeElement.closest('.tile')?.dataset.id);
    assert.equal(focused, records[N - 1].id);

    await page.fill('#search', 'ultimo');
    assert.deepEqual(await page.$$eval('#grid .tile', (els) => els.map((e) => e.dataset.id)), [records[N - 1].id]);
    await page.fill('#search', 'odd');
    assert.equal(await page.textContent('#count'), '500 of 1,000 items');
    assert.ok((await rendered(page)) < 500);
  } finally {
    await context.close();
  }
});
