'use strict';
// Any picture the browser opens, as the 1-bit BMP that the program converts.
// The rule is plain enough to follow with other tools, so that the command
// line, given the BMP, makes the same file:
//   - the picture is decoded at its own pixel size, without colour-space
//     conversion;
//   - it is laid on white: c' = (c·α + 255·(255 − α) + 127) div 255, per
//     channel, from the un-premultiplied 8-bit values;
//   - its luma is L = (19595·R' + 38470·G' + 7471·B' + 32768) >> 16;
//   - a pixel is drawn where L < threshold, or where L ≥ threshold when the
//     light parts are drawn.
// An SVG has no pixels of its own: it is drawn at its own size (CSS units,
// 96 px per inch) at the resolution in use, so its edges stay sharp.
// The BMP has a 40-byte header, rows bottom-up, palette entry 0 black and
// entry 1 white, the drawn pixels stored as 0, and the resolution as pixels
// per metre; the program converts it with the Negative bit clear.

const CSS_PIXELS_PER_INCH = 96;

// A BMP the program reads as it is: 1 bit per pixel, uncompressed, with
// an info header of at least 40 bytes.
function isOneBitBmp(bytes) {
  if (bytes.length < 54 || bytes[0] !== 0x42 || bytes[1] !== 0x4d) return false;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return view.getUint32(14, true) >= 40 && view.getUint16(28, true) === 1 && view.getUint32(30, true) === 0;
}

// SVG by its type or, where the type is missing or generic, by its text.
function isSvg(bytes, type) {
  if (type === 'image/svg+xml') return true;
  if (type && type.startsWith('image/')) return false;
  const head = new TextDecoder().decode(bytes.subarray(0, 1024)).replace(/^\uFEFF/, '').trimStart();
  return head.startsWith('<') && /<svg[\s>]/.test(head);
}

// One CSS length as CSS pixels, or null where it is not an absolute length.
const CSS_UNITS = { '': 1, px: 1, in: 96, cm: 96 / 2.54, mm: 96 / 25.4, q: 96 / 101.6, pt: 96 / 72, pc: 16 };
function cssPixels(text) {
  const found = /^\s*([+]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)\s*([a-z]*)\s*$/i.exec(text || '');
  if (!found) return null;
  const unit = CSS_UNITS[found[2].toLowerCase()];
  const value = parseFloat(found[1]) * (unit || NaN);
  return value > 0 && Number.isFinite(value) ? value : null;
}

// The SVG's own size in CSS pixels: its width and height; where one is
// missing, from the other and the view box; where both are, the view box's
// own units taken as pixels.
function svgSize(bytes) {
  const doc = new DOMParser().parseFromString(new TextDecoder().decode(bytes), 'image/svg+xml');
  const root = doc.documentElement;
  if (!root || root.localName !== 'svg' || doc.getElementsByTagName('parsererror').length) {
    throw new Error('it is not an SVG picture that can be read');
  }
  let width = cssPixels(root.getAttribute('width'));
  let height = cssPixels(root.getAttribute('height'));
  const box = (root.getAttribute('viewBox') || '').trim().split(/[\s,]+/).map(Number);
  const hasBox = box.length === 4 && box[2] > 0 && box[3] > 0;
  if (hasBox && width && !height) height = width * box[3] / box[2];
  if (hasBox && height && !width) width = height * box[2] / box[3];
  if (hasBox && !width && !height) { width = box[2]; height = box[3]; }
  if (!width || !height) throw new Error('the SVG gives no size of its own (width and height, or a view box)');
  return { width, height };
}

function loadImage(bytes, type) {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const image = new Image();
    image.onload = () => { URL.revokeObjectURL(url); resolve(image); };
    image.onerror = () => { URL.revokeObjectURL(url); reject(new Error('the browser cannot open this SVG')); };
    image.src = url;
  });
}

