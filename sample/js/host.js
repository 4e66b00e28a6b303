// Talking to PowerPoint through Office.js, and the plain-browser fallback.
//
// index.html loads Office.js with an async script tag that records its fate
// in window.brixomOfficeScript ("loaded" or "failed"). Outside Office, or with
// no network, the script fails or Office.onReady names no host: the pane then
// works as a plain web page and a click downloads the file instead.

const WAIT_MS = 5000;

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function onReady(Office) {
  return new Promise((resolve) => {
    // Office.onReady takes a callback and, in current versions, also returns
    // a promise; whichever answers first wins.
    const r = Office.onReady((info) => resolve(info));
    if (r && typeof r.then === 'function') r.then(resolve, () => resolve(null));
  });
}

// Resolves to a host description: {office: true, host, slides} inside an
// Office application, {office: false} anywhere else. Never rejects.
export async function detectHost(timeout = WAIT_MS) {
  const deadline = Date.now() + timeout;
  while (!window.Office && window.brixomOfficeScript !== 'failed' && Date.now() < deadline) {
    await sleep(50);
  }
  const Office = window.Office;
  if (!Office || typeof Office.onReady !== 'function') return { office: false };
  const info = await Promise.race([onReady(Office), sleep(Math.max(0, deadline - Date.now())).then(() => null)]);
  if (!info || !info.host) return { office: false };
  const req = Office.context && Office.context.requirements;
  const supports = (v) => Boolean(req && typeof req.isSetSupported === 'function' && req.isSetSupported('PowerPointApi', v));
  return {
    office: true,
    host: String(info.host),
    slides: typeof window.PowerPoint !== 'undefined' && supports('1.2'),
    selectedSlides: typeof window.PowerPoint !== 'undefined' && supports('1.5'),
  };
}

async function fetchOk(url) {
  const res = await fetch(url, { cache: 'no-cache' });
  if (!res.ok) throw new Error(`${url} could not be fetched (${res.status} ${res.statusText})`.trim());
  return res;
}

export async function fetchBase64(url) {
  const blob = await (await fetchOk(url)).blob();
  const dataUrl = await new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
  return dataUrl.slice(dataUrl.indexOf(',') + 1);
}

function setSelectedData(data, coercionType) {
  const Office = window.Office;
  return new Promise((resolve, reject) => {
    Office.context.document.setSelectedDataAsync(data, { coercionType }, (result) => {
      const failed = Office.AsyncResultStatus ? result.status === Office.AsyncResultStatus.Failed : result.status === 'failed';
      if (failed) reject(new Error(result.error && result.error.message ? result.error.message : 'PowerPoint refused the insert'));
      else resolve();
    });
  });
}

async function insertSlides(base64, afterSelected) {
  await window.PowerPoint.run(async (ctx) => {
    const options = { formatting: 'UseDestinationTheme' };
    if (afterSelected) {
      const selected = ctx.presentation.getSelectedSlides();
      selected.load('items/id');
      await ctx.sync();
      if (selected.items.length) options.targetSlideId = selected.items[selected.items.length - 1].id;
    }
    ctx.presentation.insertSlidesFromBase64(base64, options);
    await ctx.sync();
  });
}

// Inserts a record into the current slide (or, for an infographic, its
// slides after the current one). Returns what was inserted: "slides", "svg"
// or "png".
export async function insertRecord(rec, host, imageUrl) {
  const Office = window.Office;
  if (rec.cat === 'info') {
    if (host.slides && typeof rec.pptx === 'string') {
      await insertSlides(await fetchBase64(rec.pptx), host.selectedSlides);
      return 'slides';
    }
  } else if (typeof rec.svg === 'string') {
    const svg = await (await fetchOk(rec.svg)).text();
    await setSelectedData(svg, Office.CoercionType.XmlSvg);
    return 'svg';
  }
  await setSelectedData(await fetchBase64(imageUrl), Office.CoercionType.Image);
  return 'png';
}

function fileStem(name) {
  const stem = String(name).replace(/[\\/:*?"<>|\u0000-\u001f]+/g, ' ').replace(/\s+/g, ' ').trim();
  return stem || 'icon';
}

// The file a click downloads outside Office: an infographic's deck, else the
// SVG when there is one, else the PNG.
export function downloadTarget(rec, name, imageUrl) {
  if (rec.cat === 'info' && typeof rec.pptx === 'string') return { href: rec.pptx, file: `${fileStem(name)}.pptx` };
  if (rec.cat !== 'info' && typeof rec.svg === 'string') return { href: rec.svg, file: `${fileStem(name)}.svg` };
  return { href: imageUrl, file: `${fileStem(name)}.png` };
}

export function download({ href, file }) {
  const a = document.createElement('a');
  a.href = href;
  a.download = file;
  a.hidden = true;
  document.body.append(a);
  a.click();
  a.remove();
}
