'use strict';
// Part of the worker's text (see worker.js), and of the page's where no
// worker can be started; the page also uses the two searches of a pass.
// Reads the FT records of a PCB file and builds what the picture of the
// tracks draws from, so that the page itself never walks all the records:
// the passes of the rows, each searchable by X, and for a large board
// coarse levels of copper coverage.

// The FT records as numbers for drawing, x1 y1 x2 y2 width per record, and
// the layer of each record; indexTracks adds the extents of the copper.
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
  // Views, not copies: the buffers keep their spare room.
  return { numbers: numbers.subarray(0, count * 5), layers: layers.subarray(0, count), count, extents: null };
}

// Whether the file holds an FT record: looked for line by line, and found
// in the first lines of any file that has one.
function hasTrackRecord(pcb) {
  const LF = 10, CR = 13, F = 70, T = 84;
  for (let p = 0; p < pcb.length;) {
    if (pcb[p] === F && pcb[p + 1] === T && (pcb[p + 2] === LF || (pcb[p + 2] === CR && pcb[p + 3] === LF))) return true;
    const lineEnd = pcb.indexOf(LF, p);
    if (lineEnd < 0) break;
    p = lineEnd + 1;
  }
  return false;
}

const MOST_COARSE_CELLS = 8 * 1024 * 1024;

// Adds to `tracks` (from readTracks) its passes: runs of records that go
// from left to right at one width, as the program writes a pass of a row,
// so that a view finds its tracks in a pass by halving. Pass p holds the
// records start[p] .. start[p + 1] - 1, whose X ends both rise, between Y
// low[p] and high[p] (their round ends included). Boards of more than
// TRACKS_PER_FRAME tracks also get their coarse levels. The same walk
// finds the extents of the copper, round ends included, and the kinds of
// layer present.
function indexTracks(tracks) {
  const { numbers, layers, count } = tracks;
  tracks.extents = null;
  if (!count) return tracks;
  let kinds = 0;  // a bit for each kind of layer present
  let starts = new Uint32Array(1024), low = new Float64Array(1024), high = new Float64Array(1024);
  let passes = 0;
  let lastX = Infinity, lastWidth = NaN;
  let minX = Infinity, maxX = -Infinity;
  for (let r = 0, i = 0; r < count; r++, i += 5) {
    kinds |= 1 << layerKind(layers[r]);
    const x1 = numbers[i], x2 = numbers[i + 2], width = numbers[i + 4];
    const half = Math.abs(width) / 2;
    const y0 = Math.min(numbers[i + 1], numbers[i + 3]) - half, y1 = Math.max(numbers[i + 1], numbers[i + 3]) + half;
    const left = Math.min(x1, x2) - half, right = Math.max(x1, x2) + half;
    if (left < minX) minX = left;
    if (right > maxX) maxX = right;
    if (x1 < lastX || x2 < x1 || width !== lastWidth) {
      if (passes === starts.length) {
        const grow = (from, to) => { to.set(from); return to; };
        starts = grow(starts, new Uint32Array(passes * 2));
        low = grow(low, new Float64Array(passes * 2));
        high = grow(high, new Float64Array(passes * 2));
      }
      starts[passes] = r;
      low[passes] = y0;
      high[passes] = y1;
      passes++;
    } else {
      if (y0 < low[passes - 1]) low[passes - 1] = y0;
      if (y1 > high[passes - 1]) high[passes - 1] = y1;
    }
    // A record that runs backwards stands alone.
    lastX = x2 < x1 ? Infinity : x2;
    lastWidth = width;
  }
  tracks.kinds = [];
  for (let kind = 0; kind < LAYER_KINDS; kind++) if (kinds & (1 << kind)) tracks.kinds.push(kind);
  const start = new Uint32Array(passes + 1);
  start.set(starts.subarray(0, passes));
  start[passes] = count;
  tracks.passes = { count: passes, start, low: low.slice(0, passes), high: high.slice(0, passes) };
  // The passes' Y spans hold every record's.
  let minY = Infinity, maxY = -Infinity;
  for (let p = 0; p < passes; p++) {
    if (tracks.passes.low[p] < minY) minY = tracks.passes.low[p];
    if (tracks.passes.high[p] > maxY) maxY = tracks.passes.high[p];
  }
  tracks.extents = { minX, minY, maxX, maxY };
  if (count > TRACKS_PER_FRAME) tracks.coarse = coarseLevels(tracks);
  return tracks;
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
