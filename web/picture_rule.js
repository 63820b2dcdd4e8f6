'use strict';
// The picture rule's work on pixels (see picture.js): a raster picture
// decoded, any picture at the size it is converted at thresholded into the
// 1-bit BMP. It runs in a worker of its own for every picture, started from
// a Blob of this file's text, so that a large picture never holds up the
// page; where no worker can be started, on the page.

// Both resolutions from a number or { x, y }.
function dpiPair(dpi) {
  if (typeof dpi === 'number' || typeof dpi === 'string') return { x: Number(dpi), y: Number(dpi) };
  return { x: Number(dpi.x), y: Number(dpi.y) };
}

// The un-premultiplied RGBA pixels of `image` at width × height; a raster
// picture of another size is resampled by the browser's best resampling
// first, before the threshold.
async function pixelsAtSize(image, width, height) {
  const canvas = new OffscreenCanvas(width, height);
  const g = canvas.getContext('2d', { willReadFrequently: true });
  if (!g) throw new Error('the browser cannot draw a picture of ' + width + ' × ' + height + ' pixels');
  let source = image;
  if (width !== image.width || height !== image.height) {
    source = await createImageBitmap(image, { resizeWidth: width, resizeHeight: height, resizeQuality: 'high',
                                              colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  }
  g.drawImage(source, 0, 0, width, height);
  if (source !== image) source.close();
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

// The 1-bit BMP of RGBA pixels by the rule: laid on white, luma, threshold.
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

// { image, width, height, threshold, light, dpi } to the BMP's bytes.
async function thresholdImage(request) {
  const rgba = await pixelsAtSize(request.image, request.width, request.height);
  return bmpFromPixels(rgba, request.width, request.height, request);
}

// A raster picture decoded at its own pixel size, without colour-space
// conversion and with its colours as they are stored, not premultiplied.
async function decodeRaster(bytes, type) {
  try {
    return await createImageBitmap(new Blob([bytes], { type: type || '' }),
                                   { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  } catch (error) {
    throw new Error('the browser cannot open it as a picture');
  }
}

// One request to the rule; `held` keeps the picture opened, so that it is
// decoded once for all the runs that follow:
//   { open: bytes, type }                 -> { width, height }
//   { width, height, threshold, light, dpi [, image] } -> { bmp }
// (with `image`, that image instead of the one held: an SVG's drawing).
async function answerPictureRequest(held, request) {
  if (request.open) {
    if (held.image) held.image.close();
    held.image = await decodeRaster(request.open, request.type);
    return { width: held.image.width, height: held.image.height };
  }
  const image = request.image || held.image;
  if (!image) throw new Error('no picture is open');
  try {
    return { bmp: await thresholdImage(Object.assign({}, request, { image })) };
  } finally {
    if (request.image) request.image.close();
  }
}

function pictureWorkerMain() {
  const held = {};
  serveRequests({
    picture: async (request) => {
      const answer = await answerPictureRequest(held, request);
      return { value: answer, transfer: answer.bmp ? [answer.bmp.buffer] : [] };
    },
  });
}

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) pictureWorkerMain();
