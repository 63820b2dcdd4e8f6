'use strict';
// The picture of the tracks: board mils to canvas pixels with Y upwards.
// Every frame is rasterised as the copper's share of each canvas pixel
// (track_raster.js), from the parts of the passes that the view shows, or
// from the board's coarse levels when it shows more tracks than a frame
// can take; thin tracks are drawn as their bodies' share, tracks of a few
// canvas pixels and more at their true width with round ends. Beside it,
// the places below the board makers' minimum, on both pictures.

const MOST_PIXELS_PER_MIL = 400;
const FINE_PIXELS = 2;  // tracks at least this wide on the canvas get their round ends
const FIT_MARGIN = 8;
// Colours of the board and of the kinds of layer (track_raster.js), in the
// order in which they are laid on the board.
const BOARD_RGB = [22, 48, 32];
const KIND_RGB = [[214, 140, 48], [238, 238, 228], [236, 214, 52], [214, 64, 170]];
const KIND_ORDER = [KIND_COPPER, KIND_OUTLINE, KIND_KEEP_OUT, KIND_OVERLAY];
const MARK_FILL = 'rgba(0, 214, 255, 0.55)';
const MARK_CURRENT = 'rgb(0, 214, 255)';

function noPlaces() {
  return { count: 0, findings: [], picture: new Float64Array(0), board: new Float64Array(0), geometry: null };
}

const preview = {
  tracks: null,
  scale: 1,       // canvas pixels per mil
  originX: 0,     // canvas X of board X 0
  originY: 0,     // canvas Y of board Y 0
  fitted: true,   // the view is the fit, and follows the canvas's size
  picture: null,  // what the tracks were made from, to keep the view for it
  places: noPlaces(),  // the places below the minimum, with their rectangles
  geometry: null,
  place: -1,      // the place last gone to
  pending: false, // a frame is asked for and not drawn yet
  coverage: null,
  image: null,

  canvas() { return document.getElementById('tracks'); },

  // The tracks shown until now are done with: their buffers go (run.js).
  retire(tracks) {
    if (this.tracks && this.tracks !== tracks && this.tracks.numbers) retireBuffers(trackBuffers(this.tracks));
  },

  clear() {
    this.retire(null);
    this.tracks = null;
    this.places = noPlaces();
    this.place = -1;
    this.render();
    showPlaceCount();
    drawBitmapMarks();
  },

  // Shows tracks made from `picture`: another picture is shown whole; the
  // same one again keeps the view the user chose.
  show(tracks, { picture = null, findings = [] } = {}) {
    const same = picture !== null && picture === this.picture;
    this.picture = picture;
    this.retire(tracks);
    this.tracks = tracks;
    // Worked out by the engine (web/page_data.h); the findings name them.
    this.places = tracks && tracks.places ? { ...tracks.places, findings: findings || [] } : noPlaces();
    this.geometry = this.places.geometry || null;
    this.place = -1;
    if (!same || this.fitted) this.fit();
    else {
      // Within the limits for these tracks, which may be another size.
      const scale = Math.min(Math.max(this.scale, this.fitScale()), MOST_PIXELS_PER_MIL);
      if (scale !== this.scale) this.setScale(scale, this.canvas().width / 2, this.canvas().height / 2);
      this.request();
    }
    showPlaceCount();
    drawBitmapMarks();
  },

  fitScale() {
    const canvas = this.canvas();
    const e = this.tracks && this.tracks.extents;
    if (!e) return 1;
    const w = Math.max(e.maxX - e.minX, 1), h = Math.max(e.maxY - e.minY, 1);
    const fit = Math.min((canvas.width - 2 * FIT_MARGIN) / w, (canvas.height - 2 * FIT_MARGIN) / h);
    return Math.min(Math.max(fit, 1e-9), MOST_PIXELS_PER_MIL);
  },

  fit() {
    const canvas = this.canvas();
    fitCanvas(canvas);
    this.fitted = true;
    const e = this.tracks && this.tracks.extents;
    if (e) {
      this.scale = this.fitScale();
      this.originX = canvas.width / 2 - ((e.minX + e.maxX) / 2) * this.scale;
      this.originY = canvas.height / 2 + ((e.minY + e.maxY) / 2) * this.scale;
    }
    this.request();
  },

  // The scale within its limits, the point (x, y) of the canvas kept.
  setScale(scale, x, y) {
    const fit = this.fitScale();
    scale = Math.min(Math.max(scale, fit), MOST_PIXELS_PER_MIL);
    const factor = scale / this.scale;
    this.originX = x - (x - this.originX) * factor;
    this.originY = y - (y - this.originY) * factor;
    this.scale = scale;
    this.fitted = scale <= fit;
  },

  zoomAt(factor, x, y) {
    if (!this.tracks) return;
    this.setScale(this.scale * factor, x, y);
    if (this.fitted) this.fit();
    else this.request();
  },

  pan(dx, dy) {
    if (!this.tracks) return;
    this.originX += dx;
    this.originY += dy;
    this.fitted = false;
    this.request();
  },

  // Centres the view on a board point at a scale.
  centreOn(x, y, scale) {
    const canvas = this.canvas();
    this.scale = 1;
    this.originX = canvas.width / 2 - x;
    this.originY = canvas.height / 2 + y;
    this.setScale(scale, canvas.width / 2, canvas.height / 2);
    this.request();
  },

  // Frames are drawn at the next animation frame, once however many
  // changes came before it.
  request() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => this.render());
  },

  render() {
    this.pending = false;
    const canvas = this.canvas();
    fitCanvas(canvas);
    const W = canvas.width, H = canvas.height;
    if (!this.coverage || this.coverage.length !== W * H * LAYER_KINDS) {
      this.coverage = new Float32Array(W * H * LAYER_KINDS);
      this.image = new ImageData(W, H);
    } else {
      this.coverage.fill(0);
    }
    if (this.tracks && this.tracks.count) rasterise(this.tracks, this.coverage, W, H, this.scale, this.originX, this.originY);
    compose(this.coverage, this.image.data, this.tracks && this.tracks.kinds ? this.tracks.kinds : []);
    canvas.getContext('2d').putImageData(this.image, 0, 0);
    drawTrackMarks();
    showScale();
  },
};

