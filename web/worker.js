// The program worker: one run of a program of the engine, and what the
// page draws from it, gathered here as the program hands it over, off the
// page's thread. The page starts it from a Blob of the engine's text
// followed by engine_start.js, worker_protocol.js, track_raster.js,
// track_index.js and this file (web/CMakeLists.txt), and speaks to it by
// worker_protocol.js.

// `createEngine` is the factory of the engine; `request` holds program (the
// engine's program to run, quillet when not given), args, bitmap, input,
// outputLimit, wantDrawing and sizeKept (a picture drawn to a size); `report` gets progress messages. The result
// holds the PCB file's bytes in `pcb`: a view of the file system's storage,
// which `release()` drops once they are handed over.
async function runProgramOnce(createEngine, request, report) {
  const WORK_FOLDER = '/home/quillet';
  const ERRNO_NO_SPACE = 51;  // ENOSPC of the program's C library
  const inputBytes = new TextEncoder().encode(request.input || '');
  let inputAt = 0;
  const stdout = [];
  const stderr = [];
  let exitCode = null;
  let outputTooLarge = false;
  const drawing = request.wantDrawing ? startDrawing() : null;
  let told = null;  // what the program decided, as the engine hands it over
  let verdict = null;  // the board maker's, when the page asked for one
  let notes = [];   // the notes it printed, as records

  // The page compiles the engine once and hands every run the result.
  const engine = await startEngine(createEngine, request.wasmModule, {
    thisProgram: 'quillet-engine',
    noInitialRun: true,
    preRun: [(module) => {
      // A picture drawn to a size keeps that size at any resolution.
      if (request.sizeKept) module.ENV.QUILLET_SIZE_KEPT = '1';
      if (drawing) module.ENV.QUILLET_PASSES = '1';
      module.FS.init(() => (inputAt < inputBytes.length ? inputBytes[inputAt++] : null),
                     (byte) => { if (byte !== null) stdout.push(byte); },
                     (byte) => { if (byte !== null) stderr.push(byte); });
    }],
    onExit: (code) => { exitCode = code; },
    quilletPass: drawing ? (tracks, low, high, left, right) => drawing.take(tracks, low, high, left, right) : undefined,
    quilletRun: (run) => { told = run; },
    quilletFab: request.fab || '',
    quilletBoard: request.board || '',
    quilletVerdict: (json) => { verdict = JSON.parse(json); },
    quilletNotes: (records) => { notes = records; },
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

  // Progress as the bytes of the bitmap read so far, whatever the order in
  // which the program reads its rows (a mirrored or top-down bitmap is read
  // from its end), so that it only ever grows; at most once in
  // request.progressEvery milliseconds.
  // The output is held in memory, so it is capped before the browser runs
  // out and the program meets a full "disk" instead.
  const read = FS.read;
  const write = FS.write;
  let lastReport = 0;
  let written = 0;
  let bytesRead = 0;
  FS.read = function (stream, buffer, offset, length, position) {
    const got = read.apply(this, arguments);
    if (!FS.isFile(stream.node.mode)) return got;
    const total = stream.node.usedBytes;
    bytesRead = Math.min(total, bytesRead + got);
    const now = Date.now();
    if (report && now - lastReport >= (request.progressEvery ?? 100)) {
      lastReport = now;
      report({ done: bytesRead, total, written });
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
    // The engine holds every program; the first argument names the one to run.
    const returned = engine.callMain([request.program || 'quillet', ...args]);
    if (exitCode === null) exitCode = returned;
  } catch (error) {
    if (exitCode === null) crash = String(error && error.message || error);
  }
  FS.read = read;
  FS.write = write;

  // The PCB file as the program left it: null when there is none, or when
  // the name is the bitmap's own (the program refuses to write over it).
  let pcb = null;
  let pcbNode = null;
  if (args.length > 1) {
    const found = FS.analyzePath(args[1]);
    const bitmapNode = args.length > 0 && request.bitmap ? FS.analyzePath(args[0]).object : null;
    if (found.exists && FS.isFile(found.object.mode) && found.object !== bitmapNode) {
      pcbNode = found.object;
      pcb = pcbNode.contents ? pcbNode.contents.subarray(0, pcbNode.usedBytes) : new Uint8Array(0);
    }
  }
  const text = (bytes) => new TextDecoder().decode(new Uint8Array(bytes));
  const status = exitCode === null ? null : ((exitCode % 256) + 256) % 256;
  return {
    pcbLength: pcb ? pcb.length : null,
    noTracks: drawing && status === 0 ? drawing.trackCount() === 0 : null,
    status,
    stdout: text(stdout),
    stderr: text(stderr),
    pcb,
    // The tracks for the picture, gathered only when asked for, so that the
    // result goes first.
    tracks() {
      if (!drawing || !told || status !== 0) return null;
      const tracks = drawing.finish(told.layer);
      if (!tracks.error) tracks.places = placesOf(told);
      return tracks;
    },
    findings: told ? findingsOf(told.places) : [],
    askedDefault: told ? told.askedDefault : false,
    verdict,
    skewIgnored: told ? told.skewIgnored : false,
    notes,
    crash,
    outputTooLarge,
    // The file system's storage of the file (the output's whole reserve) goes.
    release() {
      if (pcbNode) { pcbNode.contents = null; pcbNode.usedBytes = 0; }
      pcb = null;
    },
    // The file's bytes in a buffer of their own size, taken from the file
    // system's storage: the reserve is cut down to the file where the
    // browser can (ArrayBuffer.transfer, without a copy), else copied.
    takeBytes() {
      if (!pcb) return null;
      const storage = pcbNode && pcbNode.contents;
      let bytes;
      if (storage && storage.byteOffset === 0 && typeof storage.buffer.transfer === 'function') {
        bytes = new Uint8Array(storage.buffer.transfer(pcb.length));
      } else {
        bytes = pcb.slice();
      }
      this.release();
      return bytes;
    },
  };
}

// The places below the minimum, four words each as the engine hands them
// over: column, row, length, and 1 for a gap plus 2 for a run down.
function findingsOf(words) {
  const findings = new Array(words.length / 4);
  for (let k = 0, at = 0; k < findings.length; k++, at += 4) {
    const flags = words[at + 3];
    findings[k] = { kind: flags & 1 ? 'gap' : 'feature', direction: flags & 2 ? 'down' : 'across',
                    column: words[at], row: words[at + 1], length: words[at + 2] };
  }
  return findings;
}

// The places' rectangles in the picture and on the board, as the engine
// worked them out, with the picture's size and its pixels' size in mils.
function placesOf(told) {
  return { count: told.places.length / 4, picture: told.picture, board: told.board,
           geometry: { columns: told.columns, rows: told.rows, xMils: told.xMils, yMils: told.yMils } };
}

// The worker's requests: one run of a program a worker (the programs keep
// process-wide settings, so each run gets a fresh instance of its own), and
// the page's retired buffers, dropped here to be freed with the worker's
// memory when it ends.
//
// A run for the page ('run' with wantDrawing) is handed over in parts, so
// that each is on the page as soon as it is there: 'result' as the program
// ends (without the file), 'tracks' for the picture, then 'done' with a
// Blob of the file for the Download link (its copy of hundreds of megabytes
// is made here, off the page's thread, but after the picture). A plain run
// ends with 'done' holding the result with the file's bytes, in a buffer of
// their own size. Either way the worker keeps no copy of the file after it.
function workerMain() {
  let ran = false;
  serveRequests({
    retired: () => ({}),
    run: async (request, reply) => {
      if (ran) throw new Error('a worker runs one program');
      ran = true;
      const run = await runProgramOnce(createQuilletEngine, request, (m) => reply('progress', m));
      const { release, takeBytes, tracks: gatherTracks, ...result } = run;
      if (!request.wantDrawing) {
        const pcb = takeBytes.call(run);
        result.pcb = pcb;
        return { value: result, transfer: pcb ? [pcb.buffer] : [] };
      }
      const pcb = result.pcb;
      result.pcb = null;
      reply('result', result);
      const tracks = gatherTracks();
      reply('tracks', tracks, tracks && tracks.numbers ? trackBuffers(tracks) : []);
      const blob = pcb ? new Blob([pcb], { type: 'application/octet-stream' }) : null;
      release();
      return { value: { blob } };
    },
  });
}

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) workerMain();
