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

const PICTURE_WORKER_SOURCE = document.getElementById('quillet-picture-worker').textContent;
let pictureWorkerUrl = null;

// The picture rule for one picture, in a worker of its own (or here, where
// none can be started): call(request, transfer) gives a Promise of its
// answer; close() ends it, and what it was still doing fails.
function startPictureRule() {
  let worker;
  try {
    if (!pictureWorkerUrl) {
      pictureWorkerUrl = URL.createObjectURL(new Blob([PICTURE_WORKER_SOURCE], { type: 'text/javascript' }));
    }
    worker = connectWorker(new Worker(pictureWorkerUrl));
  } catch (error) {
    const held = {};
    return {
      call: (request) => answerPictureRequest(held, request),
      close: () => { if (held.image) held.image.close(); held.image = null; },
    };
  }
  return {
    call: (request, transfer = []) => worker.request('picture', request, { transfer }),
    close: () => worker.end('the picture was closed'),
  };
}

// The picture opened once, to be drawn again at any resolution or size:
// { kind: 'raster', rule, width, height } (decoded by its rule) or
// { kind: 'svg', rule, image, cssWidth, cssHeight }. closePicture ends it.
async function decodePicture(bytes, type) {
  const rule = startPictureRule();
  try {
    if (isSvg(bytes, type)) {
      const size = svgSize(bytes);
      const image = await loadImage(bytes, 'image/svg+xml');
      return { kind: 'svg', rule, image, cssWidth: size.width, cssHeight: size.height };
    }
    const copy = bytes.slice();
    const { width, height } = await rule.call({ open: copy, type }, [copy.buffer]);
    return { kind: 'raster', rule, width, height };
  } catch (error) {
    rule.close();
    throw error;
  }
}

function closePicture(decoded) {
  decoded.rule.close();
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

// An SVG drawn at that size, as an image to hand over to the threshold.
function svgAtSize(image, width, height) {
  const canvas = new OffscreenCanvas(width, height);
  const g = canvas.getContext('2d');
  if (!g) throw new Error('the browser cannot draw a picture of ' + width + ' × ' + height + ' pixels');
  g.drawImage(image, 0, 0, width, height);
  return canvas.transferToImageBitmap();
}

// A picture as the 1-bit BMP: `pixels` ({width, height}) rescales a raster
// picture; options as bitmapFromImage's.
async function bmpFromPicture(decoded, options) {
  const { width, height } = pictureSize(decoded, options.dpi, options.pixels);
  const request = { width, height, threshold: options.threshold, light: options.light, dpi: dpiPair(options.dpi) };
  if (decoded.kind === 'svg') request.image = svgAtSize(decoded.image, width, height);
  const { bmp } = await decoded.rule.call(request, request.image ? [request.image] : []);
  return { bmp, width, height };
}

// The rule for scripts and tests, as the page itself uses it: a Promise of
// the BMP's bytes for the picture's bytes and its MIME type.
window.quillet.bitmapFromImage = async (bytes, { type = '', threshold = 128, light = false, dpi = 1000, pixels = null } = {}) => {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const decoded = await decodePicture(data, type);
  try {
    return (await bmpFromPicture(decoded, { threshold, light, dpi, pixels })).bmp;
  } finally {
    closePicture(decoded);
  }
};