// The view's tracks (or coarse cells) added up into `coverage`.
function rasterise(tracks, coverage, W, H, s, ox, oy) {
  const X0 = -ox / s, X1 = (W - ox) / s, Y0 = (oy - H) / s, Y1 = oy / s;
  const { count: passes, start, low, high } = tracks.passes;
  const e = tracks.extents;
  const whole = X0 <= e.minX && X1 >= e.maxX;  // every pass wholly in view across
  // Each pass in view by its Y, and the part of it in view by its X; as
  // soon as they hold more than a frame takes, the coarse levels instead.
  const shown = [];
  let inView = 0;
  for (let p = 0; p < passes; p++) {
    if (high[p] < Y0 || low[p] > Y1) continue;
    const a = whole ? start[p] : firstReaching(tracks, p, X0);
    const b = whole ? start[p + 1] : firstBeyond(tracks, p, X1);
    if (a >= b) continue;
    shown.push(a, b);
    inView += b - a;
    if (tracks.coarse && inView > TRACKS_PER_FRAME) {
      rasteriseCoarse(tracks.coarse, coverage, W, H, s, ox, oy);
      return;
    }
  }
  const { numbers, layers } = tracks;
  for (let k = 0; k < shown.length; k += 2) {
    for (let r = shown[k], end = shown[k + 1]; r < end; r++) {
      const i = r * 5;
      const width = Math.abs(numbers[i + 4]) * s;
      const kind = layerKind(layers[r]);
      const x1 = ox + numbers[i] * s, y1 = oy - numbers[i + 1] * s;
      const x2 = ox + numbers[i + 2] * s, y2 = oy - numbers[i + 3] * s;
      if ((y1 < y2 ? y2 : y1) + width < 0 || (y1 < y2 ? y1 : y2) - width > H) continue;
      if (width < FINE_PIXELS) addBody(coverage, W, LAYER_KINDS, kind, x1, y1, x2, y2, width, 0, 0, W, H, 1);
      else addStroke(coverage, W, LAYER_KINDS, kind, x1, y1, x2, y2, width / 2, 0, 0, W, H);
    }
  }
}

