'use strict';
// The picture worker (see picture.js): a raster picture decoded by the
// browser, and any picture's RGBA pixels made the 1-bit BMP by the
// program's own picture rule, compiled into the engine
// (web/picture_entry.cpp, convert/picture_rule.h): the same code as
// quillet-picture's, so both give the same BMP of the same pixels. It runs
// in a worker of its own for every picture, started from a Blob of the
// engine's text, engine_start.js, worker_protocol.js and this file's, so
// that a large picture never holds up the page; where no worker can be
// started, on the page.

// Both resolutions from a number or { x, y }.
function dpiPair(dpi) {
  if (typeof dpi === 'number' || typeof dpi === 'string') return { x: Number(dpi), y: Number(dpi) };
  return { x: Number(dpi.x), y: Number(dpi.y) };
}

// The un-premultiplied RGBA pixels of `image` drawn at width × height.
function pixelsOf(image, width, height) {
  const canvas = new OffscreenCanvas(width, height);
  const g = canvas.getContext('2d', { willReadFrequently: true });
  if (!g) throw new Error('the browser cannot draw a picture of ' + width + ' × ' + height + ' pixels');
  g.drawImage(image, 0, 0, width, height);
  try {
    return g.getImageData(0, 0, width, height).data;
  } catch (error) {
    throw new Error('the browser cannot read back a picture of ' + width + ' × ' + height + ' pixels');
  }
}

// A raster picture decoded at its own pixel size, without colour-space
// conversion and with its colours as they are stored, not premultiplied.
async function decodeRaster(bytes, type) {
  try {
    return await createImageBitmap(new Blob([bytes], { type: type || '' }),
                                   { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  } catch (error) {
    throw new Error('it is damaged, or in a format that this browser does not read');
  }
}

// Why the rule made no BMP, by its result code (PictureResult).
const PICTURE_REFUSALS = {
  1: 'the picture has no pixels',
  2: 'the bitmap would be larger than 65535 pixels a side or 2^28 pixels in all',
  3: 'the resolution is not a positive number',
  4: 'the halftone\u2019s minimum is not a positive number',
};

// The engine, started once for the picture: `createEngine` is its factory,
// `wasmModule` the page's compiled program where it has one.
function startRuleEngine(createEngine, wasmModule) {
  return startEngine(createEngine, wasmModule, {
    noInitialRun: true,
    print: () => {},
    printErr: () => {},
  });
}

// The BMP of `rgba` (width × height) by the rule, resampled to
// outWidth × outHeight (0 × 0: its own size), with the options of
// bitmapFromImage.
function ruleBmp(engine, rgba, width, height, options, outWidth, outHeight) {
  const at = engine._malloc(rgba.length);
  if (!at) throw new Error('the picture does not fit in the memory of the page');
  try {
    engine.HEAPU8.set(rgba, at);
    const { x, y } = dpiPair(options.dpi);
    const result = engine._quilletPictureBmp(at, width, height, Math.round(Number(options.threshold)) || 0,
                                             options.light ? 1 : 0, options.halftone ? 1 : 0,
                                             Number(options.minimumMm), x, y, outWidth, outHeight);
    if (result !== 0) throw new Error(PICTURE_REFUSALS[result] || 'the picture cannot be made a bitmap');
    const start = engine._quilletPictureBmpBytes();
    return engine.HEAPU8.slice(start, start + engine._quilletPictureBmpLength());
  } finally {
    engine._free(at);
  }
}

// The pixel size of a picture of width × height (its pixels, or an SVG's
// CSS size) at `inches` along its width (or height), worked out by the
// engine as quillet-picture does; for the picture worker and the page.
function enginePixelsForSize(engine, width, height, inches, alongWidth, dpi) {
  const out = engine._malloc(8);
  try {
    const { x, y } = dpiPair(dpi);
    engine._quilletPixelsForSize(width, height, inches, alongWidth ? 1 : 0, x, y, out);
    const sizes = new Uint32Array(engine.HEAPU8.buffer, out, 2);
    return { width: sizes[0], height: sizes[1] };
  } finally {
    engine._free(out);
  }
}

// One request to the rule; `held` keeps the picture's pixels and the
// engine, so that the picture is decoded once for all the runs that follow:
//   { open: bytes, type [, wasmModule] }   -> { width, height }
//   { threshold, light, halftone, minimumMm, dpi, width, height [, pixels] }
//     or { ..., sizeInches, alongWidth } -> { bmp, width, height }
// With `pixels` (an SVG's drawing: RGBA of width × height), those instead
// of the picture held; else the held pixels resampled to width × height, or
// to the size in inches.
async function answerPictureRequest(held, createEngine, request) {
  if (request.open) {
    const image = await decodeRaster(request.open, request.type);
    try {
      held.rgba = pixelsOf(image, image.width, image.height);
      held.width = image.width;
      held.height = image.height;
    } finally {
      image.close();
    }
    held.engine = held.engine || startRuleEngine(createEngine, request.wasmModule);
    return { width: held.width, height: held.height };
  }
  held.engine = held.engine || startRuleEngine(createEngine, request.wasmModule);
  const engine = await held.engine;
  if (request.pixels) {
    const { width, height } = request;
    return { bmp: ruleBmp(engine, new Uint8Array(request.pixels), width, height, request, 0, 0), width, height };
  }
  if (!held.rgba) throw new Error('no picture is open');
  const size = request.sizeInches
    ? enginePixelsForSize(engine, held.width, held.height, request.sizeInches, request.alongWidth, request.dpi)
                                  : { width: request.width || held.width, height: request.height || held.height };
  return {
    bmp: ruleBmp(engine, held.rgba, held.width, held.height, request, size.width, size.height),
    width: size.width,
    height: size.height,
  };
}

function pictureWorkerMain() {
  const held = {};
  serveRequests({
    picture: async (request) => {
      const answer = await answerPictureRequest(held, createQuilletEngine, request);
      return { value: answer, transfer: answer.bmp ? [answer.bmp.buffer] : [] };
    },
  });
}

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) pictureWorkerMain();
