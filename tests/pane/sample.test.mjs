// The shipped library of the sample folder, and the pane's search rules,
// without a browser.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { ROOT, SAMPLE, pngSize } from './harness.mjs';
import { changeOf, fold, searchKey, select } from '../../sample/js/search.js';

const library = JSON.parse(fs.readFileSync(path.join(SAMPLE, 'icons', 'library.json'), 'utf8'));

test('every shipped record has the files the listing will point at', () => {
  const ids = new Set();
  for (const rec of library) {
    assert.match(rec.id, /^[ialg][0-9]{4}$/, 'shipped ids start with i, a, l or g');
    assert.ok(!ids.has(rec.id), `duplicate id ${rec.id}`);
    ids.add(rec.id);
    assert.equal(typeof rec.name, 'string');
    assert.ok(Array.isArray(rec.kw) && rec.kw.every((k) => typeof k === 'string'));
    assert.ok(rec.aspect > 0);
    const png = rec.cat === 'info' ? path.join(SAMPLE, 'infographs', `${rec.id}.png`) : path.join(SAMPLE, 'icons', `${rec.id}.png`);
    const { width, height } = pngSize(fs.readFileSync(png));
    assert.ok(Math.abs(width / height - rec.aspect) < 0.01, `${rec.id}: aspect ${rec.aspect} but ${width}x${height}`);
    if (rec.cat === 'info') {
      assert.ok(rec.id.startsWith('g'));
      const zip = fs.readFileSync(path.join(SAMPLE, 'infographs', `${rec.id}.pptx`));
      assert.equal(zip.subarray(0, 4).toString('latin1'), 'PK\u0003\u0004', `${rec.id}.pptx is a zip`);
    }
  }
  assert.ok(library.some((r) => r.cat === 'info'));
  // Both insert paths need examples: icons with and without an SVG version.
  const withSvg = library.filter((r) => r.cat !== 'info' && fs.existsSync(path.join(SAMPLE, 'icons-svg', `${r.id}.svg`)));
  assert.ok(withSvg.length > 0 && withSvg.length < library.filter((r) => r.cat !== 'info').length);
  for (const r of withSvg) {
    const svg = fs.readFileSync(path.join(SAMPLE, 'icons-svg', `${r.id}.svg`), 'utf8');
    assert.ok(svg.indexOf('<svg') >= 0 && svg.indexOf('<svg') < 996, `${r.id}.svg`);
  }
});

test('the committed sample files are what scripts/gen_sample.py makes, and the decks are sound packages', () => {
  const out = execFileSync('python3', [path.join(ROOT, 'scripts', 'gen_sample.py'), '--check'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  assert.match(out, /sample files: ok/);
});

test('search folds accents and case, and needs every word', () => {
  assert.equal(fold('Éclair ÉNERGIE Ça'), 'eclair energie ca');
  const recs = [
    { id: 'i1', name: 'Éclair', kw: ['lightning', 'énergie'] },
    { id: 'i2', name: 'Arrow up', kw: ['arrow', 'growth'] },
    { id: 'g1', name: 'Growth chart', kw: ['chart'], cat: 'info' },
    { id: 'u0000', name: 'My arrow', kw: [], src: 'user' },
    { id: 'i3', name: 42, kw: 'not a list' },
  ];
  // Keys are made on first use.
  const items = recs.map((rec) => ({ rec, key: null }));
  const ids = (q, f) => select(items, q, f).map((i) => i.rec.id);
  const cases = [
    ['', 'all', ['i1', 'i2', 'g1', 'u0000', 'i3']],
    ['ECLAIR', 'all', ['i1']],
    ['energie', 'all', ['i1']],
    ['  Arrow   UP ', 'all', ['i2']],
    ['growth', 'all', ['i2', 'g1']],
    ['growth', 'info', ['g1']],
    ['growth', 'icons', ['i2']],
    ['arrow', 'mine', ['u0000']],
    ['i3', 'all', ['i3']], // a record without a usable name is found by its id
    ['up arrow chart', 'all', []],
  ];
  for (const [q, f, want] of cases) assert.deepEqual(ids(q, f), want, `"${q}" in ${f}`);
  assert.deepEqual(items.map((i) => i.key), recs.map(searchKey));
});

test('only ids the server acts on get a remove or hide action', () => {
  const cases = [
    [{ id: 'u0003', src: 'user' }, 'remove'],
    [{ id: 'x7', src: 'user' }, null],
    [{ id: 'i0001', src: 'base' }, 'hide'],
    [{ id: 'a1', src: 'base' }, 'hide'],
    [{ id: 'l1', src: 'base' }, 'hide'],
    [{ id: 'g0001', src: 'base', cat: 'info' }, 'hide'],
    [{ id: 'I0001', src: 'base' }, null],
    [{ id: 5, src: 'base' }, null],
    [{ src: 'user' }, null],
  ];
  for (const [rec, want] of cases) assert.equal(changeOf(rec), want, JSON.stringify(rec));
});
