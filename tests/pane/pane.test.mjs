// The sample task pane in headless Chromium, against the real server started
// from a temporary program folder.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  SAMPLE, api, launchBrowser, makePng, newPane, openPane, pngSize, screenshotDir, startServer,
} from './harness.mjs';

const library = JSON.parse(fs.readFileSync(path.join(SAMPLE, 'icons', 'library.json'), 'utf8'));
const byName = (name) => library.find((r) => r.name === name);
const file = (...p) => fs.readFileSync(path.join(SAMPLE, ...p));

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Opens the pane in a new context; closes it when fn is done.
async function withPane(options, fn) {
  const { context, page, errors } = await newPane(browser, options);
  try {
    await openPane(page);
    await fn(page);
    assert.deepEqual(errors.map(String), [], 'no uncaught errors in the page');
  } finally {
    await context.close();
  }
}

const tileIds = (page) => page.$$eval('#grid .tile', (els) => els.map((e) => e.dataset.id));
const tile = (page, id) => page.locator(`#grid .tile[data-id="${id}"]`);

async function search(page, text) {
  await page.fill('#search', text);
}

async function filter(page, value) {
  await page.check(`input[name="filter"][value="${value}"]`);
}

// Answers the pane's confirmation dialog.
async function answer(page, ok) {
  const dialog = page.locator('dialog#confirm');
  await dialog.waitFor({ state: 'visible' });
  await page.click(ok ? '#confirm-ok' : '#confirm-cancel');
  await dialog.waitFor({ state: 'hidden' });
}

// A stand-in for Office.js that records what the pane asks of PowerPoint.
// api: the highest PowerPointApi version it claims (0 for none).
function officeStub(api) {
  window.brixomCalls = [];
  const calls = window.brixomCalls;
  window.Office = {
    HostType: { PowerPoint: 'PowerPoint' },
    CoercionType: { Image: 'image', XmlSvg: 'xmlSvg' },
    AsyncResultStatus: { Succeeded: 'succeeded', Failed: 'failed' },
    onReady(cb) {
      const info = { host: 'PowerPoint', platform: 'PC' };
      if (cb) setTimeout(() => cb(info), 0);
      return Promise.resolve(info);
    },
    context: {
      requirements: { isSetSupported: (set, v) => set === 'PowerPointApi' && Number(v) <= api },
      document: {
        setSelectedDataAsync(data, options, cb) {
          calls.push({ kind: 'setSelectedData', coercion: options.coercionType, data });
          setTimeout(() => cb({ status: 'succeeded' }), 0);
        },
      },
    },
  };
  window.PowerPoint = {
    async run(fn) {
      const ctx = {
        presentation: {
          insertSlidesFromBase64: (data, options) => calls.push({ kind: 'insertSlides', data, options }),
          getSelectedSlides: () => ({ items: [{ id: '256#' }, { id: '259#' }], load() {} }),
        },
        sync: async () => {},
      };
      return fn(ctx);
    },
  };
}

