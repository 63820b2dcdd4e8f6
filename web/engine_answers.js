'use strict';
// The program's answers to the page's questions, by the program's own
// rules (web/page_data.h): whether it takes a file as its bitmap, how it
// reads a resolution, and which resolutions give a size with whole-mil rows
// and fit the file. Asked of one instance of the engine on the page that
// runs no program, so every answer comes at once.

let answeringEngine = null;

// Resolves once the page can ask; the page takes no file before.
const answersReady = compileEngine().then((wasmModule) => startEngine(createQuilletEngine, wasmModule, {
  noInitialRun: true,
  print: () => {},
  printErr: () => {},
})).then((engine) => {
  answeringEngine = engine;
  window.quillet.fabs = askEngine('quilletFabs', [], []);
});

function askEngine(name, types, values) {
  return JSON.parse(answeringEngine.ccall(name, 'string', types, values));
}

// The headers decide; no bitmap's are longer than this.
const VERDICT_BYTES = 256;

const programAnswers = {
  // { bitmap: true, columns, rows, xDpi, yDpi } (the stored resolutions as
  // whole dpi texts, or null) for a file the program converts as it is, or
  // { bitmap: false, result } for one it refuses.
  bitmapVerdict(bytes) {
    const head = bytes.subarray(0, VERDICT_BYTES);
    return askEngine('quilletBitmapVerdict', ['array', 'number'], [head, head.length]);
  },
  // { read: true, dpi } or { read: false, why: 'decimals' | 'large' | 'default' }.
  resolution(text) {
    return askEngine('quilletResolution', ['string'], [String(text)]);
  },
  // { exact: { text, fits } | null, wholeMil: [{ text, mils, columns, rows }] }
  // for a picture of that size in inches: with its own columns and rows, or
  // with 0 for both where it is drawn to the size at each resolution.
  resolutionOffers(nearDpi, widthInches, heightInches, columns, rows) {
    return askEngine('quilletResolutionOffers', ['number', 'number', 'number', 'number', 'number', 'number'],
                     [nearDpi, widthInches, heightInches, columns, rows, 0]);
  },
  // A size as typed, in inches, as quillet-picture reads it; 0 where it is
  // not a positive size.
  sizeInches(text) {
    return answeringEngine.ccall('quilletSizeInches', 'number', ['string'], [String(text)]);
  },
  // The halftone's least dot and gap in mm for a board maker's id and a
  // layer, as quillet-picture's --fab and --layer take it (its own minimum
  // where the maker gives none there).
  halftoneMinimum(fab, layer) {
    return answeringEngine.ccall('quilletHalftoneMinimum', 'number', ['string', 'number'], [String(fab), Number(layer)]);
  },
  // { width, height }: the pixels a picture of width × height (its pixels,
  // or an SVG's CSS size) is drawn at for `inches` along its width (or
  // height) at `dpi`, a number or { x, y }.
  pixelsForSize(width, height, inches, alongWidth, dpi) {
    return enginePixelsForSize(answeringEngine, width, height, inches, alongWidth, dpi);
  },
};
