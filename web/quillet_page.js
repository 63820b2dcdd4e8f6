'use strict';
// The page around the program: window.quillet.run runs the compiled program
// once in a Web Worker of its own (the program keeps process-wide settings,
// so every run gets a fresh instance), and the page is built on that call.
// Nothing here converts anything: the tracks are drawn from the FT records
// of the file the program wrote.

// ---------------------------------------------------------------------------
// Runs in the worker (and, where no worker can be started, on the page).
// `createEngine` is the factory of the compiled program; `request` holds
// args, bitmap, input and outputLimit; `report` gets progress messages.
async function runProgramOnce(createEngine, request, report) {
  const WORK_FOLDER = '/home/quillet';
  const ERRNO_NO_SPACE = 51;  // ENOSPC of the program's C library
  const inputBytes = new TextEncoder().encode(request.input || '');
  let inputAt = 0;
  const stdout = [];
  const stderr = [];
  let exitCode = null;
  let outputTooLarge = false;

  const engine = await createEngine({
    // The page compiles the program once and hands every run the result.
    instantiateWasm: request.wasmModule ? (imports, receive) => {
      WebAssembly.instantiate(request.wasmModule, imports).then((instance) => receive(instance, request.wasmModule));
      return {};
    } : undefined,
    thisProgram: 'quillet',
    noInitialRun: true,
    preRun: [(module) => {
      module.FS.init(() => (inputAt < inputBytes.length ? inputBytes[inputAt++] : null),
                     (byte) => { if (byte !== null) stdout.push(byte); },
                     (byte) => { if (byte !== null) stderr.push(byte); });
    }],
    onExit: (code) => { exitCode = code; },
  });
  const FS = engine.FS;
  FS.mkdirTree(WORK_FOLDER);
  FS.chdir(WORK_FOLDER);
  const args = request.args.map(String);
  if (args.length > 0 && request.bitmap) {
    const slash = args[0].lastIndexOf('/');
    if (slash > 0) {
      const folder = args[0].slice(0, slash);
      FS.mkdirTree(folder.startsWith('/') ? folder : WORK_FOLDER + '/' + folder);
    }
    FS.writeFile(args[0], request.bitmap);
  }

  // Progress from the bitmap's read position, at most ten times a second;
  // the output is held in memory, so it is capped before the browser runs
  // out and the program meets a full "disk" instead.
  const read = FS.read;
  const write = FS.write;
  let lastReport = 0;
  let written = 0;
  FS.read = function (stream, buffer, offset, length, position) {
    const got = read.apply(this, arguments);
    const now = Date.now();
    if (report && now - lastReport > 100 && FS.isFile(stream.node.mode)) {
      lastReport = now;
      report({ type: 'progress', done: stream.position, total: stream.node.usedBytes, written });
    }
    return got;
  };
  FS.write = function (stream, buffer, offset, length, position) {
    try {
      if (FS.isFile(stream.node.mode)) {
        const end = (position === undefined ? stream.position : position) + length;
        if (end > request.outputLimit) {
          outputTooLarge = true;
          throw new FS.ErrnoError(ERRNO_NO_SPACE);
        }
        makeRoom(stream.node, end);
        written = Math.max(written, end);
      }
      return write.apply(this, arguments);
    } catch (error) {
      if (!(error instanceof RangeError)) throw error;
      outputTooLarge = true;
      throw new FS.ErrnoError(ERRNO_NO_SPACE);
    }
  };
  // The file system grows a file by an eighth at a time, copying it each
  // time. Room is taken at once instead, as much as the output may take,
  // once the file passes the program's first write: the browser gives the
  // memory of a new buffer only as it is written, so the reserve costs
  // little, and no growing copies what was written. Where the browser
  // refuses that much at once, room is taken in large steps.
  const RESERVE = 256 * 1024 * 1024;
  const makeRoom = (node, end) => {
    if (!node.contents || !node.usedBytes || end <= node.contents.length) return;
    let grown;
    try {
      grown = new Uint8Array(request.outputLimit);
    } catch (error) {
      if (!(error instanceof RangeError)) throw error;
      grown = new Uint8Array(Math.min(Math.max(end, 4 * node.contents.length, RESERVE), request.outputLimit));
    }
    grown.set(node.contents.subarray(0, node.usedBytes));
    node.contents = grown;
  };

  let crash = null;
  try {
    const returned = engine.callMain(args);
    if (exitCode === null) exitCode = returned;
  } catch (error) {
    if (exitCode === null) crash = String(error && error.message || error);
  }
  FS.read = read;
  FS.write = write;

  // The PCB file as the program left it: null when there is none, or when
  // the name is the bitmap's own (the program refuses to write over it).
  let pcb = null;
  if (args.length > 1) {
    const found = FS.analyzePath(args[1]);
    const bitmapNode = args.length > 0 && request.bitmap ? FS.analyzePath(args[0]).object : null;
    if (found.exists && FS.isFile(found.object.mode) && found.object !== bitmapNode) {
      const node = found.object;
      // A view of the file's own storage: handed over, not copied.
      pcb = node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
    }
  }
  const text = (bytes) => new TextDecoder().decode(new Uint8Array(bytes));
  return {
    status: exitCode === null ? null : ((exitCode % 256) + 256) % 256,
    stdout: text(stdout),
    stderr: text(stderr),
    pcb,
    findings: readFindings(FS),
    crash,
    outputTooLarge,
  };
}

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

