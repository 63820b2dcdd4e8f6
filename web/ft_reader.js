'use strict';
// Part of the worker's text (see worker.js), and of the page's where no
// worker can be started. Reads the FT records of a PCB file and builds what
// the picture of the tracks draws from, so that the page itself never
// walks all the records: tiles of the board listing the tracks that reach
// into them, and for a large board coarse levels of copper coverage.

// The FT records as numbers for drawing, x1 y1 x2 y2 width per record, the
// layer of each record, and the extents of the copper.
function readTracks(pcb) {
  const CR = 13, LF = 10, SPACE = 32, MINUS = 45;
  let capacity = Math.max(1024, Math.floor(pcb.length / 24));
  let numbers = new Int32Array(capacity * 5);
  let layers = new Uint8Array(capacity);
  let count = 0;
  let at = 0;
  const n = pcb.length;
  const fields = [0, 0, 0, 0, 0, 0];
  while (at < n) {
    let lineEnd = pcb.indexOf(LF, at);
    if (lineEnd < 0) lineEnd = n;
    if (lineEnd - at >= 2 && pcb[at] === 70 && pcb[at + 1] === 84 &&
        (lineEnd - at === 2 || (lineEnd - at === 3 && pcb[at + 2] === CR))) {
      // "FT": the numbers are on the next line.
      let p = lineEnd + 1;
      let k = 0;
      while (p < n && pcb[p] !== LF && k < 6) {
        while (p < n && pcb[p] === SPACE) p++;
        let negative = false;
        if (pcb[p] === MINUS) { negative = true; p++; }
        let value = 0;
        let digits = 0;
        while (p < n && pcb[p] >= 48 && pcb[p] <= 57) { value = value * 10 + (pcb[p] - 48); p++; digits++; }
        if (digits === 0) break;
        fields[k++] = negative ? -value : value;
      }
      if (k === 6) {
        if (count === capacity) {
          capacity *= 2;
          const grown = new Int32Array(capacity * 5);
          grown.set(numbers);
          numbers = grown;
          const grownLayers = new Uint8Array(capacity);
          grownLayers.set(layers);
          layers = grownLayers;
        }
        const i = count * 5;
        numbers[i] = fields[0]; numbers[i + 1] = fields[1]; numbers[i + 2] = fields[2];
        numbers[i + 3] = fields[3]; numbers[i + 4] = fields[4];
        layers[count] = fields[5] >= 0 && fields[5] <= 255 ? fields[5] : 0;
        count++;
      }
      lineEnd = pcb.indexOf(LF, p);
      if (lineEnd < 0) lineEnd = n;
    }
    at = lineEnd + 1;
  }
  numbers = numbers.slice(0, count * 5);
  layers = layers.slice(0, count);
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (let i = 0; i < count * 5; i += 5) {
    const half = Math.abs(numbers[i + 4]) / 2;
    const x1 = numbers[i], x2 = numbers[i + 2], y1 = numbers[i + 1], y2 = numbers[i + 3];
    if (x1 - half < minX) minX = x1 - half;
    if (x2 - half < minX) minX = x2 - half;
    if (x1 + half > maxX) maxX = x1 + half;
    if (x2 + half > maxX) maxX = x2 + half;
    if (y1 - half < minY) minY = y1 - half;
    if (y2 - half < minY) minY = y2 - half;
    if (y1 + half > maxY) maxY = y1 + half;
    if (y2 + half > maxY) maxY = y2 + half;
  }
  return { numbers, layers, count, extents: count ? { minX, minY, maxX, maxY } : null };
}

const MOST_TILES_ACROSS = 256;
const MOST_COARSE_CELLS = 8 * 1024 * 1024;

