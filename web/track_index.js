'use strict';
// The drawing as the program hands it over, pass by pass while it writes the
// file (web/engine.cpp), gathered in the worker into what the picture of the
// tracks draws from, so that neither the worker nor the page reads the file
// back: the records as numbers, the passes of the rows, each searchable by
// X, and for a large board coarse levels of copper coverage. Part of the
// worker's text (see worker.js); the page uses the searches of a pass.

// Gathers the passes: take(tracks, low, high, left, right) adds one, its
// tracks five numbers each (x1 y1 x2 y2 width, left to right) and the band
// of Y and X they cover, round ends included; finish(layer) gives { error }
// where the browser could not hold them, else
//   { numbers, layers, count, passes: { count, start, low, high }, extents,
//     kinds [, coarse] }
// where pass p holds the records start[p] .. start[p + 1] - 1, and extents
// is null without a track.
function startDrawing() {
  let numbers = new Int32Array(5 * 65536);
  let count = 0;
  let start = new Uint32Array(1024), low = new Float64Array(1024), high = new Float64Array(1024);
  let passes = 0;
  let minX = Infinity, maxX = -Infinity, minY = Infinity, maxY = -Infinity;
  const grown = (from, length) => { const to = new from.constructor(length); to.set(from); return to; };
  return {
    // Where the browser cannot hold the tracks, the picture goes and the
    // run goes on: finish() gives { error } instead.
    error: null,
    trackCount: () => count,
    take(tracks, passLow, passHigh, left, right) {
      if (this.error) return;
      try {
        this.add(tracks, passLow, passHigh, left, right);
      } catch (error) {
        this.error = String(error && error.message || error);
        numbers = null;
      }
    },
    add(tracks, passLow, passHigh, left, right) {
      const n = tracks.length / 5;
      if (5 * (count + n) > numbers.length) numbers = grown(numbers, Math.max(2 * numbers.length, 5 * (count + n)));
      numbers.set(tracks, 5 * count);
      if (passes === start.length) {
        start = grown(start, 2 * passes);
        low = grown(low, 2 * passes);
        high = grown(high, 2 * passes);
      }
      start[passes] = count;
      low[passes] = passLow;
      high[passes] = passHigh;
      passes++;
      count += n;
      if (left < minX) minX = left;
      if (right > maxX) maxX = right;
      if (passLow < minY) minY = passLow;
      if (passHigh > maxY) maxY = passHigh;
    },
    finish(layer) {
      if (this.error) return { error: this.error };
      try {
        return this.tracks(layer);
      } catch (error) {
        return { error: String(error && error.message || error) };
      }
    },
    tracks(layer) {
      const ends = new Uint32Array(passes + 1);
      ends.set(start.subarray(0, passes));
      ends[passes] = count;
      // Views, not copies: the buffers keep their spare room.
      const tracks = {
        numbers: numbers.subarray(0, 5 * count),
        layers: new Uint8Array(count).fill(layer >= 0 && layer <= 255 ? layer : 0),
        count,
        passes: { count: passes, start: ends, low: low.slice(0, passes), high: high.slice(0, passes) },
        extents: count ? { minX, minY, maxX, maxY } : null,
        kinds: count ? [layerKind(layer)] : [],
      };
      if (count > TRACKS_PER_FRAME) tracks.coarse = coarseLevels(tracks);
      return tracks;
    },
  };
}

// The first record of pass p (from `tracks.passes`) for which `before`
// is false, or the pass's end: the records of a pass run left to right, so
// `before` holds for a leading part of them.
function firstInPass(tracks, p, before) {
  let a = tracks.passes.start[p], b = tracks.passes.start[p + 1];
  while (a < b) {
    const m = (a + b) >>> 1;
    if (before(tracks.numbers, m * 5)) a = m + 1;
    else b = m;
  }
  return a;
}

// The first record of pass p whose right end reaches X, or the pass's end.
function firstReaching(tracks, p, X) {
  return firstInPass(tracks, p, (numbers, at) => numbers[at + 2] + Math.abs(numbers[at + 4]) / 2 < X);
}

// The first record of pass p whose left end lies beyond X.
function firstBeyond(tracks, p, X) {
  return firstInPass(tracks, p, (numbers, at) => numbers[at] - Math.abs(numbers[at + 4]) / 2 <= X);
}

const MOST_COARSE_CELLS = 8 * 1024 * 1024;

// The copper's share of square cells, `cell` mils on a side from the
// extents' upper left corner (rows downwards), one value per cell and kind
// of layer present; then each level halves the one before.
function coarseLevels(tracks) {
  const { numbers, layers, count, extents } = tracks;
  const width = Math.max(extents.maxX - extents.minX, 1);
  const height = Math.max(extents.maxY - extents.minY, 1);
  const cell = Math.sqrt((width * height) / MOST_COARSE_CELLS);
  const cellsX = Math.ceil(width / cell), cellsY = Math.ceil(height / cell);
  const kinds = tracks.kinds;
  const channelOf = new Int8Array(LAYER_KINDS).fill(-1);
  kinds.forEach((kind, channel) => { channelOf[kind] = channel; });
  const channels = kinds.length;
  const data = new Float32Array(cellsX * cellsY * channels);
  const { minX, maxY } = extents;
  // Pass by pass: a level pass has its rows of cells and their shares
  // worked out once.
  const { start } = tracks.passes;
  const rowShares = new Float64Array(cellsY + 2);
  const perMil = 1 / cell;
  for (let p = 0; p < tracks.passes.count; p++) {
    const first = start[p] * 5;
    const y = numbers[first + 1], thickness = Math.abs(numbers[first + 4]) / cell;
    const middle = (maxY - y) / cell;
    const top = Math.max(middle - thickness / 2, 0), bottom = Math.min(middle + thickness / 2, cellsY);
    const row0 = Math.floor(top), row1 = Math.ceil(bottom) - 1;
    for (let row = row0; row <= row1; row++)
      rowShares[row - row0] = (row + 1 < bottom ? row + 1 : bottom) - (row > top ? row : top);
    for (let r = start[p], i = first; r < start[p + 1]; r++, i += 5) {
      const channel = channels === 1 ? 0 : channelOf[layerKind(layers[r])];
      if (numbers[i + 1] !== y || numbers[i + 3] !== y) {
        addBody(data, cellsX, channels, channel,
                (numbers[i] - minX) / cell, (maxY - numbers[i + 1]) / cell,
                (numbers[i + 2] - minX) / cell, (maxY - numbers[i + 3]) / cell,
                thickness, 0, 0, cellsX, cellsY, 1);
        continue;
      }
      const left = Math.max((numbers[i] - minX) * perMil, 0), right = Math.min((numbers[i + 2] - minX) * perMil, cellsX);
      if (!(left < right) || !(top < bottom)) continue;
      const column0 = Math.floor(left), column1 = Math.ceil(right) - 1;
      for (let row = row0; row <= row1; row++) {
        const high = rowShares[row - row0];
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

// The buffers of indexed tracks, to hand them from the worker untouched.
function trackBuffers(tracks) {
  const buffers = [tracks.numbers.buffer, tracks.layers.buffer];
  if (tracks.passes) buffers.push(tracks.passes.start.buffer, tracks.passes.low.buffer, tracks.passes.high.buffer);
  if (tracks.coarse) for (const level of tracks.coarse.levels) buffers.push(level.data.buffer);
  if (tracks.places) buffers.push(tracks.places.picture.buffer, tracks.places.board.buffer);
  return buffers;
}
