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

// Requests matched to their answers by id: post(message, transfer) sends
// one; call(request, transfer) gives a Promise of its answer, answer(reply)
// settles the one it answers (rejected with an Error carrying the reply's
// fields where it has an `error`), and failAll(message) rejects the rest.
function requestsById(post) {
  const waiting = new Map();
  let next = 0;
  return {
    call: (request, transfer = []) => new Promise((resolve, reject) => {
      const id = ++next;
      waiting.set(id, { resolve, reject });
      post(Object.assign({ id }, request), transfer);
    }),
    answer: (reply) => {
      const wait = waiting.get(reply.id);
      if (!wait) return;
      waiting.delete(reply.id);
      if (reply.error) wait.reject(Object.assign(new Error(reply.error), reply));
      else wait.resolve(reply);
    },
    failAll: (message) => {
      for (const { reject } of waiting.values()) reject(new Error(message));
      waiting.clear();
    },
  };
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
    worker = new Worker(pictureWorkerUrl);
  } catch (error) {
    const held = {};
    return {
      call: (request) => answerPictureRequest(held, request),
      close: () => { if (held.image) held.image.close(); held.image = null; },
    };
  }
  const requests = requestsById((message, transfer) => worker.postMessage(message, transfer));
  worker.onmessage = (event) => requests.answer(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    requests.failAll(event.message || 'the browser stopped drawing the picture');
  };
  return {
    call: requests.call,
    close: () => { worker.terminate(); requests.failAll('the picture was closed'); },
  };
}

// The picture opened once, to be drawn again at any resolution or size:
// { kind: 'raster', bytes, type, width, height } or
// { kind: 'svg', bytes, type, cssWidth, cssHeight }, held by its picture
// rule (`rule`) and, for an SVG, its frame (`frame`). `signal` (an
// AbortSignal) stops the opening: the promise fails with an AbortError.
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

// The picture opened in a new rule and frame; its size.
async function openPicture(decoded) {
  decoded.rule = startPictureRule();
  const copy = decoded.bytes.slice();
  if (decoded.kind === 'svg') {
    decoded.frame = openSvgPicture();
    const { cssWidth, cssHeight } = await decoded.frame.call({ open: copy.buffer }, [copy.buffer]);
    return { cssWidth, cssHeight };
  }
  const { width, height } = await decoded.rule.call({ open: copy, type: decoded.type }, [copy.buffer]);
  return { width, height };
}

// Ends the workers that hold the picture; what they were doing fails. The
// next drawing opens it again.
function closePicture(decoded) {
  if (decoded.rule) decoded.rule.close();
  if (decoded.frame) decoded.frame.close();
  decoded.rule = null;
  decoded.frame = null;
}

// work() on `decoded` until `signal` stops it: then its workers are closed
// and the promise fails with an AbortError.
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

// A picture as the 1-bit BMP: `pixels` ({width, height}) rescales a raster
// picture; `signal` stops it (an AbortError); the other options as
// bitmapFromImage's. An SVG's drawing fails with the frame's `tooLarge` or
// `tainted` where it does.
function bmpFromPicture(decoded, options) {
  return untilStopped(decoded, options.signal, async () => {
    if (!decoded.rule) await openPicture(decoded);
    const { width, height } = pictureSize(decoded, options.dpi, options.pixels);
    const request = { width, height, threshold: options.threshold, light: options.light, dpi: dpiPair(options.dpi) };
    if (decoded.kind === 'svg') request.pixels = (await decoded.frame.call({ width, height })).pixels;
    const { bmp } = await decoded.rule.call(request, request.pixels ? [request.pixels] : []);
    return { bmp, width, height };
  });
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