// The picture decoded once, to be drawn again at any resolution or size:
// { kind: 'raster', image, width, height } or { kind: 'svg', image, cssWidth, cssHeight }.
async function decodePicture(bytes, type) {
  if (isSvg(bytes, type)) {
    const size = svgSize(bytes);
    const image = await loadImage(bytes, 'image/svg+xml');
    return { kind: 'svg', image, cssWidth: size.width, cssHeight: size.height };
  }
  let image;
  try {
    image = await createImageBitmap(new Blob([bytes], { type: type || '' }),
                                    { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  } catch (error) {
    throw new Error('the browser cannot open it as a picture');
  }
  return { kind: 'raster', image, width: image.width, height: image.height };
}

// Both resolutions from a number or { x, y }.
function dpiPair(dpi) {
  if (typeof dpi === 'number' || typeof dpi === 'string') return { x: Number(dpi), y: Number(dpi) };
  return { x: Number(dpi.x), y: Number(dpi.y) };
}

// The pixel size a decoded picture is drawn at: a raster picture at its own
// (or at `pixels` when it is rescaled), an SVG at its size at the resolution.
function pictureSize(decoded, dpi, pixels) {
  if (pixels) return { width: pixels.width, height: pixels.height };
  if (decoded.kind === 'raster') return { width: decoded.width, height: decoded.height };
  const { x, y } = dpiPair(dpi);
  return { width: Math.max(1, Math.round(decoded.cssWidth / CSS_PIXELS_PER_INCH * x)),
           height: Math.max(1, Math.round(decoded.cssHeight / CSS_PIXELS_PER_INCH * y)) };
}

// The un-premultiplied RGBA pixels of the picture at that size.
async function picturePixels(decoded, width, height) {
  const canvas = typeof OffscreenCanvas === 'function'
    ? new OffscreenCanvas(width, height)
    : Object.assign(document.createElement('canvas'), { width, height });
  const g = canvas.getContext('2d', { willReadFrequently: true });
  if (!g) throw new Error('the browser cannot draw a picture of ' + width + ' × ' + height + ' pixels');
  let source = decoded.image;
  if (decoded.kind === 'raster' && (width !== decoded.width || height !== decoded.height)) {
    // The browser's best resampling, before the threshold.
    source = await createImageBitmap(decoded.image, { resizeWidth: width, resizeHeight: height, resizeQuality: 'high',
                                                      colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  }
  g.drawImage(source, 0, 0, width, height);
  if (source !== decoded.image) source.close();
  try {
    return g.getImageData(0, 0, width, height).data;
  } catch (error) {
    throw new Error('the browser cannot read back a picture of ' + width + ' × ' + height + ' pixels');
  }
}

// (c·α + 255·(255 − α) + 127) div 255 for every α and c, as table[α·256 + c].
let onWhiteTable = null;
function onWhite() {
  if (!onWhiteTable) {
    onWhiteTable = new Uint8Array(256 * 256);
    for (let a = 0; a < 256; a++) {
      for (let c = 0; c < 256; c++) onWhiteTable[a * 256 + c] = Math.floor((c * a + 255 * (255 - a) + 127) / 255);
    }
  }
  return onWhiteTable;
}

// The 1-bit BMP of RGBA pixels by the rule above.
function bmpFromPixels(rgba, width, height, { threshold = 128, light = false, dpi = 1000 } = {}) {
  const rowBytes = Math.ceil(width / 32) * 4;
  const dataOffset = 14 + 40 + 8;
  const bytes = new Uint8Array(dataOffset + rowBytes * height);
  const view = new DataView(bytes.buffer);
  const { x, y } = dpiPair(dpi);
  const perMetre = (value) => (value > 0 && Number.isFinite(value) ? Math.min(Math.round(value / 0.0254), 0x7fffffff) : 0);
  bytes[0] = 0x42; bytes[1] = 0x4d;
  view.setUint32(2, bytes.length, true);
  view.setUint32(10, dataOffset, true);
  view.setUint32(14, 40, true);
  view.setInt32(18, width, true);
  view.setInt32(22, height, true);  // positive: rows bottom-up
  view.setUint16(26, 1, true);
  view.setUint16(28, 1, true);
  view.setUint32(30, 0, true);
  view.setUint32(34, rowBytes * height, true);
  view.setInt32(38, perMetre(x), true);
  view.setInt32(42, perMetre(y), true);
  view.setUint32(46, 2, true);
  view.setUint32(50, 2, true);
  bytes.set([0, 0, 0, 0, 255, 255, 255, 0], 54);  // entry 0 black, entry 1 white
  const table = onWhite();
  const level = Math.min(Math.max(Math.round(Number(threshold)), 1), 255);
  for (let row = 0; row < height; row++) {
    const out = dataOffset + (height - 1 - row) * rowBytes;
    let i = row * width * 4;
    for (let column = 0; column < width; column++, i += 4) {
      const a = rgba[i + 3] * 256;
      const luma = (19595 * table[a + rgba[i]] + 38470 * table[a + rgba[i + 1]] + 7471 * table[a + rgba[i + 2]] + 32768) >> 16;
      const drawn = light ? luma >= level : luma < level;
      if (!drawn) bytes[out + (column >> 3)] |= 0x80 >> (column & 7);
    }
  }
  return bytes;
}

// A decoded picture as the 1-bit BMP: `pixels` ({width, height}) rescales
// a raster picture; options as bitmapFromImage's.
async function bmpFromPicture(decoded, options) {
  const size = pictureSize(decoded, options.dpi, options.pixels);
  const rgba = await picturePixels(decoded, size.width, size.height);
  return { bmp: bmpFromPixels(rgba, size.width, size.height, options), width: size.width, height: size.height };
}

// The rule for scripts and tests, as the page itself uses it: a Promise of
// the BMP's bytes for the picture's bytes and its MIME type.
window.quillet.bitmapFromImage = async (bytes, { type = '', threshold = 128, light = false, dpi = 1000, pixels = null } = {}) => {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const decoded = await decodePicture(data, type);
  try {
    return (await bmpFromPicture(decoded, { threshold, light, dpi, pixels })).bmp;
  } finally {
    if (decoded.kind === 'raster') decoded.image.close();
  }
};