// The coarse level whose cells are the smallest at least a canvas pixel
// wide (or the finest), each cell's share spread over the pixels it covers
// (at most three each way, with their shares worked out once a frame).
function rasteriseCoarse(coarse, coverage, W, H, s, ox, oy) {
  const { levels, kinds, minX, maxY } = coarse;
  let level = levels[0];
  for (const candidate of levels) {
    level = candidate;
    if (candidate.cell * s >= 1) break;
  }
  const { width, height, cell, data } = level;
  const channels = kinds.length;
  const size = cell * s;
  const left = ox + minX * s, top = oy - maxY * s;  // canvas place of the cells' corner
  const i0 = Math.max(0, Math.floor(-left / size)), i1 = Math.min(width - 1, Math.floor((W - left) / size));
  const j0 = Math.max(0, Math.floor(-top / size)), j1 = Math.min(height - 1, Math.floor((H - top) / size));
  if (i0 > i1 || j0 > j1) return;
  // For cell i of the view: its first pixel, and its share of up to `most`
  // pixels from there (the finest level may be many pixels a cell).
  const spans = (from, to, origin, limit) => {
    const most = Math.ceil(size) + 1;
    const first = new Int32Array(to - from + 1), shares = new Float64Array((to - from + 1) * most);
    for (let i = from; i <= to; i++) {
      const a = Math.max(origin + i * size, 0), b = Math.min(origin + (i + 1) * size, limit);
      const k = i - from;
      first[k] = Math.floor(a);
      for (let m = 0, pixel = first[k]; m < most && pixel < b; m++, pixel++)
        shares[k * most + m] = Math.max(0, Math.min(b, pixel + 1) - Math.max(a, pixel));
    }
    return { first, shares, most };
  };
  const across = spans(i0, i1, left, W), down = spans(j0, j1, top, H);
  for (let j = j0; j <= j1; j++) {
    const kj = j - j0, row0 = down.first[kj];
    for (let i = i0; i <= i1; i++) {
      const ki = i - i0, column0 = across.first[ki];
      for (let c = 0; c < channels; c++) {
        const share = data[(j * width + i) * channels + c];
        if (!(share > 0)) continue;
        const kind = kinds[c];
        for (let m = 0; m < down.most; m++) {
          const dy = down.shares[kj * down.most + m];
          if (dy === 0) break;
          const base = (row0 + m) * W;
          for (let n = 0; n < across.most; n++) {
            const dx = across.shares[ki * across.most + n];
            if (dx === 0) break;
            coverage[(base + column0 + n) * LAYER_KINDS + kind] += share * dx * dy;
          }
        }
      }
    }
  }
}

// The board's colour with each kind of layer present laid on it by its
// share.
function compose(coverage, pixels, kinds) {
  const [br, bg, bb] = BOARD_RGB;
  const order = KIND_ORDER.filter((kind) => kinds.includes(kind));
  if (order.length === 1) {
    const kind = order[0];
    const [cr, cg, cb] = KIND_RGB[kind];
    for (let p = kind, q = 0; q < pixels.length; p += LAYER_KINDS, q += 4) {
      let a = coverage[p];
      a = a > 1 ? 1 : a < 0 ? 0 : a;
      pixels[q] = br + (cr - br) * a; pixels[q + 1] = bg + (cg - bg) * a; pixels[q + 2] = bb + (cb - bb) * a;
      pixels[q + 3] = 255;
    }
    return;
  }
  for (let p = 0, q = 0; q < pixels.length; p += LAYER_KINDS, q += 4) {
    let r = br, g = bg, b = bb;
    for (let k = 0; k < order.length; k++) {
      let a = coverage[p + order[k]];
      if (a <= 0) continue;
      if (a > 1) a = 1;
      const colour = KIND_RGB[order[k]];
      r += (colour[0] - r) * a; g += (colour[1] - g) * a; b += (colour[2] - b) * a;
    }
    pixels[q] = r; pixels[q + 1] = g; pixels[q + 2] = b; pixels[q + 3] = 255;
  }
}

