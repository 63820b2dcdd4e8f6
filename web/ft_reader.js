// Goes into the worker's text (see worker.js), which runs on the page
// where no worker can be started.

// The FT records of a PCB file as numbers for drawing: x1 y1 x2 y2 width
// per record, with the extents of the copper and boxes of record blocks so
// that a view draws only what it shows.
function readTracks(pcb) {
  const BLOCK = 4096;
  const CR = 13, LF = 10, SPACE = 32, MINUS = 45;
  let capacity = Math.max(1024, Math.floor(pcb.length / 24));
  let numbers = new Int32Array(capacity * 5);
  let count = 0;
  let at = 0;
  const n = pcb.length;
  while (at < n) {
    let lineEnd = pcb.indexOf(LF, at);
    if (lineEnd < 0) lineEnd = n;
    if (lineEnd - at >= 2 && pcb[at] === 70 && pcb[at + 1] === 84 &&
        (lineEnd - at === 2 || (lineEnd - at === 3 && pcb[at + 2] === CR))) {
      // "FT": the numbers are on the next line.
      if (count === capacity) {
        capacity *= 2;
        const grown = new Int32Array(capacity * 5);
        grown.set(numbers);
        numbers = grown;
      }
      // Read straight into the record's place; it counts once all five are there.
      const i = count * 5;
      let p = lineEnd + 1;
      let k = 0;
      while (p < n && pcb[p] !== LF && k < 5) {
        while (p < n && pcb[p] === SPACE) p++;
        let negative = false;
        if (pcb[p] === MINUS) { negative = true; p++; }
        let value = 0;
        let digits = 0;
        while (p < n && pcb[p] >= 48 && pcb[p] <= 57) { value = value * 10 + (pcb[p] - 48); p++; digits++; }
        if (digits === 0) break;
        numbers[i + k++] = negative ? -value : value;
      }
      if (k === 5) count++;
      lineEnd = pcb.indexOf(LF, p);
      if (lineEnd < 0) lineEnd = n;
    }
    at = lineEnd + 1;
  }
  const blocks = Math.ceil(count / BLOCK);
  const boxes = new Float64Array(blocks * 4);  // minX minY maxX maxY
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (let b = 0; b < blocks; b++) {
    let bx0 = Infinity, by0 = Infinity, bx1 = -Infinity, by1 = -Infinity;
    const end = Math.min(count, (b + 1) * BLOCK);
    for (let r = b * BLOCK; r < end; r++) {
      const i = r * 5;
      const half = Math.abs(numbers[i + 4]) / 2;
      bx0 = Math.min(bx0, numbers[i] - half, numbers[i + 2] - half);
      bx1 = Math.max(bx1, numbers[i] + half, numbers[i + 2] + half);
      by0 = Math.min(by0, numbers[i + 1] - half, numbers[i + 3] - half);
      by1 = Math.max(by1, numbers[i + 1] + half, numbers[i + 3] + half);
    }
    boxes.set([bx0, by0, bx1, by1], b * 4);
    minX = Math.min(minX, bx0); minY = Math.min(minY, by0);
    maxX = Math.max(maxX, bx1); maxY = Math.max(maxY, by1);
  }
  return { numbers: numbers.subarray(0, count * 5), count, block: BLOCK, boxes,
           extents: count ? { minX, minY, maxX, maxY } : null };
}

