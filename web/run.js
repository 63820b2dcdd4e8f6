'use strict';
// window.quillet.run runs a program of the engine once in a Web Worker of
// its own (the programs keep process-wide settings, so every run gets a
// fresh instance), and the page is built on that call. Nothing on the page
// converts anything: the tracks are drawn from the passes the program hands
// over as it writes the file.

const ENGINE_SOURCE = document.getElementById('quillet-engine').textContent;
// Past quillet.outputLimit bytes the PCB file is refused to the program
// (as a full disk would be), before the tab itself could run out of memory.
const OUTPUT_LIMIT = 1024 * 1024 * 1024;
let workerUrl = null;
let compiledEngine = null;

// (A plain loop: Uint8Array.from with a function holds the page up for
// some 80 ms on the engine's 600 KiB.)
function bytesOfBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The engine's wasm, inlined in the engine, compiled once for all runs;
// null where it cannot be, and then every run compiles it itself.
function compileEngine() {
  if (!compiledEngine) {
    const found = /data:application\/octet-stream;base64,([A-Za-z0-9+\/=]+)/.exec(ENGINE_SOURCE);
    compiledEngine = found
      ? WebAssembly.compile(bytesOfBase64(found[1])).catch(() => null)
      : Promise.resolve(null);
  }
  return compiledEngine;
}

// The program worker's text: the engine, then the scripts of
// web/CMakeLists.txt, each kept in the page as a text block that is not run
// where it stands.
const WORKER_SOURCE = document.getElementById('quillet-worker').textContent;

// Each run takes the worker started at the run before, which has read its
// script meanwhile (some 25 ms of every run), and starts the next one. A
// spare that failed to start is not taken.
let spareWorker = null;
function startProgramWorker() {
  if (!workerUrl) {
    const source = ENGINE_SOURCE + '\n' + WORKER_SOURCE;
    workerUrl = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  }
  const worker = spareWorker && !spareWorker.failed ? spareWorker : new Worker(workerUrl);
  spareWorker = new Worker(workerUrl);
  spareWorker.addEventListener('error', (event) => { event.target.failed = true; });
  return connectWorker(worker);
}

// A finished run's worker is kept until the next run starts, and ends
// then. Meanwhile the buffers that the page is done with go to it
// (retireBuffers), to be freed with its memory as it ends, while the next
// run works: freed on the page as a result arrives, hundreds of megabytes
// held the page's thread up for a tenth of a second or more.
let finishedWorker = null;

function retireBuffers(buffers) {
  const handOver = buffers.filter((buffer) => buffer && buffer.byteLength > 0);
  if (finishedWorker && handOver.length) finishedWorker.request('retired', {}, { transfer: handOver }).catch(() => {});
}

function endFinishedWorker() {
  if (finishedWorker) finishedWorker.end('the run was over');
  finishedWorker = null;
}

// One run with everything the page needs; `onProgress` gets the worker's
// progress messages ({ done, total, written }). Resolves to { result } once
// the program has ended. With `wantDrawing`, `result.pcb` is null and the
// rest follows: `tracks`, a promise of the tracks for the picture (null
// when there are none, { error } where the browser cannot hold them), and
// `download`, one of { blob }, the file for the Download link.
async function runDetailed(args, bitmap, input,
                           { program = 'quillet', wantDrawing = false, sizeKept = false, onProgress = null,
                             fab = '', board = '' } = {}) {
  endFinishedWorker();
  const request = {
    wasmModule: await compileEngine(),
    program,
    args: Array.from(args || [], String),
    bitmap: bitmap ? new Uint8Array(bitmap) : null,
    input: input === undefined || input === null ? '' : String(input),
    outputLimit: window.quillet.outputLimit,
    progressEvery: window.quillet.progressEvery,
    wantDrawing,
    // The board maker whose verdict quillet's run hands back, and the
    // board's size ("WxH" in mm) for the silkscreen's share.
    fab: fab ? String(fab) : '',
    board: board ? String(board) : '',
    sizeKept,
  };
  const worker = startProgramWorker();
  const later = () => {
    let settle;
    const promise = new Promise((resolve, reject) => { settle = { resolve, reject }; });
    promise.catch(() => {});  // a run that failed is told by the first promise still waiting
    return Object.assign(promise, settle);
  };
  const result = later(), tracks = later();
  const finished = () => {
    endFinishedWorker();  // of a run that overlapped this one
    finishedWorker = worker;
  };
  const onReply = (reply, value) => {
    if (reply === 'progress') {
      if (onProgress) onProgress(value);
    } else if (reply === 'result') {
      // From here on the worker only hands over what it has made, and can
      // take the page's retired buffers (those of the picture the tracks
      // replace first).
      finished();
      result.resolve(value);
    } else if (reply === 'tracks') {
      tracks.resolve(value);
    }
  };
  const done = worker.request('run', request, { transfer: request.bitmap ? [request.bitmap.buffer] : [], onReply });
  done.catch((error) => {
    if (finishedWorker === worker) finishedWorker = null;
    worker.end(error.message);
    result.reject(error);
    tracks.reject(error);
  });
  if (!wantDrawing) {
    const value = await done;
    finished();
    return { result: value };
  }
  return { result: await result, tracks, download: done };
}

window.quillet = {
  outputLimit: OUTPUT_LIMIT,
  // How often a run reports its progress, in milliseconds.
  progressEvery: 100,
  // What the program gives with these arguments, this bitmap as the file
  // args[0] names and this text as its piped input; `program` names
  // another program of the engine. The file's bytes come in a buffer of
  // their own size. With `fab` (a board maker's id of quillet.fabs), a run
  // of quillet also gives `verdict`: { fab, name, layerKind, passes, rules,
  // boxShare, text }, each rule with its minimum, the art's narrowest and
  // its places, judged as quillet-check judges; null when the bitmap could
  // not be judged, and `findings` are that maker's places (without one, or
  // with generic, the notes' places). `board` ("50x30", mm) judges the
  // silkscreen's share of the board.
  run(args, bitmap, input, { program = 'quillet', fab = '', board = '' } = {}) {
    return runDetailed(args, bitmap, input, { program, fab, board }).then(({ result }) => {
      if (result.status === null) throw new Error(result.crash || 'the program did not end');
      const answer = { status: result.status, stdout: result.stdout, stderr: result.stderr, pcb: result.pcb,
                       findings: result.findings, notes: result.notes };
      if (fab) answer.verdict = result.verdict;
      return answer;
    });
  },
  // The board makers the program knows, with their figures in mm (filled
  // in once the engine can answer): [{ id, name, copper: { line, gap },
  // silkscreen: { line, gap, coverage }, also }].
  fabs: [],
  // What the tests look at; nothing of the page reads it.
  test: {},
};
