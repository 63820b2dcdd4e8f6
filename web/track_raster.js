'use strict';
// Copper as a share of each pixel: tracks added to a coverage buffer, one
// value per pixel and kind of layer, for the picture of the tracks (on the
// page) and for its coarse levels (in the worker). Coordinates are pixels
// of the target, x to the right and y downwards; a buffer holds `channels`
// values per pixel, row by row, `stride` pixels to a row.

// As many tracks as one frame of the picture draws one by one; a view that
// holds more is drawn from the board's coarse levels (track_index.js).
const TRACKS_PER_FRAME = 300000;

// How the layers are drawn: copper, the overlays (silkscreen), the board
// outline and the keep-out; a layer outside 1..13 is drawn as copper.
const LAYER_KINDS = 4;
const KIND_COPPER = 0, KIND_OVERLAY = 1, KIND_OUTLINE = 2, KIND_KEEP_OUT = 3;
function layerKind(layer) {
  if (layer === 7 || layer === 8) return KIND_OVERLAY;
  if (layer === 11) return KIND_OUTLINE;
  if (layer === 12) return KIND_KEEP_OUT;
  return KIND_COPPER;
}

// The body of a track from (x1, y1) to (x2, y2), `thickness` high at every
// x, times `weight`, cut to the rectangle [cx0, cx1) x [cy0, cy1). Bodies of
// tracks that meet add up to exactly full pixels, so neighbouring rows
// leave no seam; the round ends are left out (at this size they are a
// fraction of a pixel, and the picture's share is what the eye reads).
function addBody(buffer, stride, channels, channel, x1, y1, x2, y2, thickness, cx0, cy0, cx1, cy1, weight) {
  if (x2 < x1) { let t = x1; x1 = x2; x2 = t; t = y1; y1 = y2; y2 = t; }
  const xa = Math.max(x1, cx0), xb = Math.min(x2, cx1);
  if (!(xa < xb)) return;
  const slope = x2 > x1 ? (y2 - y1) / (x2 - x1) : 0;
  const half = thickness / 2;
  const lastColumn = Math.ceil(xb) - 1;
  for (let column = Math.floor(xa); column <= lastColumn; column++) {
    const left = column > xa ? column : xa;
    const right = column + 1 < xb ? column + 1 : xb;
    const middle = y1 + slope * ((left + right) / 2 - x1);
    const top = Math.max(middle - half, cy0), bottom = Math.min(middle + half, cy1);
    if (!(top < bottom)) continue;
    const share = (right - left) * weight;
    const lastRow = Math.ceil(bottom) - 1;
    for (let row = Math.floor(top); row <= lastRow; row++) {
      const high = row > top ? row : top;
      const low = row + 1 < bottom ? row + 1 : bottom;
      buffer[(row * stride + column) * channels + channel] += (low - high) * share;
    }
  }
}

// A track at its true width with its round ends: every pixel whose centre
// lies in [px0, px1) x [py0, py1) (whole pixels) gets the share of a
// one-pixel ramp across the track's edge. Two tracks that meet give their
// common edge pixels 1/2 + 1/2, so they show no seam either.
function addStroke(buffer, stride, channels, channel, x1, y1, x2, y2, radius, px0, py0, px1, py1) {
  const reach = radius + 0.5;
  const i0 = Math.max(px0, Math.floor(Math.min(x1, x2) - reach));
  const i1 = Math.min(px1, Math.ceil(Math.max(x1, x2) + reach));
  const j0 = Math.max(py0, Math.floor(Math.min(y1, y2) - reach));
  const j1 = Math.min(py1, Math.ceil(Math.max(y1, y2) + reach));
  const dx = x2 - x1, dy = y2 - y1;
  const length2 = dx * dx + dy * dy;
  for (let j = j0; j < j1; j++) {
    const cy = j + 0.5;
    let at = (j * stride + i0) * channels + channel;
    for (let i = i0; i < i1; i++, at += channels) {
      const cx = i + 0.5;
      let t = length2 > 0 ? ((cx - x1) * dx + (cy - y1) * dy) / length2 : 0;
      t = t < 0 ? 0 : t > 1 ? 1 : t;
      const ex = x1 + t * dx - cx, ey = y1 + t * dy - cy;
      const share = reach - Math.sqrt(ex * ex + ey * ey);
      if (share > 0) buffer[at] += share < 1 ? share : 1;
    }
  }
}