// The worker: one run, and the records for the preview when asked for.
function workerMain() {
  self.onmessage = async (event) => {
    const request = event.data;
    try {
      const result = await runProgramOnce(createQuilletEngine, request, (m) => self.postMessage(m));
      let tracks = null;
      if (request.wantTracks && result.pcb && result.status === 0) {
        self.postMessage({ type: 'reading' });
        try {
          tracks = readTracks(result.pcb);
        } catch (error) {
          tracks = { error: String(error && error.message || error) };
        }
      }
      const transfer = [];
      if (result.pcb) transfer.push(result.pcb.buffer);
      if (tracks && tracks.numbers) transfer.push(tracks.numbers.buffer, tracks.boxes.buffer);
      self.postMessage({ type: 'done', result, tracks }, transfer);
    } catch (error) {
      self.postMessage({ type: 'failed', message: String(error && error.message || error) });
    }
  };
}

// ---------------------------------------------------------------------------
// On the page.

const ENGINE_SOURCE = document.getElementById('quillet-engine').textContent;
// Past quillet.outputLimit bytes the PCB file is refused to the program
// (as a full disk would be), before the tab itself could run out of memory.
const OUTPUT_LIMIT = 1024 * 1024 * 1024;
let workerUrl = null;
let compiledProgram = null;

// The program's wasm, inlined in the engine, compiled once for all runs;
// null where it cannot be, and then every run compiles it itself.
function compileProgram() {
  if (!compiledProgram) {
    const found = /data:application\/octet-stream;base64,([A-Za-z0-9+\/=]+)/.exec(ENGINE_SOURCE);
    compiledProgram = found
      ? WebAssembly.compile(Uint8Array.from(atob(found[1]), (c) => c.charCodeAt(0))).catch(() => null)
      : Promise.resolve(null);
  }
  return compiledProgram;
}

// Each run takes the worker started at the run before, which has read its
// script meanwhile (some 25 ms of every run), and starts the next one. A
// spare that failed to start is not taken.
let spareWorker = null;
function startWorker() {
  if (!workerUrl) {
    const source = ENGINE_SOURCE + '\n' + readFindings.toString() + '\n' + runProgramOnce.toString() + '\n' + readTracks.toString() +
                   '\n' + workerMain.toString() + '\nworkerMain();\n';
    workerUrl = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  }
  const worker = spareWorker && !spareWorker.failed ? spareWorker : new Worker(workerUrl);
  spareWorker = new Worker(workerUrl);
  spareWorker.addEventListener('error', (event) => { event.target.failed = true; });
  return worker;
}

// Where a worker cannot be started, the run happens on the page itself.
function runOnPage(request) {
  const createEngine = new Function(ENGINE_SOURCE + '\nreturn createQuilletEngine;')();
  return runProgramOnce(createEngine, request, null).then((result) => ({
    result,
    tracks: request.wantTracks && result.pcb && result.status === 0 ? readTracks(result.pcb) : null,
  }));
}

// One run with everything the page needs; `onProgress` gets the worker's
// progress messages. Resolves to { result, tracks }.
async function runDetailed(args, bitmap, input, { wantTracks = false, onProgress = null } = {}) {
  const request = {
    wasmModule: await compileProgram(),
    args: Array.from(args || [], String),
    bitmap: bitmap ? new Uint8Array(bitmap) : null,
    input: input === undefined || input === null ? '' : String(input),
    outputLimit: window.quillet.outputLimit,
    wantTracks,
  };
  let worker;
  try {
    worker = startWorker();
  } catch (error) {
    return runOnPage(request);
  }
  return new Promise((resolve, reject) => {
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.type === 'done') {
        worker.terminate();
        resolve({ result: message.result, tracks: message.tracks });
      } else if (message.type === 'failed') {
        worker.terminate();
        reject(new Error(message.message));
      } else if (onProgress) {
        onProgress(message);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      reject(new Error(event.message || 'the browser stopped the program'));
    };
    worker.postMessage(request, request.bitmap ? [request.bitmap.buffer] : []);
  });
}