describe('browsing', () => {
  test('the grid shows every listed record, in listing order, with lazy images', async () => {
    const listing = (await api('/api/library')).body;
    assert.equal(listing.length, library.length);
    await withPane({}, async (page) => {
      assert.deepEqual(await tileIds(page), listing.map((r) => r.id));
      assert.equal(await page.textContent('#count'), `${library.length} items`);
      const imgs = await page.$$eval('#grid img', (els) => els.map((e) => [e.getAttribute('src'), e.loading]));
      assert.deepEqual(imgs, listing.map((r) => [r.url, 'lazy']));
      // The images are really there: every visible one decodes.
      await page.waitForFunction(() => [...document.querySelectorAll('#grid img')].every((i) => i.complete));
      const broken = await page.$$eval('#grid img', (els) => els.filter((i) => i.naturalWidth === 0).length);
      assert.equal(broken, 0);
    });
  });

  test('search matches names and keywords as one types, ignoring case and accents', async () => {
    await withPane({}, async (page) => {
      const cases = [
        ['arrow', ['i0001', 'i0002']],
        ['ECLAIR', ['i0012']],
        ['énergie', ['i0012']],
        ['Energie', ['i0012']],
        ['chart', ['i0013', 'i0014', 'g0002']],
        ['arrow up', ['i0002']],
      ];
      for (const [q, want] of cases) {
        await search(page, q);
        assert.deepEqual(await tileIds(page), want, q);
        assert.equal(await page.textContent('#count'), `${want.length} of ${library.length} items`);
      }
      // Typed key by key, the grid follows each keystroke.
      await search(page, '');
      await page.locator('#search').pressSequentially('sta');
      assert.deepEqual(await tileIds(page), ['i0009', 'i0014', 'g0002']); // Star, and "statistics" in keywords
      await search(page, 'zebra');
      assert.deepEqual(await tileIds(page), []);
      assert.match(await page.textContent('#state'), /Nothing matches “zebra”/);
      await search(page, '');
      assert.equal((await tileIds(page)).length, library.length);
      assert.equal(await page.isVisible('#state'), false);
    });
  });

  test('filters pick icons, infographics or the user\'s own, and combine with search', async () => {
    const info = library.filter((r) => r.cat === 'info').map((r) => r.id);
    const icons = library.filter((r) => r.cat !== 'info').map((r) => r.id);
    await withPane({}, async (page) => {
      await filter(page, 'info');
      assert.deepEqual(await tileIds(page), info);
      await filter(page, 'icons');
      assert.deepEqual(await tileIds(page), icons);
      await search(page, 'chart');
      assert.deepEqual(await tileIds(page), ['i0013', 'i0014']);
      await filter(page, 'info');
      assert.deepEqual(await tileIds(page), ['g0002']);
      await search(page, '');
      await filter(page, 'mine');
      assert.deepEqual(await tileIds(page), []);
      assert.match(await page.textContent('#state'), /not added any icons yet/);
      await filter(page, 'all');
      assert.equal((await tileIds(page)).length, library.length);
    });
  });

  test('the keyboard moves through the grid with a visible focus ring', async () => {
    await withPane({ width: 400 }, async (page) => {
      await page.focus('#search');
      await page.keyboard.press('ArrowDown');
      const focused = () => page.evaluate(() => document.activeElement.closest('.tile')?.dataset.index);
      assert.equal(await focused(), '0');
      const cols = await page.evaluate(() => getComputedStyle(document.getElementById('grid')).gridTemplateColumns.split(' ').length);
      assert.ok(cols > 1);
      const moves = [['ArrowRight', 1], ['ArrowDown', 1 + cols], ['ArrowLeft', cols], ['ArrowUp', 0],
        ['ArrowUp', 0], ['End', library.length - 1], ['ArrowRight', library.length - 1], ['Home', 0]];
      for (const [key, want] of moves) {
        await page.keyboard.press(key);
        assert.equal(await focused(), String(want), key);
      }
      const ring = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
      assert.notEqual(ring, 'none');
      // Only one tile is in the tab order: Tab leaves the grid.
      assert.equal(await page.$$eval('#grid [tabindex="0"]', (els) => els.length), 1);
    });
  });
});