// A mark covers the place's pixels, and at least a few canvas pixels.
function markRect(x0, y0, x1, y1) {
  const least = 3;
  const w = Math.max(x1 - x0, least), h = Math.max(y1 - y0, least);
  return [(x0 + x1 - w) / 2, (y0 + y1 - h) / 2, w, h];
}

function drawTrackMarks() {
  const marks = document.getElementById('tracks-marks');
  const canvas = preview.canvas();
  overlay(marks, canvas);
  if (marks.width !== canvas.width || marks.height !== canvas.height) {
    marks.width = canvas.width;
    marks.height = canvas.height;
  }
  const g = marks.getContext('2d');
  g.clearRect(0, 0, marks.width, marks.height);
  if (!preview.tracks) return;
  const s = preview.scale, ox = preview.originX, oy = preview.originY;
  // One path for all, so that marks side by side fill as one.
  g.beginPath();
  let current = null;
  const { count, board } = preview.places;
  for (let k = 0; k < count; k++) {
    const x0 = ox + board[4 * k] * s, x1 = ox + board[4 * k + 1] * s;
    const y0 = oy - board[4 * k + 3] * s, y1 = oy - board[4 * k + 2] * s;
    if (x1 < -4 || x0 > marks.width + 4 || y1 < -4 || y0 > marks.height + 4) continue;
    g.rect(...markRect(x0, y0, x1, y1));
    if (k === preview.place) current = [(x0 + x1) / 2, (y0 + y1) / 2, Math.max(x1 - x0, y1 - y0)];
  }
  g.fillStyle = MARK_FILL;
  g.fill();
  if (current) ring(g, ...current);
}

// Lays an overlay canvas on the inside of an element's border.
function overlay(marks, under) {
  marks.style.left = (under.offsetLeft + under.clientLeft) + 'px';
  marks.style.top = (under.offsetTop + under.clientTop) + 'px';
  marks.style.width = under.clientWidth + 'px';
  marks.style.height = under.clientHeight + 'px';
}

function ring(g, x, y, size) {
  g.strokeStyle = MARK_CURRENT;
  g.lineWidth = 2;
  const r = Math.max(size / 2 + 6, 10);
  g.strokeRect(x - r, y - r, 2 * r, 2 * r);
}

// The marks on the bitmap's picture, an overlay of the image as it is
// fitted into its box.
function drawBitmapMarks() {
  const image = document.getElementById('bitmap-image');
  const marks = document.getElementById('bitmap-marks');
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(image.clientWidth * ratio));
  const height = Math.max(1, Math.round(image.clientHeight * ratio));
  overlay(marks, image);
  if (marks.width !== width || marks.height !== height) { marks.width = width; marks.height = height; }
  const g = marks.getContext('2d');
  g.clearRect(0, 0, width, height);
  const geometry = preview.geometry;
  if (!preview.places.count || !geometry || !image.naturalWidth || !geometry.columns || !geometry.rows) return;
  // object-fit: contain; the image may show the picture at another size.
  const s = Math.min(width / image.naturalWidth, height / image.naturalHeight);
  const sx = (s * image.naturalWidth) / geometry.columns, sy = (s * image.naturalHeight) / geometry.rows;
  const left = (width - s * image.naturalWidth) / 2, top = (height - s * image.naturalHeight) / 2;
  g.beginPath();
  let current = null;
  const { count, picture } = preview.places;
  for (let k = 0; k < count; k++) {
    const x0 = left + picture[4 * k] * sx, y0 = top + picture[4 * k + 1] * sy;
    const x1 = x0 + picture[4 * k + 2] * sx, y1 = y0 + picture[4 * k + 3] * sy;
    g.rect(...markRect(x0, y0, x1, y1));
    if (k === preview.place) current = [(x0 + x1) / 2, (y0 + y1) / 2, Math.max(x1 - x0, y1 - y0)];
  }
  g.fillStyle = MARK_FILL;
  g.fill();
  if (current) ring(g, ...current);
}

