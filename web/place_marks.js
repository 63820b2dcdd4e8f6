'use strict';
// Where the places below the board makers' minimum lie on the two
// pictures. Part of the worker's text (see worker.js), which works them out
// for the page, and of the page's.

// What the places are measured against: the picture's size in pixels, the
// resolution, the mirror bits of the attribute and the skew ratio, as the
// page gave them to the program.
function pictureGeometry(bitmap, args) {
  if (!bitmap || bitmap.length < 26) return null;
  const view = new DataView(bitmap.buffer, bitmap.byteOffset, bitmap.byteLength);
  const dpi = (text) => { const v = parseFloat(text); return v > 0 ? v : 1000; };
  const skew = parseFloat(args[6]);
  return {
    columns: Math.abs(view.getInt32(18, true)),
    rows: Math.abs(view.getInt32(22, true)),
    xMils: 1000 / dpi(args[2]),
    yMils: 1000 / dpi(args[3]),
    attribute: parseInt(args[4], 10) || 0,
    skew: Math.abs(skew) <= 1 ? skew : 0,
  };
}

function noPlaces() {
  return { count: 0, findings: [], picture: new Float64Array(0), board: new Float64Array(0), geometry: null };
}

// Each place's pixels in the picture (column, row, as a viewer shows it:
// x, y, width, height) and on the board in mils (X0, X1, Y0, Y1): converted
// row k lies on Y k * row height, column c from X c * column width, both as
// the mirror bits turn them. Four numbers a place, in typed arrays, for ten
// thousand places at a time.
function placeRectangles(findings, g) {
  if (!g) return noPlaces();
  const count = findings.length;
  const picture = new Float64Array(4 * count), board = new Float64Array(4 * count);
  for (let k = 0; k < count; k++) {
    const place = findings[k];
    const across = place.direction === 'across';
    const columns = across ? place.length : 1, rows = across ? 1 : place.length;
    picture[4 * k] = place.column; picture[4 * k + 1] = place.row;
    picture[4 * k + 2] = columns; picture[4 * k + 3] = rows;
    const firstColumn = g.attribute & 2 ? g.columns - place.column - columns : place.column;
    const lowRow = g.attribute & 1 ? place.row : g.rows - place.row - rows;
    const X0 = firstColumn * g.xMils, X1 = (firstColumn + columns) * g.xMils;
    const shift = ((X0 + X1) / 2) * g.skew;
    board[4 * k] = X0; board[4 * k + 1] = X1;
    board[4 * k + 2] = (lowRow - 0.5) * g.yMils + shift; board[4 * k + 3] = (lowRow + rows - 0.5) * g.yMils + shift;
  }
  return { count, picture, board, geometry: g };
}
