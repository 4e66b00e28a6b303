// Search and filters over the library's records. Pure functions, no DOM, so
// the same code runs in the pane and under node's test runner.

const MARKS = /\p{M}+/gu;

// Folds a text for comparison: accents dropped (é → e), case ignored.
export function fold(text) {
  return String(text).normalize('NFD').replace(MARKS, '').toLowerCase();
}

export function displayName(rec) {
  if (typeof rec.name === 'string' && rec.name !== '') return rec.name;
  return typeof rec.id === 'string' && rec.id !== '' ? rec.id : 'Untitled';
}

export function keywords(rec) {
  return Array.isArray(rec.kw) ? rec.kw.filter((k) => typeof k === 'string') : [];
}

// One string per record that every query is matched against: the name and
// the keywords, folded once when the listing arrives. Parts are separated by
// a line feed, which no folded query term can contain.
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

// items: [{rec, key}]. Every term must occur somewhere in the key.
export function select(items, query, filter = 'all') {
  const keep = FILTERS[filter] ?? FILTERS.all;
  const terms = queryTerms(query);
  const out = [];
  for (const item of items) {
    if (!keep(item.rec)) continue;
    let ok = true;
    for (const t of terms) {
      if (!item.key.includes(t)) { ok = false; break; }
    }
    if (ok) out.push(item);
  }
  return out;
}

export function kindOf(rec) {
  if (rec.cat === 'info') return 'Infographic';
  if (rec.cat === 'logo') return 'Logo';
  return 'Icon';
}