window.quillet = {
  outputLimit: OUTPUT_LIMIT,
  // What the program gives with these arguments, this bitmap as the file
  // args[0] names and this text as its piped input.
  run(args, bitmap, input) {
    return runDetailed(args, bitmap, input).then(({ result }) => {
      if (result.status === null) throw new Error(result.crash || 'the program did not end');
      return { status: result.status, stdout: result.stdout, stderr: result.stderr, pcb: result.pcb,
               findings: result.findings };
    });
  },
};

// ---------------------------------------------------------------------------
// The form.

const QUESTION = 'Use default resolution(1000 X 1000) ?(Y/N)';
const $ = (id) => document.getElementById(id);
const page = {
  name: null,      // the bitmap's file name
  bitmap: null,    // its bytes
  pcb: null,       // the file just made, when it can be downloaded
  pcbName: null,
  downloadUrl: null,
  busy: false,
  progressMessages: 0,
  runs: 0,         // conversions finished, for anyone waiting for the next
};

function pcbNameFor(bitmapName) {
  const dot = bitmapName.lastIndexOf('.');
  return (dot > 0 ? bitmapName.slice(0, dot) : bitmapName) + '.pcb';
}

// Pixels per metre from the bitmap's info header, as whole dots per inch.
function storedDpi(bytes) {
  if (bytes.length < 54 || bytes[0] !== 0x42 || bytes[1] !== 0x4d) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const x = view.getInt32(38, true);
  const y = view.getInt32(42, true);
  const dpi = (ppm) => (ppm > 0 ? String(Math.round(ppm * 0.0254)) : null);
  return { x: dpi(x), y: dpi(y) };
}

function attributeValue() {
  return ($('upside-down').checked ? 1 : 0) + ($('left-right').checked ? 2 : 0) +
         ($('draw-ones').checked ? 4 : 0);
}

function currentArgs() {
  return [page.name, page.pcbName, $('x-res').value, $('y-res').value, String(attributeValue()),
          $('layer').value, $('skew').value];
}

function showBitmap() {
  const image = $('bitmap-image');
  if (image.src) URL.revokeObjectURL(image.src);
  image.src = URL.createObjectURL(new Blob([page.bitmap], { type: 'image/bmp' }));
}

async function takeFile(file) {
  if (!file || page.busy) return;
  page.name = file.name;
  page.pcbName = pcbNameFor(file.name);
  page.bitmap = new Uint8Array(await file.arrayBuffer());
  $('file-name').textContent = file.name + ' (' + file.size + ' bytes)';
  const dpi = storedDpi(page.bitmap);
  if (dpi && dpi.x) $('x-res').value = dpi.x;
  if (dpi && dpi.y) $('y-res').value = dpi.y;
  showBitmap();
  $('convert').disabled = false;
  convert('');
}

function setDownload(pcb) {
  if (page.downloadUrl) URL.revokeObjectURL(page.downloadUrl);
  page.downloadUrl = null;
  page.pcb = pcb;
  const link = $('download');
  if (pcb) {
    // The bytes go into a Blob only when the link is followed: the copy
    // takes some 350 ms for a 450 MB file, which a click on Download may
    // take but the end of a conversion should not. The link is followed
    // after its click listeners, so the address set here is the one taken.
    link.href = '#';
    link.onclick = () => {
      if (page.pcb !== pcb || page.downloadUrl) return;
      page.downloadUrl = URL.createObjectURL(new Blob([pcb], { type: 'application/octet-stream' }));
      link.href = page.downloadUrl;
    };
    link.download = page.pcbName;
    link.textContent = 'Download ' + page.pcbName;
    link.hidden = false;
  } else {
    link.removeAttribute('href');
    link.hidden = true;
  }
}

const showText = (text) => text.replace(/\x07/g, '');

function setStatus(text, kind) {
  const status = $('status');
  status.textContent = text;
  status.className = kind || '';
}

async function convert(input) {
  if (!page.bitmap || page.busy) return;
  page.busy = true;
  $('convert').disabled = true;
  $('question').hidden = true;
  setDownload(null);
  preview.clear();
  $('console').textContent = '';
  $('notes').textContent = '';
  $('facts').textContent = '';
  const progress = $('progress');
  progress.hidden = false;
  progress.removeAttribute('value');
  setStatus('Converting…');
  const started = performance.now();
  try {
    const { result, tracks } = await runDetailed(currentArgs(), page.bitmap, input, {
      wantTracks: true,
      onProgress: (message) => {
        if (message.type === 'progress' && message.total > 0) {
          page.progressMessages++;
          progress.max = message.total;
          progress.value = message.done;
          setStatus('Converting… ' + Math.round((100 * message.done) / message.total) + ' % of the bitmap read, ' +
                    formatBytes(message.written) + ' written');
        } else if (message.type === 'reading') {
          progress.removeAttribute('value');
          setStatus('Reading the tracks back for the picture…');
        }
      },
    });
    showResult(result, tracks, input, performance.now() - started);
  } catch (error) {
    setStatus('The browser stopped the conversion: ' + error.message +
              '. It may not be able to hold this much; the command-line program can convert it.', 'failure');
  } finally {
    progress.hidden = true;
    page.busy = false;
    page.runs++;
    $('convert').disabled = false;
  }
}

