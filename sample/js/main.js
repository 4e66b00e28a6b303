// The task pane: loads the library, filters and searches it, inserts a
// record into the current slide (or downloads it outside Office), adds the
// user's own icons, removes, hides and restores.

import { ApiError, addIcon, listLibrary, removeIcon, restoreHidden } from './api.js';
import { confirmInPane } from './dialog.js';
import { Grid } from './grid.js';
import { detectHost, download, downloadTarget, insertRecord } from './host.js';
import { changeOf, displayName, searchKey, select, warmKeys } from './search.js';
import { UploadError, parseKeywords, readIconFile, serverKeepsSvg, stemOf } from './upload.js';

const $ = (id) => document.getElementById(id);

const state = {
  items: [], // [{rec, key}] in listing order; key: see select()
  shown: [], // the items that pass the filter and the query
  filter: 'all',
  query: '',
  loaded: false,
  pending: null, // the file read for the add form
};

// A user id can come back after a removal (the server reuses the highest
// number), and the browser keeps images per URL for the page's lifetime: each
// icon added here gets its own version in the URL.
const versions = new Map();
const imageUrl = (rec) => (versions.has(rec.id) ? `${rec.url}?v=${versions.get(rec.id)}` : rec.url);

const hostReady = detectHost();
let host = { office: false };
hostReady.then((h) => {
  host = h;
  document.documentElement.dataset.host = h.office ? 'office' : 'browser';
});

const grid = new Grid($('grid'), {
  imageUrl,
  activate: (item) => use(item.rec),
  action: (item) => removeOrHide(item.rec),
});

// ------------------------------------------------------------ messages

let messageTimer = 0;
function say(text, kind = 'info') {
  const el = $('message');
  clearTimeout(messageTimer);
  el.textContent = text;
  el.dataset.kind = kind;
  el.hidden = false;
  if (kind !== 'error') messageTimer = setTimeout(() => { el.hidden = true; }, 4000);
}

function showState(text, { retry = false, busy = false } = {}) {
  $('state').hidden = false;
  $('state').dataset.busy = busy ? 'true' : 'false';
  $('state-text').textContent = text;
  $('retry').hidden = !retry;
}

function hideState() {
  $('state').hidden = true;
}

// ------------------------------------------------------------ rendering

// 12000 → "12,000". Not toLocaleString: its first call sets up Intl, which
// costs more than the whole first render.
function thousands(n) {
  return String(n).replace(/\B(?=(\d{3})+$)/g, ',');
}

function plural(n, one, many) {
  return `${thousands(n)} ${n === 1 ? one : many}`;
}

function render() {
  state.shown = select(state.items, state.query, state.filter);
  grid.setItems(state.shown);
  if (!state.loaded) return;
  const total = state.items.length;
  const n = state.shown.length;
  $('count').textContent = n === total ? plural(total, 'item', 'items') : `${thousands(n)} of ${plural(total, 'item', 'items')}`;
  if (n > 0) {
    hideState();
  } else if (state.query.trim()) {
    showState(`Nothing matches “${state.query.trim()}”.`);
  } else if (state.filter === 'mine') {
    showState('You have not added any icons yet. Use “Add your own” to add a PNG or SVG file.');
  } else if (total === 0) {
    showState('The library is empty.');
  } else {
    showState('Nothing to show here.');
  }
}

// Marks the first frame after a render, for the benchmark.
function markPainted(name) {
  requestAnimationFrame(() => setTimeout(() => performance.mark(name), 0));
}

function setRecords(records) {
  state.items = records.map((rec) => ({ rec, key: null }));
  state.loaded = true;
  render();
}

async function load({ quiet = false } = {}) {
  if (!quiet) {
    $('grid').replaceChildren();
    $('count').textContent = '';
    showState('Loading the library…', { busy: true });
  }
  try {
    const records = await listLibrary();
    setRecords(records);
    performance.mark('brixom:grid-rendered');
    markPainted('brixom:grid-painted');
    warmKeys(state.items);
  } catch (err) {
    state.loaded = false;
    state.items = [];
    grid.setItems([]);
    $('count').textContent = '';
    showState(`The library could not be loaded: ${err.message}`, { retry: true });
  }
}

// ------------------------------------------------------------ insert

async function use(rec) {
  const name = displayName(rec);
  const h = await hostReady;
  if (!h.office) {
    download(downloadTarget(rec, name, imageUrl(rec)));
    say(`Downloading “${name}”.`);
    return;
  }
  try {
    const what = await insertRecord(rec, h, imageUrl(rec));
    say(what === 'slides' ? `Inserted the slides of “${name}”.` : `Inserted “${name}”.`);
  } catch (err) {
    say(`“${name}” could not be inserted: ${err.message}`, 'error');
  }
}

// ------------------------------------------------------------ remove, hide, restore

async function removeOrHide(rec) {
  const name = displayName(rec);
  const mine = changeOf(rec) === 'remove';
  const yes = await confirmInPane(mine
    ? { title: 'Remove icon', text: `Remove “${name}” from your icons? Its files are deleted.`, ok: 'Remove' }
    : { title: 'Hide icon', text: `Hide “${name}”? “Restore hidden icons” brings it back.`, ok: 'Hide' });
  if (!yes) return;
  try {
    await removeIcon(rec.id);
  } catch (err) {
    say(`“${name}” could not be ${mine ? 'removed' : 'hidden'}: ${err.message}`, 'error');
    return;
  }
  const at = state.shown.findIndex((item) => item.rec === rec);
  // A removal takes every record with that id; a hide every shipped one.
  state.items = state.items.filter((item) => item.rec.id !== rec.id || item.rec.src !== rec.src);
  const hadFocus = $('grid').contains(document.activeElement);
  render();
  if (hadFocus && state.shown.length) grid.setCurrent(Math.min(Math.max(at, 0), state.shown.length - 1));
  say(mine ? `Removed “${name}”.` : `Hid “${name}”.`);
}

