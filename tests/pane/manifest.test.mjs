// The add-in manifest: well-formed XML with the elements Office needs to load
// the pane from the local server, and icons that exist in the program folder.
//
// No XSD of the add-in manifest ships in a Debian or npm package that this
// project can install, so the check is xmllint's well-formedness plus these
// required elements, read with XPath.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { ORIGIN, SAMPLE, pngSize } from './harness.mjs';

const MANIFEST = path.join(SAMPLE, 'manifest.xml');

function xpath(expr) {
  try {
    return execFileSync('xmllint', ['--xpath', expr, MANIFEST], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }).trim();
  } catch (err) {
    if (err.code === 'ENOENT') throw new Error('xmllint is missing: install Debian\'s libxml2-utils');
    return null; // xmllint exits non-zero when the expression selects nothing
  }
}

// Steps by local name and namespace, since the manifest's default namespace
// changes inside VersionOverrides.
const APP = 'http://schemas.microsoft.com/office/appforoffice/1.1';
const el = (...names) => names.map((n) => `*[local-name()='${n}' and namespace-uri()='${APP}']`).join('/');
const root = (...names) => `/${el('OfficeApp', ...names)}`;

test('manifest.xml is well-formed XML', () => {
  execFileSync('xmllint', ['--noout', MANIFEST], { stdio: ['ignore', 'pipe', 'pipe'] });
});

test('manifest.xml holds the elements a PowerPoint task pane needs', () => {
  const cases = [
    ['task-pane type', `string(${root()}/@*[local-name()='type'])`, 'TaskPaneApp'],
    ['Id is a GUID', `string(${root('Id')})`, /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i],
    ['Version has four parts', `string(${root('Version')})`, /^\d+\.\d+\.\d+\.\d+$/],
    ['ProviderName', `string(${root('ProviderName')})`, /\S/],
    ['DefaultLocale', `string(${root('DefaultLocale')})`, 'en-US'],
    ['DisplayName', `string(${root('DisplayName')}/@DefaultValue)`, 'Brixom Icon Library'],
    ['Description', `string(${root('Description')}/@DefaultValue)`, /\S/],
    ['IconUrl', `string(${root('IconUrl')}/@DefaultValue)`, `${ORIGIN}/assets/icon-32.png`],
    ['HighResolutionIconUrl', `string(${root('HighResolutionIconUrl')}/@DefaultValue)`, `${ORIGIN}/assets/icon-80.png`],
    ['PowerPoint host', `count(${root('Hosts', 'Host')}[@Name='Presentation'])`, '1'],
    ['SourceLocation', `string(${root('DefaultSettings', 'SourceLocation')}/@DefaultValue)`, `${ORIGIN}/index.html`],
    ['Permissions', `string(${root('Permissions')})`, 'ReadWriteDocument'],
  ];
  for (const [what, expr, want] of cases) {
    const got = xpath(expr);
    if (want instanceof RegExp) assert.match(got ?? '', want, what);
    else assert.equal(got, want, what);
  }
});

test('the base elements come in the order the manifest schema fixes', () => {
  const order = ['Id', 'Version', 'ProviderName', 'DefaultLocale', 'DisplayName', 'Description',
    'IconUrl', 'HighResolutionIconUrl', 'Hosts', 'DefaultSettings', 'Permissions', 'VersionOverrides'];
  const names = [];
  for (let i = 1; ; i++) {
    const name = xpath(`local-name(/*/*[${i}])`);
    if (!name) break;
    names.push(name);
  }
  assert.deepEqual(names.filter((n) => order.includes(n)), order);
});

test('every URL in the manifest names a file of the program folder on the local server', () => {
  const text = fs.readFileSync(MANIFEST, 'utf8');
  const urls = [...text.matchAll(/DefaultValue="(https?:[^"]+)"/g)].map((m) => m[1]);
  assert.ok(urls.length >= 4);
  for (const url of urls) {
    assert.ok(url.startsWith(`${ORIGIN}/`), `${url} is not on ${ORIGIN}`);
    const file = path.join(SAMPLE, new URL(url).pathname);
    assert.ok(fs.existsSync(file), `${url}: no ${file}`);
  }
  // Office shows these at their nominal sizes.
  for (const size of [16, 32, 80]) {
    const png = fs.readFileSync(path.join(SAMPLE, 'assets', `icon-${size}.png`));
    assert.deepEqual(pngSize(png), { width: size, height: size }, `icon-${size}.png`);
  }
});

test('the ribbon button opens the pane from the same page', () => {
  const label = xpath("string(//*[local-name()='String'][@id=//*[local-name()='Control']/*[local-name()='Label']/@resid]/@DefaultValue)");
  assert.equal(label, 'Icon Library');
  const resid = xpath("string(//*[local-name()='Action']/*[local-name()='SourceLocation']/@resid)");
  assert.equal(xpath(`string(//*[local-name()='Url'][@id='${resid}']/@DefaultValue)`), `${ORIGIN}/index.html`);
  // Every resource reference resolves to a resource.
  const refs = (xpath("//@resid") ?? '').match(/resid="[^"]+"/g) ?? [];
  assert.ok(refs.length > 0);
  for (const ref of refs) {
    const id = ref.slice(7, -1);
    assert.equal(xpath(`count(//*[local-name()='Resources']//*[@id='${id}'])`), '1', `resource ${id}`);
  }
});