function showResult(result, tracks, input, milliseconds) {
  $('console').textContent = showText(result.stdout);
  $('notes').textContent = showText(result.stderr);
  $('notes-box').hidden = result.stderr === '';
  if (result.status === null) {
    setStatus('The program stopped: ' + result.crash, 'failure');
    return;
  }
  if (input === '' && result.stdout.endsWith(QUESTION)) {
    // The program asked and read no key: ask on the page, then run it again
    // with the key the user chose.
    const lines = showText(result.stdout).trimEnd().split('\n');
    $('question-text').textContent = lines.slice(-2).join('\n');
    $('question').hidden = false;
    setStatus('The program asks a question.');
    return;
  }
  if (result.outputTooLarge) {
    setStatus('This PCB file is larger than this page can hold (' + formatBytes(window.quillet.outputLimit) +
              '): convert the bitmap with the command-line program. The program said: ' +
              lastLine(result.stdout), 'failure');
    return;
  }
  if (result.status !== 0 || !result.pcb) {
    setStatus('Not converted (exit status ' + result.status + '): ' + (lastLine(result.stdout) || 'no message'),
              'failure');
    return;
  }
  setDownload(result.pcb);
  setStatus(lastLine(result.stdout) + ' (' + (milliseconds / 1000).toFixed(2) + ' s)', 'success');
  if (tracks && tracks.error) {
    $('facts').textContent = 'No picture: the browser cannot hold the tracks (' + tracks.error + ').';
  } else if (tracks) {
    $('facts').textContent = describeTracks(tracks, result.pcb.length);
    preview.show(tracks);
  }
}

function lastLine(text) {
  const lines = showText(text).split('\n').map((line) => line.trim()).filter((line) => line !== '');
  return lines.length ? lines[lines.length - 1] : '';
}

function formatBytes(bytes) {
  if (bytes < 1024) return bytes + ' bytes';
  if (bytes < 1024 * 1024) return (bytes / 1024).toFixed(1) + ' KiB';
  return (bytes / 1024 / 1024).toFixed(1) + ' MiB';
}

function describeTracks(tracks, fileSize) {
  const e = tracks.extents;
  const size = e
    ? ((e.maxX - e.minX) / 1000).toFixed(3) + ' × ' + ((e.maxY - e.minY) / 1000).toFixed(3) + ' in (' +
      ((e.maxX - e.minX) * 0.0254).toFixed(2) + ' × ' + ((e.maxY - e.minY) * 0.0254).toFixed(2) + ' mm)'
    : 'no copper';
  return 'Tracks: ' + size + ' including their round ends, ' + tracks.count + ' records, ' + fileSize + ' bytes (' + formatBytes(fileSize) + ').';
}

// ---------------------------------------------------------------------------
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

  canvas() { return $('tracks'); },

  clear() {
    this.tracks = null;
    this.done = true;
    this.drawing++;
    const canvas = this.canvas();
    fitCanvas(canvas);
    const g = canvas.getContext('2d');
    g.fillStyle = BOARD;
    g.fillRect(0, 0, canvas.width, canvas.height);
    $('zoom').textContent = '';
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
    $('zoom').textContent = (1 / this.scale < 1 ? this.scale.toFixed(1) + ' canvas pixels per mil' : (1 / this.scale).toFixed(1) + ' mils per canvas pixel');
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

function wire() {
  $('file').addEventListener('change', (event) => takeFile(event.target.files[0]));
  const drop = document.body;
  drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('dropping'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('dropping'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('dropping');
    takeFile(event.dataTransfer.files[0]);
  });
  $('settings').addEventListener('submit', (event) => { event.preventDefault(); convert(''); });
  $('answer-yes').addEventListener('click', () => convert('Y'));
  $('answer-no').addEventListener('click', () => convert('N'));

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
  $('zoom-in').addEventListener('click', () => preview.zoomAt(2, ...centre()));
  $('zoom-out').addEventListener('click', () => preview.zoomAt(0.5, ...centre()));
  $('zoom-fit').addEventListener('click', () => preview.fit());
  window.addEventListener('resize', () => { fitCanvas(canvas); if (preview.tracks) preview.draw(); });
  preview.clear();
}

wire();
