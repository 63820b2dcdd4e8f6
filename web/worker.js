// The worker: one run of the compiled program, and the records for the
// preview when asked for, read and indexed here, off the page's thread. The
// page starts it from a Blob of this file's own text, after the engine (the
// compiled program), track_raster.js, ft_reader.js, place_marks.js and
// findings_reader.js (web/CMakeLists.txt). The same text, run on the page
// where no worker can be started, only defines runProgramOnce and
// tracksOrError (run.js).

// `createEngine` is the factory of the engine; `request` holds program (the
// engine's program to run, quillet when not given), args, bitmap, input and
// outputLimit; `report` gets progress messages.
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
      report({ type: 'progress', done: bytesRead, total, written });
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
    pcbLength: pcb ? pcb.length : null,
    noTracks: pcb ? !hasTrackRecord(pcb) : null,
    status: exitCode === null ? null : ((exitCode % 256) + 256) % 256,
    stdout: text(stdout),
    stderr: text(stderr),
    pcb,
    findings: readFindings(FS),
    crash,
    outputTooLarge,
  };
}

// What the page draws from a run: the tracks of the file `pcb` read and
// indexed, and the places below the minimum on both pictures.
function tracksForPage(pcb, result, request) {
  const tracks = indexTracks(readTracks(pcb));
  tracks.places = placeRectangles(result.findings || [], pictureGeometry(request.bitmap, request.args));
  return tracks;
}

// The tracks, or why the browser cannot hold them.
function tracksOrError(pcb, result, request) {
  try {
    return tracksForPage(pcb, result, request);
  } catch (error) {
    return { error: String(error && error.message || error) };
  }
}

const HANDED_OVER_BYTES = 256 * 1024 * 1024;

// The worker's own loop: one request, one run. A run for the page is
// handed over in three messages, so that each part is on the page as soon
// as it is there: 'result' as the program ends (without the file's bytes),
// 'tracks' once they are read and indexed, and 'download' with the file's
// bytes and the Blob that the Download link offers (its copy of hundreds
// of megabytes is made here, off the page's thread, but after the picture).
// A plain run ends with one 'done' that holds the file.
function workerMain() {
  let ran = false;
  self.onmessage = async (event) => {
    // One run a worker; after it, the page's retired buffers (dropped here,
    // to be freed with the worker's memory) and the word to end.
    if (event.data.type === 'end') { self.close(); return; }
    if (ran || event.data.type === 'retired') return;
    ran = true;
    const request = event.data;
    try {
      const result = await runProgramOnce(createQuilletEngine, request, (m) => self.postMessage(m));
      const pcb = result.pcb;
      if (!request.wantTracks) {
        self.postMessage({ type: 'done', result }, pcb ? [pcb.buffer] : []);
        return;
      }
      result.pcb = null;
      self.postMessage({ type: 'result', result });
      const tracks = pcb && result.status === 0 ? tracksOrError(pcb, result, request) : null;
      self.postMessage({ type: 'tracks', tracks }, tracks && tracks.numbers ? trackBuffers(tracks) : []);
      const blob = pcb ? new Blob([pcb], { type: 'application/octet-stream' }) : null;
      // The page gets the bytes of a file up to HANDED_OVER_BYTES, in a
      // copy of their own size; a larger file's stay here, and the page
      // offers its Blob. (Handed the file's storage, the gigabyte reserved
      // for the output, or even a copy of 467 MB, the page's thread paid
      // with a pause of 100 to 150 ms at one of its next tasks.)
      const bytes = pcb && pcb.length <= HANDED_OVER_BYTES ? pcb.slice() : null;
      self.postMessage({ type: 'download', pcb: bytes, blob }, bytes ? [bytes.buffer] : []);
    } catch (error) {
      self.postMessage({ type: 'failed', message: String(error && error.message || error) });
    }
  };
}

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) workerMain();