describe('inserting', () => {
  test('a click inserts the SVG when there is one, else the PNG; infographics as slides', async () => {
    const cases = [
      // [record, PowerPointApi version, expected call]
      ['Arrow right', 1.2, { kind: 'setSelectedData', coercion: 'xmlSvg', data: file('icons-svg', 'i0001.svg').toString('utf8') }],
      ['Square', 1.2, { kind: 'setSelectedData', coercion: 'image', data: file('icons', 'i0007.png').toString('base64') }],
      ['Three-step process', 1.2, { kind: 'insertSlides', data: file('infographs', 'g0001.pptx').toString('base64'), options: { formatting: 'UseDestinationTheme' } }],
      // With the selection known, the slides go after the last selected one.
      ['Three-step process', 1.5, { kind: 'insertSlides', data: file('infographs', 'g0001.pptx').toString('base64'), options: { formatting: 'UseDestinationTheme', targetSlideId: '259#' } }],
      ['Three-step process', 0, { kind: 'setSelectedData', coercion: 'image', data: file('infographs', 'g0001.png').toString('base64') }],
    ];
    for (const [name, version, want] of cases) {
      await withPane({ init: [officeStub, version] }, async (page) => {
        const { id } = byName(name);
        await page.waitForFunction(() => document.documentElement.dataset.host === 'office');
        await tile(page, id).locator('.tile-main').click();
        await page.waitForFunction(() => window.brixomCalls.length > 0);
        const calls = await page.evaluate(() => window.brixomCalls);
        assert.deepEqual(calls, [want], `${name} (PowerPointApi ${version})`);
        await page.waitForFunction((n) => document.getElementById('message').textContent.startsWith(`Inserted the slides of “${n}”`)
          || document.getElementById('message').textContent === `Inserted “${n}”.`, name);
      });
    }
  });

  test('Enter on a focused tile inserts it', async () => {
    await withPane({ init: [officeStub, 1.2] }, async (page) => {
      await page.waitForFunction(() => document.documentElement.dataset.host === 'office');
      await page.focus('#search');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => window.brixomCalls.length > 0);
      const calls = await page.evaluate(() => window.brixomCalls);
      assert.equal(calls.length, 1);
      assert.equal(calls[0].data, file('icons-svg', `${library[1].id}.svg`).toString('utf8'));
    });
  });

  test('without Office a click downloads the file instead', async () => {
    const cases = [
      ['Arrow right', 'Arrow right.svg', file('icons-svg', 'i0001.svg')],
      ['Square', 'Square.png', file('icons', 'i0007.png')],
      ['Three-step process', 'Three-step process.pptx', file('infographs', 'g0001.pptx')],
    ];
    await withPane({}, async (page) => {
      await page.waitForFunction(() => document.documentElement.dataset.host === 'browser');
      for (const [name, fileName, bytes] of cases) {
        const [download] = await Promise.all([
          page.waitForEvent('download'),
          tile(page, byName(name).id).locator('.tile-main').click(),
        ]);
        assert.equal(download.suggestedFilename(), fileName);
        assert.ok(fs.readFileSync(await download.path()).equals(bytes), `${fileName} content`);
      }
    });
  });
});

