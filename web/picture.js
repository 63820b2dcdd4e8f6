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
// { kind: 'raster', bytes, type, width, height } or
// { kind: 'svg', bytes, type, cssWidth, cssHeight }, held by its picture
// rule (`rule`) and, for an SVG, the page's SVG frame (`frame`, see
// svg_frame.js). `signal` (an AbortSignal) stops the opening: the promise
// fails with an AbortError.
async function decodePicture(bytes, type, signal = null) {
  const decoded = { kind: isSvg(bytes, type) ? 'svg' : 'raster', bytes, type, rule: null, frame: null };
  try {
    Object.assign(decoded, await untilStopped(decoded, signal, () => openPicture(decoded)));
  } catch (error) {
    closePicture(decoded);
    throw error;
  }
  return decoded;
}

// The picture opened in a new rule (and, for an SVG, in the frame); its size.
async function openPicture(decoded) {
  decoded.rule = startPictureRule();
  const copy = decoded.bytes.slice();
  if (decoded.kind === 'svg') {
    decoded.frame = openSvgPicture();
    const { cssWidth, cssHeight } = await decoded.frame.call({ open: copy.buffer }, [copy.buffer]);
    return { cssWidth, cssHeight };
  }
  const wasmModule = await compileEngine();
  const { width, height } = await decoded.rule.call({ open: copy, type: decoded.type, wasmModule }, [copy.buffer]);
  return { width, height };
}

// Ends what holds the picture; what it was doing fails. The next drawing
// opens it again.
function closePicture(decoded) {
  if (decoded.rule) decoded.rule.close();
  if (decoded.frame) decoded.frame.close();
  decoded.rule = null;
  decoded.frame = null;
}

// work() on `decoded` until `signal` stops it: then what holds the picture
// is closed and the promise fails with an AbortError.
async function untilStopped(decoded, signal, work) {
  const stopped = () => new DOMException('the picture was stopped', 'AbortError');
  if (!signal) return work();
  if (signal.aborted) throw stopped();
  const stop = () => closePicture(decoded);
  signal.addEventListener('abort', stop);
  try {
    return await work();
  } catch (error) {
    throw signal.aborted ? stopped() : error;
  } finally {
    signal.removeEventListener('abort', stop);
  }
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

// A picture as the 1-bit BMP: `pixels` ({width, height}) rescales a
// picture, and `size` ({inches, alongWidth}) does, in the engine, for a
// raster picture; `signal` stops it (an AbortError); the other options as
// bitmapFromImage's. An SVG's drawing fails with the frame's `tooLarge` or
// `tainted` where it does.
function bmpFromPicture(decoded, options) {
  return untilStopped(decoded, options.signal, async () => {
    if (!decoded.rule) await openPicture(decoded);
    const { width, height } = pictureSize(decoded, options.dpi, options.pixels);
    const request = { width, height, threshold: options.threshold, light: options.light, dpi: dpiPair(options.dpi),
                      halftone: Boolean(options.halftone), minimumMm: options.minimumMm };
    if (options.size && decoded.kind === 'raster' && !options.pixels) {
      request.sizeInches = options.size.inches;
      request.alongWidth = options.size.alongWidth;
    }
    if (decoded.kind === 'svg') request.pixels = (await decoded.frame.call({ width, height })).pixels;
    const answer = await decoded.rule.call(request, request.pixels ? [request.pixels] : []);
    return { bmp: answer.bmp, width: answer.width, height: answer.height };
  });
}

// An SVG's pixels for a size in inches along one side, in its proportions,
// worked out by the engine as for a raster picture.
async function svgPixelsForSize(decoded, size, dpi) {
  await answersReady;
  return programAnswers.pixelsForSize(decoded.cssWidth, decoded.cssHeight, size.inches, size.alongWidth, dpi);
}

// The rule for scripts and tests, as the page itself uses it: a Promise of
// the BMP's bytes for the picture's bytes and its MIME type.
// `widthMm` or `heightMm` resamples it to that size at `dpi`, as
// quillet-picture's --width and --height do; `halftone` screens it with no
// dot or gap below `minimumMm`, or below board maker `fab`'s figure for
// `layer` (as --fab and --layer).
window.quillet.bitmapFromImage = async (bytes, { type = '', threshold = 128, light = false, dpi = 1000, pixels = null,
                                                 halftone = false, minimumMm = null, fab = '', layer = 1,
                                                 widthMm = 0, heightMm = 0 } = {}) => {
  if (minimumMm === null && fab) {
    await answersReady;
    minimumMm = programAnswers.halftoneMinimum(fab, layer);
  }
  if (minimumMm === null) minimumMm = 0.15;
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const decoded = await decodePicture(data, type);
  try {
    const sizeMm = Number(widthMm) || Number(heightMm);
    const size = sizeMm > 0 ? { inches: sizeMm / 25.4, alongWidth: Number(widthMm) > 0 } : null;
    if (size && decoded.kind === 'svg' && !pixels) pixels = await svgPixelsForSize(decoded, size, dpi);
    return (await bmpFromPicture(decoded, { threshold, light, dpi, pixels, halftone, minimumMm, size })).bmp;
  } finally {
    closePicture(decoded);
  }
};
