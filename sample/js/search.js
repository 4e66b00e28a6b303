// Search and filters over the library's records. Pure functions, no DOM, so
// the same code runs in the pane and under node's test runner.

const MARKS = /\p{M}+/gu;
const NON_ASCII = /[^\0-\x7f]/;

// Folds a text for comparison: accents dropped (é → e), case ignored. Plain
// ASCII, most names, skips the decomposition.
export function fold(text) {
  const s = String(text);
  if (!NON_ASCII.test(s)) return s.toLowerCase();
  return s.normalize('NFD').replace(MARKS, '').toLowerCase();
}

export function displayName(rec) {
  if (typeof rec.name === 'string' && rec.name !== '') return rec.name;
  return typeof rec.id === 'string' && rec.id !== '' ? rec.id : 'Untitled';
}

export function keywords(rec) {
  return Array.isArray(rec.kw) ? rec.kw.filter((k) => typeof k === 'string') : [];
}

// One string per record that every query is matched against: the name and
// the keywords, folded once per record (see select). Parts are separated by a
// line feed, which no folded query term can contain.
export function searchKey(rec) {
  return fold([displayName(rec), ...keywords(rec)].join('\n'));
}

export function queryTerms(query) {
  return fold(query).split(/\s+/).filter(Boolean);
}

export const FILTERS = {
  all: () => true,
  icons: (rec) => rec.cat !== 'info',
  info: (rec) => rec.cat === 'info',
  mine: (rec) => rec.src === 'user',
};

// items: [{rec, key}], where key is searchKey(rec), or null until first
// needed. Every term must occur somewhere in the key.
export function select(items, query, filter = 'all') {
  const keep = FILTERS[filter] ?? FILTERS.all;
  const terms = queryTerms(query);
  const out = [];
  for (const item of items) {
    if (!keep(item.rec)) continue;
    if (terms.length) {
      const key = item.key ?? (item.key = searchKey(item.rec));
      let ok = true;
      for (const t of terms) {
        if (!key.includes(t)) { ok = false; break; }
      }
      if (!ok) continue;
    }
    out.push(item);
  }
  return out;
}

// Computes the keys still missing, a slice at a time, so that the first
// search finds them ready without delaying the first paint.
export function warmKeys(items, slice = 1000) {
  let i = 0;
  const step = () => {
    const end = Math.min(items.length, i + slice);
    for (; i < end; i++) items[i].key ??= searchKey(items[i].rec);
    if (i < items.length) setTimeout(step, 0);
  };
  // The first slice waits for the frame that shows the grid.
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(step, 0));
  else setTimeout(step, 0);
}

// What the server does with a record's id on /api/remove: user ids (u...)
// are removed, shipped ids (i, a, l, g) hidden; any other id is left alone.
export function changeOf(rec) {
  const id = typeof rec.id === 'string' ? rec.id : '';
  if (rec.src === 'user' && id.startsWith('u')) return 'remove';
  if (rec.src === 'base' && /^[ialg]/.test(id)) return 'hide';
  return null;
}

export function kindOf(rec) {
  if (rec.cat === 'info') return 'Infographic';
  if (rec.cat === 'logo') return 'Logo';
  return 'Icon';
}