describe('changing the library', () => {
  const tmp = () => fs.mkdtempSync(path.join(server.dir, 'upload-'));

  async function addThroughForm(page, filePath, { name, kw, logo } = {}) {
    await page.click('#add-toggle');
    await page.setInputFiles('#add-file', filePath);
    await page.waitForFunction(() => !document.getElementById('add-submit').disabled);
    if (name !== undefined) await page.fill('#add-name', name);
    if (kw !== undefined) await page.fill('#add-kw', kw);
    if (logo) {
      await page.check('#add-logo');
      if (logo.full) await page.check('#add-full');
      if (logo.dark) await page.check('#add-dark');
    }
    const [request, response] = await Promise.all([
      page.waitForRequest('**/api/add'),
      page.waitForResponse('**/api/add'),
      page.click('#add-submit'),
    ]);
    return { sent: request.postDataJSON(), reply: await response.json() };
  }

  test('a PNG added as a logo is sent with its size, box and flags, and shows at once', async () => {
    const dir = tmp();
    const png = makePng(40, 20, [10, 5, 20, 10]);
    fs.writeFileSync(path.join(dir, 'red-bar.png'), png);
    await withPane({}, async (page) => {
      await page.click('#add-toggle');
      await page.setInputFiles('#add-file', path.join(dir, 'red-bar.png'));
      await page.check('#add-logo');
      // The box defaults to the opaque pixels.
      const box = await Promise.all(['left', 'top', 'width', 'height'].map((k) => page.inputValue(`#box-${k}`)));
      assert.deepEqual(box, ['10', '5', '20', '10']);
      assert.equal(await page.inputValue('#add-name'), 'red bar');
      await page.click('#add-cancel');

      const { sent, reply } = await addThroughForm(page, path.join(dir, 'red-bar.png'), {
        name: 'Red bar', kw: ' Bar, RED ,, ', logo: { full: true },
      });
      assert.deepEqual({ ...sent, dataUrl: undefined }, {
        name: 'Red bar', kw: ['Bar', 'RED'], aspect: 2, cat: 'logo', box: [10, 5, 20, 10], full: true, dataUrl: undefined,
      });
      assert.equal(sent.dataUrl, `data:image/png;base64,${png.toString('base64')}`);
      assert.equal(reply.src, 'user');
      assert.ok(fs.readFileSync(path.join(server.dir, 'user-icons', `${reply.id}.png`)).equals(png));

      const added = tile(page, reply.id);
      await added.waitFor();
      assert.equal(await added.locator('.tile-name').textContent(), 'Red bar');
      assert.equal(await page.textContent('#count'), `${library.length + 1} items`);
      await filter(page, 'mine');
      assert.deepEqual(await tileIds(page), [reply.id]);
      await search(page, 'red');
      assert.deepEqual(await tileIds(page), [reply.id]);
      await page.waitForFunction((id) => document.querySelector(`.tile[data-id="${id}"] img`).naturalWidth === 40, reply.id);
      await api('/api/remove', { id: reply.id });
    });
  });

  test('an SVG is drawn to a PNG and sent with its text; the listing then has its SVG', async () => {
    const dir = tmp();
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 60 30"><rect x="15" y="0" width="30" height="30" fill="#2a6"/></svg>';
    fs.writeFileSync(path.join(dir, 'green.svg'), svg);
    await withPane({ init: [officeStub, 1.2] }, async (page) => {
      const { sent, reply } = await addThroughForm(page, path.join(dir, 'green.svg'), { kw: 'green' });
      assert.equal(sent.svgText, svg);
      assert.equal(sent.aspect, 2);
      assert.equal(sent.name, 'green');
      assert.equal(sent.cat, undefined);
      const drawn = Buffer.from(sent.dataUrl.slice(sent.dataUrl.indexOf(',') + 1), 'base64');
      assert.deepEqual(pngSize(drawn), { width: 512, height: 256 });
      const listed = (await api('/api/library')).body.find((r) => r.id === reply.id);
      assert.equal(listed.svg, `/user-icons/${reply.id}.svg`);
      // The new icon inserts as SVG straight away, without a reload.
      await page.waitForFunction(() => document.documentElement.dataset.host === 'office');
      await tile(page, reply.id).locator('.tile-main').click();
      await page.waitForFunction(() => window.brixomCalls.length > 0);
      const [call] = await page.evaluate(() => window.brixomCalls);
      assert.deepEqual([call.coercion, call.data], ['xmlSvg', svg]);
      await api('/api/remove', { id: reply.id });
    });
  });

  test('a dropped file is taken like a picked one; a file that is no PNG is refused', async () => {
    await withPane({}, async (page) => {
      await page.click('#add-toggle');
      const png = makePng(8, 8, [0, 0, 8, 8]).toString('base64');
      await page.evaluate((b64) => {
        const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        const dt = new DataTransfer();
        dt.items.add(new File([bytes], 'dropped.png', { type: 'image/png' }));
        const zone = document.getElementById('drop-zone');
        zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true }));
        zone.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
      }, png);
      await page.waitForFunction(() => !document.getElementById('add-submit').disabled);
      assert.equal(await page.inputValue('#add-name'), 'dropped');
      assert.equal(await page.isVisible('#add-preview'), true);

      const dir = tmp();
      fs.writeFileSync(path.join(dir, 'fake.png'), 'GIF89a not a png');
      await page.setInputFiles('#add-file', path.join(dir, 'fake.png'));
      await page.waitForFunction(() => /not a PNG/.test(document.getElementById('add-file-info').textContent));
      assert.equal(await page.isDisabled('#add-submit'), true);
    });
  });

  test('the server\'s refusal of an add is shown in its own words', async () => {
    const dir = tmp();
    fs.writeFileSync(path.join(dir, 'dot.png'), makePng(4, 4, [1, 1, 2, 2]));
    await withPane({}, async (page) => {
      // Spoil the data URL on its way, so that the real server refuses it.
      await page.route('**/api/add', (route) => {
        const body = route.request().postDataJSON();
        route.continue({ postData: JSON.stringify({ ...body, dataUrl: body.dataUrl.replace('image/png', 'image/gif') }) });
      });
      await addThroughForm(page, path.join(dir, 'dot.png'));
      await page.waitForFunction(() => document.getElementById('message').dataset.kind === 'error');
      assert.equal(await page.textContent('#message'), 'The icon could not be added: need png dataUrl');
      assert.equal((await tileIds(page)).length, library.length);
    });
  });

  test('removing an own icon asks first, then deletes it and its files', async () => {
    const png = makePng(16, 16, [2, 2, 12, 12], [30, 90, 200]);
    const { body: rec } = await api('/api/add', { dataUrl: `data:image/png;base64,${png.toString('base64')}`, name: 'Blue square' });
    await withPane({}, async (page) => {
      const t = tile(page, rec.id);
      await t.locator('.tile-action').click();
      assert.match(await page.textContent('#confirm-text'), /Remove “Blue square”/);
      await answer(page, false);
      assert.equal(await t.count(), 1);
      assert.ok((await api('/api/library')).body.some((r) => r.id === rec.id));

      // Delete on the focused tile asks the same question.
      await t.locator('.tile-main').focus();
      await page.keyboard.press('Delete');
      await answer(page, true);
      await t.waitFor({ state: 'detached' });
      assert.equal(await page.textContent('#message'), 'Removed “Blue square”.');
      assert.ok(!(await api('/api/library')).body.some((r) => r.id === rec.id));
      assert.equal(fs.existsSync(path.join(server.dir, 'user-icons', `${rec.id}.png`)), false);
      // The focus stays in the grid, on the tile that took its place.
      assert.ok(await page.evaluate(() => document.getElementById('grid').contains(document.activeElement)));
    });
  });

  test('hiding a shipped icon, then restoring all hidden ones', async () => {
    await withPane({}, async (page) => {
      for (const name of ['Cross', 'Three-step process']) {
        await tile(page, byName(name).id).locator('.tile-action').click();
        assert.match(await page.textContent('#confirm-text'), new RegExp(`Hide “${name}”`));
        await answer(page, true);
        await tile(page, byName(name).id).waitFor({ state: 'detached' });
      }
      const hidden = ['i0004', 'g0001'];
      const left = (await tileIds(page));
      assert.equal(left.length, library.length - 2);
      assert.ok(hidden.every((id) => !left.includes(id)));
      assert.deepEqual(JSON.parse(fs.readFileSync(path.join(server.dir, 'user-icons', 'hidden.json'), 'utf8')), ['g0001', 'i0004']);

      // Cancel changes nothing; confirm brings every hidden icon back.
      await page.click('#restore');
      await answer(page, false);
      assert.equal((await tileIds(page)).length, library.length - 2);
      await page.click('#restore');
      await answer(page, true);
      await page.waitForFunction((n) => document.querySelectorAll('#grid .tile').length === n, library.length);
      assert.deepEqual(await tileIds(page), library.map((r) => r.id));
      assert.deepEqual((await api('/api/library')).body.map((r) => r.id), library.map((r) => r.id));
    });
  });
});

