// Turning a file the user picked or dropped into what /api/add takes: a PNG
// data URL, the SVG text for vector files, the aspect ratio and the bounding
// box of the visible pixels (a logo's default box).

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
// Longest side of the PNG drawn from an SVG.
const SVG_RASTER = 512;

export class UploadError extends Error {}

function readAs(file, how) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(new UploadError(`${file.name} could not be read.`));
    reader[how](file);
  });
}

function loadImage(src) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new UploadError('The image could not be decoded.'));
    img.src = src;
  });
}

export function kindOfFile(file) {
  const name = file.name.toLowerCase();
  if (file.type === 'image/svg+xml' || name.endsWith('.svg')) return 'svg';
  if (file.type === 'image/png' || name.endsWith('.png')) return 'png';
  return null;
}

// Bounding box [left, top, width, height] of the pixels that are not (almost)
// transparent; the whole canvas when nothing is visible.
export function visibleBox(ctx, width, height) {
  const data = ctx.getImageData(0, 0, width, height).data;
  let left = width;
  let top = height;
  let right = -1;
  let bottom = -1;
  for (let y = 0; y < height; y++) {
    const row = y * width * 4;
    for (let x = 0; x < width; x++) {
      if (data[row + x * 4 + 3] > 8) {
        if (x < left) left = x;
        if (x > right) right = x;
        if (y < top) top = y;
        bottom = y;
      }
    }
  }
  if (right < 0) return [0, 0, width, height];
  return [left, top, right - left + 1, bottom - top + 1];
}

function canvasOf(img, width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  ctx.drawImage(img, 0, 0, width, height);
  return { canvas, ctx };
}

// The SVG's own size: width and height attributes in plain numbers or px,
// else its viewBox, else the size the browser gives it.
function svgSize(text, img) {
  const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
  const root = doc.documentElement;
  if (!root || root.localName !== 'svg' || doc.querySelector('parsererror')) {
    throw new UploadError('This SVG file is not valid SVG.');
  }
  const num = (v) => {
    const m = /^\s*([0-9]*\.?[0-9]+(?:e[-+]?\d+)?)\s*(px)?\s*$/i.exec(v || '');
    return m ? Number(m[1]) : NaN;
  };
  let w = num(root.getAttribute('width'));
  let h = num(root.getAttribute('height'));
  const vb = (root.getAttribute('viewBox') || '').trim().split(/[\s,]+/).map(Number);
  if (vb.length === 4 && vb[2] > 0 && vb[3] > 0) {
    if (!(w > 0) && !(h > 0)) { w = vb[2]; h = vb[3]; }
    else if (!(w > 0)) w = (h * vb[2]) / vb[3];
    else if (!(h > 0)) h = (w * vb[3]) / vb[2];
  }
  if (!(w > 0) || !(h > 0)) {
    w = img.naturalWidth || 300;
    h = img.naturalHeight || 150;
  }
  return { w, h };
}

async function fromPng(file) {
  const bytes = new Uint8Array(await file.slice(0, 8).arrayBuffer());
  if (bytes.length < 8 || PNG_SIGNATURE.some((b, i) => bytes[i] !== b)) {
    throw new UploadError(`${file.name} is not a PNG image.`);
  }
  const read = await readAs(file, 'readAsDataURL');
  // The reader names the file's own type; the server wants image/png.
  const dataUrl = `data:image/png;base64,${read.slice(read.indexOf(',') + 1)}`;
  const img = await loadImage(dataUrl);
  const { ctx } = canvasOf(img, img.naturalWidth, img.naturalHeight);
  return {
    kind: 'png',
    dataUrl,
    preview: dataUrl,
    width: img.naturalWidth,
    height: img.naturalHeight,
    box: visibleBox(ctx, img.naturalWidth, img.naturalHeight),
  };
}

async function fromSvg(file) {
  const svgText = await readAs(file, 'readAsText');
  if (!svgText.includes('<svg')) throw new UploadError(`${file.name} holds no <svg> element.`);
  const url = URL.createObjectURL(new Blob([svgText], { type: 'image/svg+xml' }));
  try {
    const img = await loadImage(url);
    const { w, h } = svgSize(svgText, img);
    const scale = SVG_RASTER / Math.max(w, h);
    const pw = Math.max(1, Math.round(w * scale));
    const ph = Math.max(1, Math.round(h * scale));
    const { canvas, ctx } = canvasOf(img, pw, ph);
    const dataUrl = canvas.toDataURL('image/png');
    return { kind: 'svg', dataUrl, svgText, preview: dataUrl, width: w, height: h, box: visibleBox(ctx, pw, ph) };
  } finally {
    URL.revokeObjectURL(url);
  }
}

// Reads a picked or dropped file. Rejects with an UploadError whose message
// can be shown as it is.
export async function readIconFile(file) {
  const kind = kindOfFile(file);
  if (kind === 'png') return fromPng(file);
  if (kind === 'svg') return fromSvg(file);
  throw new UploadError(`${file.name} is neither a PNG nor an SVG file.`);
}

export function stemOf(fileName) {
  return fileName.replace(/\.[^.]*$/, '').replace(/[-_]+/g, ' ').trim();
}

export function parseKeywords(text) {
  return text.split(',').map((k) => k.trim()).filter(Boolean);
}

// The byte offset rule the server applies before it keeps an SVG text: the
// text "<svg" must lie wholly within its first 1000 bytes.
export function serverKeepsSvg(svgText) {
  if (typeof svgText !== 'string' || svgText === '') return false;
  const bytes = new TextEncoder().encode(svgText);
  const needle = [0x3c, 0x73, 0x76, 0x67];
  for (let i = 0; i + 4 <= Math.min(bytes.length, 1000); i++) {
    if (needle.every((b, k) => bytes[i + k] === b)) return true;
  }
  return false;
}
