'use strict';
// SVG pictures are opened and drawn in a sandboxed frame. A browser draws
// an SVG on the thread of the document that draws it, and a small SVG can
// take minutes (nested <use>: each level repeats the one below it ten
// times), while workers cannot draw SVG at all. The frame's document has an
// opaque origin, which Chromium runs in a process of its own: the page
// keeps answering while the frame draws, and removing the frame stops the
// drawing. Chromium puts all such frames of a page in one process, so one
// busy frame would hold up any other: the page has one frame for all its
// SVG pictures, and a picture closed while the frame still works on it
// ends the frame.

// The frame's one script (its text is the frame's script; it is never run
// on the page). It answers as a worker does (worker_protocol.js: { id,
// reply: 'done', value } or { id, error }); `picture` numbers the pictures:
//   { picture, open: ArrayBuffer of the SVG's bytes } -> { cssWidth, cssHeight }
//   { picture, width, height } -> { pixels: ArrayBuffer of un-premultiplied RGBA }
//     or, where the browser will not draw it or read it back,
//     { refused: 'tooLarge' or 'tainted', message }
//   { picture, close: true } -> {}
function svgFrameMain() {
  const SVG_NS = 'http://www.w3.org/2000/svg';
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
  // missing, from the other and the view box; where both are, the view
  // box's own units taken as pixels. Also whether it holds a foreignObject.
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
    return { width, height, foreignObject: doc.getElementsByTagNameNS(SVG_NS, 'foreignObject').length > 0 };
  }

  function loadImage(bytes) {
    return new Promise((resolve, reject) => {
      const url = URL.createObjectURL(new Blob([bytes], { type: 'image/svg+xml' }));
      const image = new Image();
      image.onload = () => { URL.revokeObjectURL(url); resolve(image); };
      image.onerror = () => { URL.revokeObjectURL(url); reject(new Error('the browser cannot open this SVG')); };
      image.src = url;
    });
  }

  // A browser that cannot hold a canvas this large may still hand out its
  // context and then draw nothing: its last pixel is written and read back
  // first, so that such a canvas is refused instead of read as blank.
  function canvasHolds(g, width, height) {
    g.fillRect(width - 1, height - 1, 1, 1);
    let holds = false;
    try {
      holds = g.getImageData(width - 1, height - 1, 1, 1).data[3] === 255;
    } catch (error) {
      holds = false;
    }
    g.clearRect(width - 1, height - 1, 1, 1);
    return holds;
  }

  const pictures = new Map();  // picture -> { image, foreignObject }
  async function answer(request) {
    if (request.open) {
      const size = svgSize(request.open);
      pictures.set(request.picture, { image: await loadImage(request.open), foreignObject: size.foreignObject });
      return { cssWidth: size.width, cssHeight: size.height };
    }
    if (request.close) {
      pictures.delete(request.picture);
      return {};
    }
    const opened = pictures.get(request.picture);
    if (!opened) throw new Error('no SVG is open');
    const { width, height } = request;
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const g = canvas.getContext('2d', { willReadFrequently: true });
    if (!g || canvas.width !== width || canvas.height !== height || !canvasHolds(g, width, height)) {
      return { refused: 'tooLarge', message: 'the browser cannot draw a picture of ' + width + ' × ' + height + ' pixels' };
    }
    g.drawImage(opened.image, 0, 0, width, height);
    try {
      return { pixels: g.getImageData(0, 0, width, height).data.buffer };
    } catch (error) {
      if (error.name !== 'SecurityError') throw error;
      // The browser keeps what an SVG image's foreignObject draws (HTML
      // within the picture) from the page that drew it.
      return { refused: 'tainted', message: opened.foreignObject
        ? 'the SVG holds a foreignObject (HTML inside the picture, which some drawing programs write for ' +
          'labels), and a browser does not let a page read back a picture drawn with one'
        : 'the browser does not let the page read back what this SVG draws' };
    }
  }

  window.addEventListener('message', async (event) => {
    if (event.source !== parent) return;
    const { id } = event.data;
    try {
      const value = await answer(event.data);
      parent.postMessage({ id, reply: 'done', value }, '*', value.pixels ? [value.pixels] : []);
    } catch (error) {
      parent.postMessage({ id, error: String(error && error.message || error) }, '*');
    }
  });
  // Ready once loaded: an image that starts loading before then holds the
  // frame's load up, and the tab would show the page as loading meanwhile.
  window.addEventListener('load', () => parent.postMessage({ ready: true }, '*'));
}

// The page's frame, spoken to as a worker (connectWorker): end() removes
// it, and what it was still doing fails.
function startSvgFrame() {
  const frame = document.createElement('iframe');
  frame.hidden = true;
  frame.setAttribute('sandbox', 'allow-scripts');
  frame.setAttribute('aria-hidden', 'true');
  let ready;
  const started = new Promise((resolve) => { ready = resolve; });
  const asWorker = {
    onmessage: null,
    onerror: null,
    postMessage: (message, transfer) => started.then(() => {
      if (frame.contentWindow) frame.contentWindow.postMessage(message, '*', transfer);
    }),
    terminate: () => {
      window.removeEventListener('message', listen);
      frame.remove();
      ready();
    },
  };
  const listen = (event) => {
    if (event.source !== frame.contentWindow || !event.data) return;
    if (event.data.ready) ready();
    else asWorker.onmessage(event);
  };
  window.addEventListener('message', listen);
  frame.srcdoc = '<!DOCTYPE html><meta charset="utf-8"><script>(' + svgFrameMain + ')();<' + '/script>';
  document.body.append(frame);
  const connection = connectWorker(asWorker);
  const handle = {
    closed: false,
    request: (fields, transfer) => connection.request('svg', fields, { transfer }),
    close: () => {
      handle.closed = true;
      connection.end('the picture was closed');
    },
  };
  return handle;
}

const svgFrames = { frame: null, pictures: 0 };

// One SVG picture in the page's frame (started where there is none):
// call(request, transfer) gives a Promise of the frame's answer (an Error
// with `tooLarge` or `tainted` set where the frame refused), close() lets
// it go. Closed while a request of its own is still out, it ends the
// frame, which may be busy drawing it for minutes.
function openSvgPicture() {
  if (!svgFrames.frame || svgFrames.frame.closed) svgFrames.frame = startSvgFrame();
  const frame = svgFrames.frame;
  const picture = ++svgFrames.pictures;
  let waiting = 0;
  return {
    call: async (request, transfer = []) => {
      if (frame.closed) throw new Error('the picture was closed');
      waiting++;
      let answer;
      try {
        answer = await frame.request(Object.assign({ picture }, request), transfer);
      } finally {
        waiting--;
      }
      if (answer.refused) throw Object.assign(new Error(answer.message), { [answer.refused]: true });
      return answer;
    },
    close: () => {
      if (frame.closed) return;
      if (waiting) frame.close();
      else frame.request({ picture, close: true }).catch(() => {});
    },
  };
}

// Started with the page, so that the first SVG does not wait for it.
svgFrames.frame = startSvgFrame();