// Adds to `tracks` (from readTracks) the tiles: square, `tile` mils on a
// side from the extents' lower left corner, and for tile t the tracks
// entries[start[t]] .. entries[start[t + 1]] - 1, every track listed in
// every tile its box reaches into. Boards of more than TRACKS_PER_FRAME
// tracks also get their coarse levels.
function indexTracks(tracks) {
  const { numbers, count, extents } = tracks;
  if (!count) return tracks;
  const width = Math.max(extents.maxX - extents.minX, 1);
  const height = Math.max(extents.maxY - extents.minY, 1);
  const across = Math.min(MOST_TILES_ACROSS, Math.max(1, Math.ceil(Math.sqrt(count / 256))));
  const tile = Math.max(width, height) / across;
  const tilesX = Math.max(1, Math.min(MOST_TILES_ACROSS, Math.ceil(width / tile)));
  const tilesY = Math.max(1, Math.min(MOST_TILES_ACROSS, Math.ceil(height / tile)));
  const { minX, minY } = extents;
  const tileOf = (value, origin, last) => Math.min(last, Math.max(0, Math.floor((value - origin) / tile)));
  const start = new Uint32Array(tilesX * tilesY + 1);
  const box = (i, visit) => {
    const half = Math.abs(numbers[i + 4]) / 2;
    const tx0 = tileOf(Math.min(numbers[i], numbers[i + 2]) - half, minX, tilesX - 1);
    const tx1 = tileOf(Math.max(numbers[i], numbers[i + 2]) + half, minX, tilesX - 1);
    const ty0 = tileOf(Math.min(numbers[i + 1], numbers[i + 3]) - half, minY, tilesY - 1);
    const ty1 = tileOf(Math.max(numbers[i + 1], numbers[i + 3]) + half, minY, tilesY - 1);
    for (let ty = ty0; ty <= ty1; ty++)
      for (let tx = tx0; tx <= tx1; tx++) visit(ty * tilesX + tx);
  };
  for (let r = 0; r < count; r++) box(r * 5, (t) => { start[t + 1]++; });
  for (let t = 1; t < start.length; t++) start[t] += start[t - 1];
  const entries = new Uint32Array(start[start.length - 1]);
  const filled = start.slice(0, -1);
  for (let r = 0; r < count; r++) box(r * 5, (t) => { entries[filled[t]++] = r; });
  tracks.tiles = { tile, tilesX, tilesY, minX, minY, start, entries };
  if (count > TRACKS_PER_FRAME) tracks.coarse = coarseLevels(tracks);
  return tracks;
}

// The copper's share of square cells, `cell` mils on a side from the
// extents' upper left corner (rows downwards), one value per cell and kind
// of layer present; then each level halves the one before.
function coarseLevels(tracks) {
  const { numbers, layers, count, extents } = tracks;
  const width = Math.max(extents.maxX - extents.minX, 1);
  const height = Math.max(extents.maxY - extents.minY, 1);
  const cell = Math.sqrt((width * height) / MOST_COARSE_CELLS);
  const cellsX = Math.ceil(width / cell), cellsY = Math.ceil(height / cell);
  const channelOf = new Int8Array(LAYER_KINDS).fill(-1);
  const kinds = [];
  for (let r = 0; r < count; r++) {
    const kind = layerKind(layers[r]);
    if (channelOf[kind] < 0) { channelOf[kind] = kinds.length; kinds.push(kind); }
  }
  const channels = kinds.length;
  const data = new Float32Array(cellsX * cellsY * channels);
  const { minX, maxY } = extents;
  for (let r = 0; r < count; r++) {
    const i = r * 5;
    addBody(data, cellsX, channels, channelOf[layerKind(layers[r])],
            (numbers[i] - minX) / cell, (maxY - numbers[i + 1]) / cell,
            (numbers[i + 2] - minX) / cell, (maxY - numbers[i + 3]) / cell,
            Math.abs(numbers[i + 4]) / cell, 0, 0, cellsX, cellsY, 1);
  }
  const levels = [{ width: cellsX, height: cellsY, cell, data }];
  for (;;) {
    const below = levels[levels.length - 1];
    if (Math.max(below.width, below.height) <= 64) break;
    const w = Math.ceil(below.width / 2), h = Math.ceil(below.height / 2);
    const half = new Float32Array(w * h * channels);
    for (let y = 0; y < below.height; y++)
      for (let x = 0; x < below.width; x++)
        for (let c = 0; c < channels; c++)
          half[((y >> 1) * w + (x >> 1)) * channels + c] += below.data[(y * below.width + x) * channels + c] / 4;
    levels.push({ width: w, height: h, cell: below.cell * 2, data: half });
  }
  return { minX, maxY, kinds, levels };
}

// The buffers of indexed tracks, to hand them from the worker untouched.
function trackBuffers(tracks) {
  const buffers = [tracks.numbers.buffer, tracks.layers.buffer];
  if (tracks.tiles) buffers.push(tracks.tiles.start.buffer, tracks.tiles.entries.buffer);
  if (tracks.coarse) for (const level of tracks.coarse.levels) buffers.push(level.data.buffer);
  return buffers;
}