// Goes to the next place, zoomed in to some twenty pixels of the picture
// around it.
function goToNextPlace() {
  const { count, board } = preview.places;
  if (!count || !preview.tracks) return;
  preview.place = (preview.place + 1) % count;
  const at = 4 * preview.place;
  const [X0, X1, Y0, Y1] = board.subarray(at, at + 4);
  const g = preview.geometry;
  const canvas = preview.canvas();
  const span = Math.max(24 * Math.max(g.xMils, g.yMils), 3 * Math.max(X1 - X0, Y1 - Y0));
  // Closer than the fit, however small the picture.
  const scale = Math.max(Math.min(canvas.width, canvas.height) / span, 4 * preview.fitScale());
  preview.centreOn((X0 + X1) / 2, (Y0 + Y1) / 2, scale);
  showPlaceCount();
  drawBitmapMarks();
}

function showPlaceCount() {
  const button = document.getElementById('next-place');
  const label = document.getElementById('place');
  const { count, findings } = preview.places;
  button.hidden = count === 0;
  if (!count) { label.textContent = ''; return; }
  if (preview.place < 0) {
    label.textContent = count + (count === 1 ? ' place' : ' places') + ' marked';
    return;
  }
  // Where it lies on the board, in mm from the file's origin, as the cursor
  // reads; the bitmap's column and row after it.
  const place = findings[preview.place];
  const [X0, , Y0] = preview.places.board.subarray(4 * preview.place, 4 * preview.place + 4);
  const mm = (mils) => (mils * 0.0254).toFixed(3);
  label.textContent = 'place ' + (preview.place + 1) + ' of ' + count + ': ' + place.kind + ' ' +
    place.direction + ', ' + place.length + (place.length === 1 ? ' pixel' : ' pixels') + ' at X ' + mm(X0) +
    ' mm, Y ' + mm(Y0) + ' mm (column ' + place.column + ', row ' + place.row + ' of the bitmap)';
}

// Up to three significant digits, without a trailing point.
function shortNumber(value) {
  return String(Number(value.toPrecision(3)));
}

// The zoom in one wording, and a scale bar of a round length.
function showScale() {
  const zoom = document.getElementById('zoom');
  const bar = document.getElementById('scale-bar');
  if (!preview.tracks || !preview.tracks.count) {
    zoom.textContent = '';
    bar.hidden = true;
    return;
  }
  zoom.textContent = 'zoom ' + shortNumber(preview.scale) + ' canvas pixels per mil' + (preview.fitted ? ' (fit)' : '');
  const target = 100 / preview.scale;  // mils in some 100 canvas pixels
  const power = Math.pow(10, Math.floor(Math.log10(target)));
  const mils = [5, 2, 1].map((k) => k * power).find((m) => m <= target) || power;
  const ratio = window.devicePixelRatio || 1;
  bar.hidden = false;
  bar.style.width = (mils * preview.scale) / ratio + 'px';
  const label = document.createElement('span');
  label.textContent = shortNumber(mils) + (mils === 1 ? ' mil = ' : ' mils = ') + shortNumber(mils * 0.0254) + ' mm';
  bar.replaceChildren(label);
}

