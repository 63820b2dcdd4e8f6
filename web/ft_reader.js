'use strict';
// Part of the worker's text (see worker.js), and of the page's where no
// worker can be started. Reads the FT records of a PCB file and builds what
// the picture of the tracks draws from, so that the page itself never
// walks all the records: tiles of the board listing the tracks that reach
// into them, and for a large board coarse levels of copper coverage.

// The FT records as numbers for drawing, x1 y1 x2 y2 width per record, the
// layer of each record, and the extents of the copper.
function readTracks(pcb) {
  const LF = 10, CR = 13, SPACE = 32, MINUS = 45, F = 70, T = 84;
  let capacity = Math.max(1024, Math.floor(pcb.length / 24));
  let numbers = new Int32Array(capacity * 5);
  let layers = new Uint8Array(capacity);
  let count = 0;
  const n = pcb.length;
  let p = 0;  // always at the start of a line
  while (p < n) {
    if (pcb[p] === F && pcb[p + 1] === T && (pcb[p + 2] === LF || (pcb[p + 2] === CR && pcb[p + 3] === LF))) {
      // "FT": the numbers are on the next line, read straight into the
      // record's place; it counts once all six are there.
      p += pcb[p + 2] === LF ? 3 : 4;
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
      let k = 0;
      let layer = 0;
      while (k < 6) {
        let c = pcb[p];
        while (c === SPACE) c = pcb[++p];
        let negative = false;
        if (c === MINUS) { negative = true; c = pcb[++p]; }
        if (!(c >= 48 && c <= 57)) break;
        let value = c - 48;
        c = pcb[++p];
        while (c >= 48 && c <= 57) { value = value * 10 + (c - 48); c = pcb[++p]; }
        if (negative) value = -value;
        if (k < 5) numbers[i + k] = value;
        else layer = value;
        k++;
        if (c !== SPACE) break;
      }
      if (k === 6) {
        layers[count] = layer >= 0 && layer <= 255 ? layer : 0;
        count++;
        // The rest of the line is short: looked through here, which is
        // quicker than a call.
        while (p < n && pcb[p] !== LF) p++;
        p++;
        continue;
      }
    }
    const lineEnd = pcb.indexOf(LF, p);
    if (lineEnd < 0) break;
    p = lineEnd + 1;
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
  const start = new Uint32Array(tilesX * tilesY + 1);
  const last = tilesX - 1, top = tilesY - 1;
  // Twice over the records: counted into their tiles, then listed there.
  let entries = null, filled = null;
  for (let pass = 0; pass < 2; pass++) {
    for (let r = 0, i = 0; r < count; r++, i += 5) {
      const half = Math.abs(numbers[i + 4]) / 2;
      const x1 = numbers[i], x2 = numbers[i + 2], y1 = numbers[i + 1], y2 = numbers[i + 3];
      const tx0 = Math.max(0, Math.floor(((x1 < x2 ? x1 : x2) - half - minX) / tile));
      const tx1 = Math.min(last, Math.floor(((x1 < x2 ? x2 : x1) + half - minX) / tile));
      const ty0 = Math.max(0, Math.floor(((y1 < y2 ? y1 : y2) - half - minY) / tile));
      const ty1 = Math.min(top, Math.floor(((y1 < y2 ? y2 : y1) + half - minY) / tile));
      for (let ty = ty0; ty <= ty1; ty++)
        for (let t = ty * tilesX + Math.min(tx0, last), end = ty * tilesX + tx1; t <= end; t++) {
          if (pass === 0) start[t + 1]++;
          else entries[filled[t]++] = r;
        }
    }
    if (pass === 0) {
      for (let t = 1; t < start.length; t++) start[t] += start[t - 1];
      entries = new Uint32Array(start[start.length - 1]);
      filled = start.slice(0, -1);
    }
  }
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
  for (let r = 0, i = 0; r < count; r++, i += 5) {
    const channel = channelOf[layerKind(layers[r])];
    if (numbers[i + 1] === numbers[i + 3]) {
      // Level, as most tracks are: its rows once, then its columns.
      addLevelBody(data, cellsX, cellsY, channels, channel, (numbers[i] - minX) / cell,
                   (numbers[i + 2] - minX) / cell, (maxY - numbers[i + 1]) / cell, Math.abs(numbers[i + 4]) / cell);
      continue;
    }
    addBody(data, cellsX, channels, channel,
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
    const from = below.data, rowLength = below.width * channels;
    for (let y = 0; y < below.height; y++) {
      const into = (y >> 1) * w * channels;
      for (let x = 0, at = y * rowLength; x < below.width; x++)
        for (let c = 0, to = into + (x >> 1) * channels; c < channels; c++, at++) half[to + c] += from[at] * 0.25;
    }
    levels.push({ width: w, height: h, cell: below.cell * 2, data: half });
  }
  return { minX, maxY, kinds, levels };
}

// addBody for a level track from x1 to x2 on row y, `thickness` high, in a
// grid of cellsX by cellsY.
function addLevelBody(data, cellsX, cellsY, channels, channel, x1, x2, y, thickness) {
  if (x2 < x1) { const t = x1; x1 = x2; x2 = t; }
  const top = Math.max(y - thickness / 2, 0), bottom = Math.min(y + thickness / 2, cellsY);
  const left = Math.max(x1, 0), right = Math.min(x2, cellsX);
  if (!(top < bottom) || !(left < right)) return;
  const row0 = Math.floor(top), row1 = Math.ceil(bottom) - 1;
  const column0 = Math.floor(left), column1 = Math.ceil(right) - 1;
  for (let row = row0; row <= row1; row++) {
    const high = (row + 1 < bottom ? row + 1 : bottom) - (row > top ? row : top);
    const base = row * cellsX;
    if (column0 === column1) {
      data[(base + column0) * channels + channel] += high * (right - left);
      continue;
    }
    data[(base + column0) * channels + channel] += high * (column0 + 1 - left);
    for (let column = column0 + 1; column < column1; column++) data[(base + column) * channels + channel] += high;
    data[(base + column1) * channels + channel] += high * (right - column1);
  }
}

// The buffers of indexed tracks, to hand them from the worker untouched.
function trackBuffers(tracks) {
  const buffers = [tracks.numbers.buffer, tracks.layers.buffer];
  if (tracks.tiles) buffers.push(tracks.tiles.start.buffer, tracks.tiles.entries.buffer);
  if (tracks.coarse) for (const level of tracks.coarse.levels) buffers.push(level.data.buffer);
  return buffers;
}
