'use strict';
// The bitmap beside the tracks. The browser decodes the picture of an <img>
// on the page's thread as it paints it, which held the page up for 5 to 12 s
// for a bitmap of 16000 × 16000 pixels: a bitmap of more pixels than
// FULL_VIEW_PIXELS is reduced in a worker first, and the <img> shows that.
// Where there is nothing to show, the frame says why instead of showing a
// broken picture.

const FULL_VIEW_PIXELS = 2048 * 2048;

// The worker's own script (its text, after serveRequests of
// worker_protocol.js, is the worker's script; it is never run on the page):
// 'reduce' { bmp, width, height } -> { png }, a Blob of the bitmap at
// width × height.
function bitmapReducerMain() {
  serveRequests({
    reduce: async ({ bmp, width, height }) => {
      const reduced = await createImageBitmap(new Blob([bmp], { type: 'image/bmp' }),
                                              { resizeWidth: width, resizeHeight: height, resizeQuality: 'medium' });
      const canvas = new OffscreenCanvas(width, height);
      canvas.getContext('2d').drawImage(reduced, 0, 0);
      reduced.close();
      return { value: { png: await canvas.convertToBlob({ type: 'image/png' }) } };
    },
  });
}

const bitmapView = {
  url: null,       // the <img>'s object URL
  reducerUrl: null,
  reducer: null,   // the worker reducing the bitmap to be shown, until it has
  shown: 0,        // every bitmap handed to showBitmap counts one
};

function showNoPicture(text) {
  const image = document.getElementById('bitmap-image');
  image.hidden = true;
  image.removeAttribute('src');
  const none = document.getElementById('bitmap-none');
  none.textContent = text;
  none.hidden = false;
}

function showImage(blob) {
  const image = document.getElementById('bitmap-image');
  bitmapView.url = URL.createObjectURL(blob);
  image.src = bitmapView.url;
  image.hidden = false;
  document.getElementById('bitmap-none').hidden = true;
}

// Shows the bitmap's bytes (of `size`, { width, height }, where known), or
// `why` there is none.
function showBitmap(bytes, size = null, why = 'No picture.') {
  const turn = ++bitmapView.shown;
  if (bitmapView.url) URL.revokeObjectURL(bitmapView.url);
  bitmapView.url = null;
  if (bitmapView.reducer) bitmapView.reducer.end('another bitmap is shown');
  bitmapView.reducer = null;
  if (!bytes) { showNoPicture(why); return; }
  const blob = new Blob([bytes], { type: 'image/bmp' });
  if (!size || size.width * size.height <= FULL_VIEW_PIXELS) { showImage(blob); return; }
  const scale = Math.sqrt(FULL_VIEW_PIXELS / (size.width * size.height));
  const width = Math.max(1, Math.round(size.width * scale)), height = Math.max(1, Math.round(size.height * scale));
  showNoPicture('Reducing the bitmap of ' + size.width + ' × ' + size.height + ' pixels to show it…');
  if (!bitmapView.reducerUrl) {
    const source = serveRequests + '\n(' + bitmapReducerMain + ')();';
    bitmapView.reducerUrl = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  }
  const reducer = connectWorker(new Worker(bitmapView.reducerUrl));
  bitmapView.reducer = reducer;
  const done = (png) => {
    if (turn !== bitmapView.shown) return;
    reducer.end('the bitmap is shown');
    bitmapView.reducer = null;
    if (png) showImage(png);
    else showNoPicture('The browser cannot show this bitmap of ' + size.width + ' × ' + size.height + ' pixels.');
  };
  reducer.request('reduce', { bmp: blob, width, height }).then(({ png }) => done(png), () => done(null));
}

function wireBitmapView() {
  const image = document.getElementById('bitmap-image');
  image.addEventListener('error', () => {
    if (image.getAttribute('src')) showNoPicture('The browser cannot show this file as a picture.');
  });
}
