'use strict';
// Any picture the browser opens, as the 1-bit BMP that the program converts.
// The browser decodes it; the rule is the program's own, compiled into the
// engine (picture_worker.js), so quillet-picture makes the same BMP of the
// same pixels:
//   - the picture is decoded at its own pixel size, without colour-space
//     conversion;
//   - it is laid on white: c' = (c·α + 255·(255 − α) + 127) div 255, per
//     channel, from the un-premultiplied 8-bit values;
//   - its luma is L = (19595·R' + 38470·G' + 7471·B' + 32768) >> 16;
//   - at a size, the luma is resampled to it;
//   - a pixel is drawn where L < threshold, or where L ≥ threshold when the
//     light parts are drawn; or the picture is screened as a halftone with
//     no dot or gap below the minimum.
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
      pictureWorkerUrl = URL.createObjectURL(new Blob([ENGINE_SOURCE + '\n' + PICTURE_WORKER_SOURCE],
                                                      { type: 'text/javascript' }));
    }
    worker = connectWorker(new Worker(pictureWorkerUrl));
  } catch (error) {
    // The engine's factory is the page's own (the engine's script runs here).
    const held = {};
    return {
      call: (request) => answerPictureRequest(held, createQuilletEngine, request),
      close: () => { held.rgba = null; },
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
    const wasmModule = await compileEngine();
    const { width, height } = await rule.call({ open: copy, type, wasmModule }, [copy.buffer]);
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

// A picture as the 1-bit BMP: `pixels` ({width, height}) rescales a
// picture, and `size` ({inches, alongWidth}) does, in the engine, for a
// raster picture; options as bitmapFromImage's.
async function bmpFromPicture(decoded, options) {
  const { width, height } = pictureSize(decoded, options.dpi, options.pixels);
  const request = { width, height, threshold: options.threshold, light: options.light, dpi: dpiPair(options.dpi),
                    halftone: Boolean(options.halftone), minimumMm: options.minimumMm };
  if (options.size && decoded.kind === 'raster' && !options.pixels) {
    request.sizeInches = options.size.inches;
    request.alongWidth = options.size.alongWidth;
  }
  if (decoded.kind === 'svg') request.image = svgAtSize(decoded.image, width, height);
  const answer = await decoded.rule.call(request, request.image ? [request.image] : []);
  return { bmp: answer.bmp, width: answer.width, height: answer.height };
}

// An SVG's pixels for a size in inches along one side, in its proportions,
// as the engine works it out for a raster picture.
function svgPixelsForSize(decoded, size, dpi) {
  const { x, y } = dpiPair(dpi);
  const aspect = decoded.cssWidth / decoded.cssHeight;
  const widthInches = size.alongWidth ? size.inches : size.inches * aspect;
  const heightInches = size.alongWidth ? size.inches / aspect : size.inches;
  return { width: Math.max(1, Math.round(widthInches * x)), height: Math.max(1, Math.round(heightInches * y)) };
}

// The rule for scripts and tests, as the page itself uses it: a Promise of
// the BMP's bytes for the picture's bytes and its MIME type.
// `widthMm` or `heightMm` resamples it to that size at `dpi`, as
// quillet-picture's --width and --height do; `halftone` screens it with no
// dot or gap below `minimumMm`.
window.quillet.bitmapFromImage = async (bytes, { type = '', threshold = 128, light = false, dpi = 1000, pixels = null,
                                                 halftone = false, minimumMm = 0.15, widthMm = 0, heightMm = 0 } = {}) => {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const decoded = await decodePicture(data, type);
  try {
    const sizeMm = Number(widthMm) || Number(heightMm);
    const size = sizeMm > 0 ? { inches: sizeMm / 25.4, alongWidth: Number(widthMm) > 0 } : null;
    if (size && decoded.kind === 'svg' && !pixels) pixels = svgPixelsForSize(decoded, size, dpi);
    return (await bmpFromPicture(decoded, { threshold, light, dpi, pixels, halftone, minimumMm, size })).bmp;
  } finally {
    closePicture(decoded);
  }
};