async function restore() {
  const yes = await confirmInPane({
    title: 'Restore hidden icons',
    text: 'Show every hidden icon of the library again?',
    ok: 'Restore',
  });
  if (!yes) return;
  try {
    await restoreHidden();
  } catch (err) {
    say(`Hidden icons could not be restored: ${err.message}`, 'error');
    return;
  }
  await load({ quiet: true });
  if (state.loaded) say('Restored the hidden icons.');
}

// ------------------------------------------------------------ add

function openAdd(open) {
  $('add-panel').hidden = !open;
  $('add-toggle').setAttribute('aria-expanded', String(open));
  if (open) $('add-file').focus();
}

function setBox(box) {
  ['box-left', 'box-top', 'box-width', 'box-height'].forEach((id, i) => { $(id).value = box ? String(box[i]) : ''; });
}

function resetAdd() {
  $('add-form').reset();
  state.pending = null;
  $('add-preview').hidden = true;
  $('add-preview').removeAttribute('src');
  $('add-file-info').textContent = '';
  $('logo-options').hidden = true;
  $('add-submit').disabled = true;
}

async function takeFile(file) {
  if (!file) return;
  $('add-submit').disabled = true;
  try {
    const read = await readIconFile(file);
    state.pending = read;
    $('add-preview').src = read.preview;
    $('add-preview').hidden = false;
    $('add-file-info').textContent = `${file.name}: ${read.kind.toUpperCase()}, ${Math.round(read.width)} × ${Math.round(read.height)}`;
    if (!$('add-name').value.trim()) $('add-name').value = stemOf(file.name);
    setBox(read.box);
    $('add-submit').disabled = false;
  } catch (err) {
    state.pending = null;
    $('add-preview').hidden = true;
    $('add-file-info').textContent = err instanceof UploadError ? err.message : `${file.name} could not be read.`;
  }
}

function boxValue() {
  const vals = ['box-left', 'box-top', 'box-width', 'box-height'].map((id) => $(id).valueAsNumber);
  return vals.every(Number.isFinite) ? vals : undefined;
}

async function submitAdd(e) {
  e.preventDefault();
  const p = state.pending;
  if (!p) return;
  const payload = {
    dataUrl: p.dataUrl,
    name: $('add-name').value.trim() || undefined,
    kw: parseKeywords($('add-kw').value),
    aspect: p.width / p.height,
  };
  if (p.svgText) payload.svgText = p.svgText;
  if ($('add-logo').checked) {
    payload.cat = 'logo';
    const box = boxValue();
    if (box) payload.box = box;
    if ($('add-full').checked) payload.full = true;
    if ($('add-dark').checked) payload.dark = true;
  }
  $('add-submit').disabled = true;
  let rec;
  try {
    rec = await addIcon(payload);
  } catch (err) {
    $('add-submit').disabled = false;
    say(`The icon could not be added: ${err instanceof ApiError ? err.message : String(err)}`, 'error');
    return;
  }
  // The reply has no svg key; the listing would give one when the server
  // kept the SVG text.
  rec.svg = serverKeepsSvg(p.svgText) ? `/user-icons/${rec.id}.svg` : null;
  versions.set(rec.id, Date.now());
  state.items.push({ rec, key: searchKey(rec) });
  render();
  resetAdd();
  say(`Added “${displayName(rec)}”.`);
}

// ------------------------------------------------------------ wiring

$('search').addEventListener('input', (e) => {
  state.query = e.target.value;
  performance.mark('brixom:search-input', { startTime: e.timeStamp });
  render();
  performance.mark('brixom:search-rendered');
  markPainted('brixom:search-painted');
});
$('search').addEventListener('keydown', (e) => {
  if (e.key === 'ArrowDown' && state.shown.length) {
    e.preventDefault();
    grid.focusCurrent();
  }
});
for (const radio of document.querySelectorAll('input[name="filter"]')) {
  radio.addEventListener('change', () => {
    state.filter = radio.value;
    render();
  });
}
$('retry').addEventListener('click', () => load());
$('restore').addEventListener('click', restore);
$('add-toggle').addEventListener('click', () => openAdd($('add-panel').hidden));
$('add-cancel').addEventListener('click', () => { resetAdd(); openAdd(false); $('add-toggle').focus(); });
$('add-file').addEventListener('change', (e) => takeFile(e.target.files[0]));
$('add-logo').addEventListener('change', (e) => { $('logo-options').hidden = !e.target.checked; });
$('add-form').addEventListener('submit', submitAdd);

const zone = $('drop-zone');
const hasFiles = (e) => e.dataTransfer && Array.from(e.dataTransfer.types || []).includes('Files');
document.addEventListener('dragover', (e) => {
  if (!hasFiles(e)) return;
  e.preventDefault();
  if ($('add-panel').hidden) openAdd(true);
  zone.classList.toggle('over', zone.contains(e.target));
  e.dataTransfer.dropEffect = zone.contains(e.target) ? 'copy' : 'none';
});
document.addEventListener('dragleave', (e) => {
  if (!e.relatedTarget || !zone.contains(e.relatedTarget)) zone.classList.remove('over');
});
document.addEventListener('drop', (e) => {
  if (!hasFiles(e)) return;
  e.preventDefault();
  zone.classList.remove('over');
  if (zone.contains(e.target)) takeFile(e.dataTransfer.files[0]);
});

load();
