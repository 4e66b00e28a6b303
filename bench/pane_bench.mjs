// Task pane benchmark: a library of 12,000 records in headless Chromium.
//
// Measures, with the pane's own performance marks:
//   - the listing: request sent → reply received (the server's listing of
//     12,000 records and its transfer);
//   - first paint of the grid: listing received → first frame with the grid
//     (and, apart, the script's share: parsing, filtering, building tiles);
//   - a keystroke in search: input event → first frame with the new results
//     (and the script's share).
// Prints the figures; asserts nothing.
//
//   BRIXOM_EXE="build/release/Brixom Icon Library" node bench/pane_bench.mjs [--records N] [--loads N]
//
// Needs the npm dependencies of tests/pane (npm ci there) and /usr/bin/chromium.

import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { PANE_URL, SAMPLE, launchBrowser, newPane, startServer } from '../tests/pane/harness.mjs';

const { values: opts } = parseArgs({
  options: {
    records: { type: 'string', default: '12000' },
    loads: { type: 'string', default: '5' },
  },
});
const RECORDS = Number(opts.records);
const LOADS = Number(opts.loads);

// A deterministic library: names and keywords from small word lists, some
// with accents, one record in ten an infographic.
function makeLibrary(n) {
  const words = ['arrow', 'chart', 'star', 'cloud', 'énergie', 'café', 'growth', 'team', 'target', 'money',
    'clock', 'globe', 'shield', 'idea', 'rocket', 'gear', 'user', 'mail', 'phone', 'leaf', 'crème', 'flag',
    'house', 'truck', 'puzzle', 'heart', 'key', 'lock', 'map', 'pin', 'book', 'camera'];
  let seed = 12345;
  const rand = (k) => {
    seed = (Math.imul(seed, 1103515245) + 12345) & 0x7fffffff;
    return (seed >>> 16) % k;
  };
  const recs = [];
  for (let i = 0; i < n; i++) {
    const info = i % 10 === 9;
    const a = words[rand(words.length)];
    const b = words[rand(words.length)];
    const id = `${info ? 'g' : 'i'}${String(i).padStart(5, '0')}`;
    const rec = {
      id,
      name: `${a[0].toUpperCase()}${a.slice(1)} ${b} ${i}`,
      kw: [a, b, words[rand(words.length)]],
      aspect: info ? 1.7778 : 1,
    };
    if (info) rec.cat = 'info';
    recs.push(rec);
  }
  return recs;
}

// The server lists every record whatever files exist; the images are hard
// links to a few sample files so that the visible tiles load real PNGs.
function prepare(records) {
  return (dir) => {
    fs.writeFileSync(path.join(dir, 'icons', 'library.json'), JSON.stringify(records));
    const icons = fs.readdirSync(path.join(SAMPLE, 'icons')).filter((f) => f.endsWith('.png'));
    const infos = fs.readdirSync(path.join(SAMPLE, 'infographs')).filter((f) => f.endsWith('.png'));
    records.forEach((r, i) => {
      const [folder, pool] = r.cat === 'info' ? ['infographs', infos] : ['icons', icons];
      const target = path.join(dir, folder, `${r.id}.png`);
      if (!fs.existsSync(target)) fs.linkSync(path.join(dir, folder, pool[i % pool.length]), target);
    });
  };
}

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { n: s.length, min: s[0], median: q(0.5), p95: q(0.95), max: s[s.length - 1] };
}

function row(label, xs) {
  const st = stats(xs);
  const f = (v) => v.toFixed(1).padStart(8);
  console.log(`${label.padEnd(44)}${String(st.n).padStart(4)}${f(st.min)}${f(st.median)}${f(st.p95)}${f(st.max)}`);
}

const marksOf = (page) => page.evaluate(() => {
  const at = (name) => performance.getEntriesByName(name).at(-1)?.startTime;
  const res = performance.getEntriesByType('resource').find((e) => e.name.endsWith('/api/library'));
  return {
    arrived: at('brixom:listing-arrived'),
    rendered: at('brixom:grid-rendered'),
    painted: at('brixom:grid-painted'),
    requestStart: res ? res.startTime : undefined,
    tiles: document.querySelectorAll('#grid .tile').length,
    count: document.getElementById('count').textContent,
  };
});

async function main() {
  const records = makeLibrary(RECORDS);
  console.log(`pane benchmark: ${RECORDS} records, ${LOADS} page loads`);
  const server = await startServer({ prepare: prepare(records) });
  const browser = await launchBrowser();
  try {
    const listing = [];
    const script = [];
    const firstPaint = [];
    let shown = '';
    for (let i = 0; i < LOADS; i++) {
      const { context, page } = await newPane(browser, { width: 420, height: 800 });
      await page.goto(PANE_URL);
      await page.waitForFunction(() => performance.getEntriesByName('brixom:grid-painted').length > 0, null, { timeout: 60000 });
      const m = await marksOf(page);
      listing.push(m.arrived - m.requestStart);
      script.push(m.rendered - m.arrived);
      firstPaint.push(m.painted - m.arrived);
      shown = `${m.count}, ${m.tiles} tiles rendered in the first batch`;
      await context.close();
    }

    // Keystrokes: type queries letter by letter, then delete them again
    // (the way back to all 12,000 results is the largest re-render).
    const { context, page } = await newPane(browser, { width: 420, height: 800 });
    await page.goto(PANE_URL);
    await page.waitForFunction(() => performance.getEntriesByName('brixom:grid-painted').length > 0, null, { timeout: 60000 });
    await page.focus('#search');
    const typing = [];
    const deleting = [];
    const searchScript = [];
    const queries = ['arrow', 'energie', 'creme 12', 'rocket gear'];
    const stroke = async (key, into) => {
      await page.evaluate(() => {
        for (const m of ['input', 'rendered', 'painted']) performance.clearMarks(`brixom:search-${m}`);
      });
      await page.keyboard.press(key);
      await page.waitForFunction(() => performance.getEntriesByName('brixom:search-painted').length > 0);
      const [painted, rendered] = await page.evaluate(() => {
        const t = (name) => performance.getEntriesByName(name)[0].startTime;
        const start = t('brixom:search-input');
        return [t('brixom:search-painted') - start, t('brixom:search-rendered') - start];
      });
      into.push(painted);
      searchScript.push(rendered);
    };
    const results = [];
    for (const q of queries) {
      for (const ch of q) await stroke(ch === ' ' ? 'Space' : ch, typing);
      results.push(`"${await page.inputValue("#search")}": ${await page.textContent("#count")}`);
      for (let k = 0; k < q.length; k++) await stroke('Backspace', deleting);
    }
    await context.close();

    console.log(`grid: ${shown}`);
    console.log(`results: ${results.join('; ')}`);
    console.log(`${'figure (ms)'.padEnd(44)}${'n'.padStart(4)}${'min'.padStart(8)}${'median'.padStart(8)}${'p95'.padStart(8)}${'max'.padStart(8)}`);
    row('listing: request -> reply received', listing);
    row('listing received -> grid built (script)', script);
    row('first paint of the grid after the listing', firstPaint);
    row('keystroke -> results painted (typing)', typing);
    row('keystroke -> results painted (deleting)', deleting);
    row('keystroke -> results built (script, all)', searchScript);
  } finally {
    await browser.close();
    await server.stop();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