describe('states and layout', () => {
  test('a failed listing shows the server\'s error text and can be retried', async () => {
    const { context, page } = await newPane(browser);
    try {
      let fail = true;
      await page.route('**/api/library', (route) => (fail
        ? route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"cannot read library"}' })
        : route.continue()));
      await openPane(page);
      assert.equal(await page.textContent('#state-text'), 'The library could not be loaded: cannot read library');
      assert.equal(await page.isVisible('#retry'), true);
      fail = false;
      await page.click('#retry');
      await page.waitForFunction((n) => document.querySelectorAll('#grid .tile').length === n, library.length);
      assert.equal(await page.isVisible('#state'), false);
    } finally {
      await context.close();
    }
  });

  test('every control has a label', async () => {
    await withPane({}, async (page) => {
      await page.click('#add-toggle');
      await page.check('#add-logo');
      const unlabelled = await page.evaluate(() => [...document.querySelectorAll('input, button')]
        .filter((el) => el.offsetParent !== null || el.type === 'radio')
        .filter((el) => {
          const text = (el.labels && [...el.labels].map((l) => l.textContent).join('')) || el.getAttribute('aria-label') || (el.tagName === 'BUTTON' && el.textContent);
          return !text || !text.trim();
        })
        .map((el) => el.id || el.outerHTML.slice(0, 60)));
      assert.deepEqual(unlabelled, []);
    });
  });

  test('fits 320 px and wide panes without horizontal scrolling, in both themes', async () => {
    const out = screenshotDir();
    for (const [width, scheme] of [[320, 'light'], [320, 'dark'], [800, 'light'], [800, 'dark']]) {
      await withPane({ width, height: 640, colorScheme: scheme }, async (page) => {
        const overflow = () => page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
        assert.equal(await overflow(), 0, `${width} px ${scheme}`);
        await page.waitForFunction(() => [...document.querySelectorAll('#grid img')].every((i) => i.complete));
        await page.screenshot({ path: path.join(out, `pane-${width}-${scheme}.png`) });
        await page.click('#add-toggle');
        await page.check('#add-logo');
        assert.equal(await overflow(), 0, `${width} px ${scheme}, add form open`);
        await page.screenshot({ path: path.join(out, `pane-${width}-${scheme}-add.png`), fullPage: true });
      });
    }
  });
});
