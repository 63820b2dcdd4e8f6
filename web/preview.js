'use strict';
// The picture of the tracks: board mils to canvas pixels with Y upwards,
// drawn in slices between frames so that a large board never holds up the
// page, and only the blocks of records that the view shows.

const COPPER = 'rgb(214, 140, 48)';
const BOARD = 'rgb(22, 48, 32)';
const preview = {
  tracks: null,
  scale: 1,       // canvas pixels per mil
  originX: 0,     // canvas X of board X 0
  originY: 0,     // canvas Y of board Y 0
  drawing: 0,     // bumped to stop an older drawing
  done: false,

  canvas() { return document.getElementById('tracks'); },

  clear() {
    this.tracks = null;
    this.done = true;
    this.drawing++;
    const canvas = this.canvas();
    fitCanvas(canvas);
    const g = canvas.getContext('2d');
    g.fillStyle = BOARD;
    g.fillRect(0, 0, canvas.width, canvas.height);
    document.getElementById('zoom').textContent = '';
  },

  show(tracks) {
    this.tracks = tracks;
    this.fit();
  },

  fit() {
    const canvas = this.canvas();
    fitCanvas(canvas);
    const e = this.tracks && this.tracks.extents;
    if (!e) { this.draw(); return; }
    const margin = 8;
    const w = Math.max(e.maxX - e.minX, 1);
    const h = Math.max(e.maxY - e.minY, 1);
    this.scale = Math.min((canvas.width - 2 * margin) / w, (canvas.height - 2 * margin) / h);
    this.originX = (canvas.width - w * this.scale) / 2 - e.minX * this.scale;
    this.originY = (canvas.height + h * this.scale) / 2 + e.minY * this.scale;
    this.draw();
  },

  zoomAt(factor, x, y) {
    if (!this.tracks) return;
    const scale = Math.min(Math.max(this.scale * factor, 1e-5), 400);
    factor = scale / this.scale;
    this.originX = x - (x - this.originX) * factor;
    this.originY = y - (y - this.originY) * factor;
    this.scale = scale;
    this.draw();
  },

  pan(dx, dy) {
    if (!this.tracks) return;
    this.originX += dx;
    this.originY += dy;
    this.draw();
  },

  draw() {
    const run = ++this.drawing;
    this.done = false;
    const canvas = this.canvas();
    const g = canvas.getContext('2d');
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.fillStyle = BOARD;
    g.fillRect(0, 0, canvas.width, canvas.height);
    document.getElementById('zoom').textContent = (1 / this.scale < 1 ? this.scale.toFixed(1) + ' canvas pixels per mil' : (1 / this.scale).toFixed(1) + ' mils per canvas pixel');
    const tracks = this.tracks;
    if (!tracks || !tracks.count) { this.done = true; return; }
    const s = this.scale, ox = this.originX, oy = this.originY;
    // The view in board mils.
    const x0 = -ox / s, x1 = (canvas.width - ox) / s;
    const y0 = (oy - canvas.height) / s, y1 = oy / s;
    const { numbers, boxes, block, count } = tracks;
    const blocks = boxes.length / 4;
    g.strokeStyle = COPPER;
    g.lineCap = 'round';
    let b = 0;
    const slice = () => {
      if (run !== this.drawing) return;
      const until = performance.now() + 12;
      while (b < blocks && performance.now() < until) {
        const k = b * 4;
        if (boxes[k] <= x1 && boxes[k + 2] >= x0 && boxes[k + 1] <= y1 && boxes[k + 3] >= y0) {
          let width = NaN;
          const end = Math.min(count, (b + 1) * block);
          for (let r = b * block; r < end; r++) {
            const i = r * 5;
            const w = numbers[i + 4];
            if (w !== width) {
              if (r !== b * block) g.stroke();
              g.beginPath();
              width = w;
              // Below a canvas pixel a track is still shown, faintly.
              g.lineWidth = Math.max(Math.abs(w) * s, 0.25);
            }
            g.moveTo(ox + numbers[i] * s, oy - numbers[i + 1] * s);
            g.lineTo(ox + numbers[i + 2] * s, oy - numbers[i + 3] * s);
          }
          g.stroke();
        }
        b++;
      }
      if (b < blocks) requestAnimationFrame(slice);
      else this.done = true;
    };
    slice();
  },
};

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
window.quillet.preview = {
  view: () => ({ scale: preview.scale, originX: preview.originX, originY: preview.originY,
                 done: preview.done, width: preview.canvas().width, height: preview.canvas().height }),
  setView: (scale, originX, originY) => {
    preview.scale = scale; preview.originX = originX; preview.originY = originY; preview.draw();
  },
};

// The canvas's own controls: wheel, drag and the zoom buttons.
function wirePreview() {
  const canvas = preview.canvas();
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
    if (!dragging) return;
    const point = canvasPoint(canvas, event);
    preview.pan(point[0] - dragging[0], point[1] - dragging[1]);
    dragging = point;
  });
  canvas.addEventListener('pointerup', () => { dragging = null; });
  const centre = () => [canvas.width / 2, canvas.height / 2];
  document.getElementById('zoom-in').addEventListener('click', () => preview.zoomAt(2, ...centre()));
  document.getElementById('zoom-out').addEventListener('click', () => preview.zoomAt(0.5, ...centre()));
  document.getElementById('zoom-fit').addEventListener('click', () => preview.fit());
  window.addEventListener('resize', () => { fitCanvas(canvas); if (preview.tracks) preview.draw(); });
}
