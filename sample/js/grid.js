// The grid of tiles. Large libraries are rendered in batches: the first batch
// at once, the next whenever the end of the rendered part comes near the
// viewport (or the keyboard moves past it), so a listing of thousands of
// records costs only the tiles that are shown.
//
// Keyboard: one tile at a time is in the tab order (roving tabindex); the
// arrow keys, Home, End, PageUp and PageDown move between tiles, Enter or
// Space activates the tile, Delete asks to remove or hide it.

import { changeOf, displayName, kindOf } from './search.js';

// Tiles per batch: enough to fill a tall pane twice over, at least MIN_BATCH.
const MIN_BATCH = 48;
const TILE_GUESS_PX = 110; // a tile's height before any tile is laid out

export class Grid {
  // list: the <ul>; hooks: {activate(item), action(item), imageUrl(rec)}
  constructor(list, hooks) {
    this.list = list;
    this.hooks = hooks;
    this.items = [];
    this.rendered = 0;
    this.current = 0;
    this.sentinel = document.createElement('li');
    this.sentinel.className = 'grid-sentinel';
    this.sentinel.setAttribute('aria-hidden', 'true');
    this.observer = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) this.renderMore();
    }, { rootMargin: '600px 0px' });
    list.addEventListener('keydown', (e) => this.onKey(e));
    list.addEventListener('click', (e) => this.onClick(e));
    list.addEventListener('focusin', (e) => {
      const li = e.target.closest('li[data-index]');
      if (li) this.setCurrent(Number(li.dataset.index), false);
    });
  }

  setItems(items) {
    this.items = items;
    this.rendered = 0;
    this.current = 0;
    this.observer.disconnect();
    this.list.replaceChildren();
    this.renderUpTo(Math.min(items.length, this.batch()) - 1);
  }

  batch() {
    const first = this.tileAt(0);
    const tileHeight = first ? first.getBoundingClientRect().height : TILE_GUESS_PX;
    const rows = Math.ceil(window.innerHeight / Math.max(tileHeight, 40)) * 2;
    return Math.max(MIN_BATCH, rows * this.columns());
  }

  renderMore() {
    if (this.rendered < this.items.length) this.renderUpTo(this.rendered + this.batch() - 1);
  }

  renderUpTo(last) {
    last = Math.min(last, this.items.length - 1);
    if (last < this.rendered) return;
    const frag = document.createDocumentFragment();
    for (let i = this.rendered; i <= last; i++) frag.append(this.tile(i));
    this.sentinel.remove();
    this.list.append(frag);
    this.rendered = last + 1;
    if (this.rendered < this.items.length) {
      this.list.append(this.sentinel);
      this.observer.observe(this.sentinel);
    } else {
      this.observer.disconnect();
    }
  }

  tile(i) {
    const rec = this.items[i].rec;
    const name = displayName(rec);
    const kind = kindOf(rec);
    const li = document.createElement('li');
    li.className = 'tile';
    li.dataset.index = i;
    li.dataset.id = typeof rec.id === 'string' ? rec.id : '';
    li.dataset.kind = kind.toLowerCase();
    if (rec.src === 'user') li.dataset.mine = '';

    const main = document.createElement('button');
    main.type = 'button';
    main.className = 'tile-main';
    main.tabIndex = i === this.current ? 0 : -1;
    main.setAttribute('aria-label', rec.src === 'user' ? `${name}, ${kind.toLowerCase()}, yours` : `${name}, ${kind.toLowerCase()}`);
    main.title = name;
    const img = document.createElement('img');
    img.loading = 'lazy';
    img.decoding = 'async';
    img.alt = '';
    img.src = this.hooks.imageUrl(rec);
    const label = document.createElement('span');
    label.className = 'tile-name';
    label.textContent = name;
    main.append(img, label);

    li.append(main);
    const change = changeOf(rec);
    if (change) {
      const action = document.createElement('button');
      action.type = 'button';
      action.className = 'tile-action';
      action.tabIndex = -1;
      const verb = change === 'remove' ? 'Remove' : 'Hide';
      action.dataset.action = change;
      action.setAttribute('aria-label', `${verb} ${name}`);
      action.title = `${verb} (Delete key)`;
      action.textContent = '×';
      li.append(action);
    }
    return li;
  }

  tileAt(i) {
    return i < this.rendered ? this.list.children[i] : null;
  }

  setCurrent(i, focus = true) {
    if (!this.items.length) return;
    i = Math.max(0, Math.min(i, this.items.length - 1));
    this.renderUpTo(i);
    const old = this.tileAt(this.current);
    if (old) old.querySelector('.tile-main').tabIndex = -1;
    this.current = i;
    const main = this.tileAt(i).querySelector('.tile-main');
    main.tabIndex = 0;
    if (focus) {
      main.focus({ preventScroll: true });
      main.scrollIntoView({ block: 'nearest' });
    }
  }

  columns() {
    const cols = getComputedStyle(this.list).gridTemplateColumns.split(' ').filter(Boolean).length;
    return Math.max(1, cols);
  }

  rowsPerPage() {
    const tile = this.tileAt(0);
    const h = tile ? tile.getBoundingClientRect().height : 100;
    return Math.max(1, Math.floor(window.innerHeight / Math.max(h, 1)) - 1);
  }

  onKey(e) {
    if (!e.target.classList.contains('tile-main') || e.altKey || e.ctrlKey || e.metaKey) return;
    const cols = this.columns();
    const moves = {
      ArrowRight: 1,
      ArrowLeft: -1,
      ArrowDown: cols,
      ArrowUp: -cols,
      PageDown: cols * this.rowsPerPage(),
      PageUp: -cols * this.rowsPerPage(),
    };
    let target = null;
    if (e.key in moves) {
      target = this.current + moves[e.key];
      // Up from the first row and down from the last stay put.
      if (target < 0 || target >= this.items.length) {
        target = e.key.startsWith('Page') ? Math.max(0, Math.min(target, this.items.length - 1)) : this.current;
      }
    } else if (e.key === 'Home') {
      target = 0;
    } else if (e.key === 'End') {
      target = this.items.length - 1;
    } else if (e.key === 'Delete' || e.key === 'Backspace') {
      e.preventDefault();
      if (changeOf(this.items[this.current].rec)) this.hooks.action(this.items[this.current]);
      return;
    } else {
      return;
    }
    e.preventDefault();
    this.setCurrent(target);
  }

  onClick(e) {
    const button = e.target.closest('button');
    const li = button && button.closest('li[data-index]');
    if (!li) return;
    const item = this.items[Number(li.dataset.index)];
    if (button.classList.contains('tile-action')) this.hooks.action(item);
    else this.hooks.activate(item);
  }

  focusCurrent() {
    if (this.items.length) this.setCurrent(this.current);
  }
}