function showCursor(x, y) {
  const cursor = document.getElementById('cursor');
  if (!preview.tracks || x === null) { cursor.textContent = ''; return; }
  const X = (x - preview.originX) / preview.scale, Y = (preview.originY - y) / preview.scale;
  const digits = preview.scale >= 10 ? 2 : preview.scale >= 1 ? 1 : 0;
  cursor.textContent = 'X ' + X.toFixed(digits) + ' mils (' + (X * 0.0254).toFixed(3) + ' mm), Y ' +
    Y.toFixed(digits) + ' mils (' + (Y * 0.0254).toFixed(3) + ' mm)';
}

// The canvas holds as many pixels as the screen shows of it.
function fitCanvas(canvas) {
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
}

function canvasPoint(canvas, event) {
  const box = canvas.getBoundingClientRect();
  return [(event.clientX - box.left) * (canvas.width / box.width),
          (event.clientY - box.top) * (canvas.height / box.height)];
}

// For the tests and for anyone who wants to read the picture back: where
// board mils land on the canvas, and whether the drawing has finished.
window.quillet.test.preview = {
  view: () => ({ scale: preview.scale, originX: preview.originX, originY: preview.originY,
                 fitted: preview.fitted, done: !preview.pending,
                 width: preview.canvas().width, height: preview.canvas().height }),
  setView: (scale, originX, originY) => {
    preview.scale = scale; preview.originX = originX; preview.originY = originY;
    preview.fitted = false;
    preview.request();
  },
  limits: () => ({ fit: preview.fitScale(), most: MOST_PIXELS_PER_MIL }),
  places: () => preview.places.count,  // places marked
};

// The canvas's own controls: wheel, drag, keys and the zoom buttons.
function wirePreview() {
  const canvas = preview.canvas();
  const centre = () => [canvas.width / 2, canvas.height / 2];
  canvas.addEventListener('wheel', (event) => {
    event.preventDefault();
    const [x, y] = canvasPoint(canvas, event);
    preview.zoomAt(Math.pow(1.0015, -event.deltaY), x, y);
  }, { passive: false });
  let dragging = null;
  canvas.addEventListener('pointerdown', (event) => {
    dragging = canvasPoint(canvas, event);
    canvas.setPointerCapture(event.pointerId);
  });
  canvas.addEventListener('pointermove', (event) => {
    const point = canvasPoint(canvas, event);
    if (dragging) {
      preview.pan(point[0] - dragging[0], point[1] - dragging[1]);
      dragging = point;
    }
    showCursor(...point);
  });
  canvas.addEventListener('pointerup', () => { dragging = null; });
  canvas.addEventListener('pointerleave', () => showCursor(null, null));
  canvas.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const step = Math.max(canvas.width, canvas.height) / 8;
    const keys = {
      '+': () => preview.zoomAt(2, ...centre()),
      '=': () => preview.zoomAt(2, ...centre()),
      '-': () => preview.zoomAt(0.5, ...centre()),
      '−': () => preview.zoomAt(0.5, ...centre()),
      '0': () => preview.fit(),
      ArrowLeft: () => preview.pan(step, 0),
      ArrowRight: () => preview.pan(-step, 0),
      ArrowUp: () => preview.pan(0, step),
      ArrowDown: () => preview.pan(0, -step),
    };
    const action = keys[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  });
  document.getElementById('zoom-in').addEventListener('click', () => preview.zoomAt(2, ...centre()));
  document.getElementById('zoom-out').addEventListener('click', () => preview.zoomAt(0.5, ...centre()));
  document.getElementById('zoom-fit').addEventListener('click', () => preview.fit());
  const next = document.getElementById('next-place');
  if (next) next.addEventListener('click', goToNextPlace);
  const image = document.getElementById('bitmap-image');
  if (image) image.addEventListener('load', drawBitmapMarks);
  window.addEventListener('resize', () => {
    if (preview.fitted) preview.fit();
    else preview.request();
    drawBitmapMarks();
  });
}
