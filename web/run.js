'use strict';
// window.quillet.run runs the compiled program once in a Web Worker of its
// own (the program keeps process-wide settings, so every run gets a fresh
// instance), and the page is built on that call. Nothing on the page
// converts anything: the tracks are drawn from the FT records of the file
// the program wrote.

const ENGINE_SOURCE = document.getElementById('quillet-engine').textContent;
// Past quillet.outputLimit bytes the PCB file is refused to the program
// (as a full disk would be), before the tab itself could run out of memory.
const OUTPUT_LIMIT = 1024 * 1024 * 1024;
let workerUrl = null;
let compiledProgram = null;

// (A plain loop: Uint8Array.from with a function holds the page up for
// some 80 ms on the program's 600 KiB.)
function bytesOfBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The program's wasm, inlined in the engine, compiled once for all runs;
// null where it cannot be, and then every run compiles it itself.
function compileProgram() {
  if (!compiledProgram) {
    const found = /data:application\/octet-stream;base64,([A-Za-z0-9+\/=]+)/.exec(ENGINE_SOURCE);
    compiledProgram = found
      ? WebAssembly.compile(bytesOfBase64(found[1])).catch(() => null)
      : Promise.resolve(null);
  }
  return compiledProgram;
}

// The worker's text: the engine, then the FT reader and the worker's own
// code, each kept in the page as a text block that is not run where it stands.
const WORKER_SOURCE = document.getElementById('quillet-worker').textContent;

// Each run takes the worker started at the run before, which has read its
// script meanwhile (some 25 ms of every run), and starts the next one. A
// spare that failed to start is not taken.
let spareWorker = null;
function startWorker() {
  if (!workerUrl) {
    const source = ENGINE_SOURCE + '\n' + WORKER_SOURCE;
    workerUrl = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  }
  const worker = spareWorker && !spareWorker.failed ? spareWorker : new Worker(workerUrl);
  spareWorker = new Worker(workerUrl);
  spareWorker.addEventListener('error', (event) => { event.target.failed = true; });
  return worker;
}

// Where a worker cannot be started, the run happens on the page itself.
function runOnPage(request) {
  const { runProgramOnce, tracksOrError, createQuilletEngine: createEngine } = new Function(
    ENGINE_SOURCE + '\n' + WORKER_SOURCE + '\nreturn { runProgramOnce, tracksOrError, createQuilletEngine };')();
  return runProgramOnce(createEngine, request, null).then((result) => {
    if (!request.wantTracks) return { result, tracks: null };
    const pcb = result.pcb;
    const tracks = pcb && result.status === 0 ? tracksOrError(pcb, result, request) : null;
    return { result, tracks: Promise.resolve(tracks), download: Promise.resolve({ pcb, blob: null }) };
  });
}

// A finished run's worker is kept until the next run starts, and ends
// then. Meanwhile the buffers that the page is done with go to it
// (retireBuffers), to be freed with its memory as it ends, while the next
// run works: freed on the page as a result arrives, hundreds of megabytes
// held the page's thread up for a tenth of a second or more.
let finishedWorker = null;

function retireBuffers(buffers) {
  const handOver = buffers.filter((buffer) => buffer && buffer.byteLength > 0);
  if (finishedWorker && handOver.length) finishedWorker.postMessage({ type: 'retired' }, handOver);
}

function endFinishedWorker() {
  if (finishedWorker) finishedWorker.postMessage({ type: 'end' });
  finishedWorker = null;
}

// One run with everything the page needs; `onProgress` gets the worker's
// progress messages. Resolves to { result, tracks } once the program has
// ended. With `wantTracks`, `result.pcb` is null and the rest follows:
// `tracks` is then a promise of the tracks for the picture (null when there
// are none), and `download` one of { pcb, blob }, the file's bytes and a
// Blob of them (null on the page's own thread, where none is made).
// `program` is the engine's program to run (quillet by default).
async function runDetailed(args, bitmap, input, { wantTracks = false, onProgress = null, program = 'quillet' } = {}) {
  endFinishedWorker();
  const request = {
    program,
    wasmModule: await compileProgram(),
    args: Array.from(args || [], String),
    bitmap: bitmap ? new Uint8Array(bitmap) : null,
    input: input === undefined || input === null ? '' : String(input),
    outputLimit: window.quillet.outputLimit,
    progressEvery: window.quillet.progressEvery,
    wantTracks,
  };
  let worker;
  try {
    worker = startWorker();
  } catch (error) {
    return runOnPage(request);
  }
  const later = () => {
    let settle;
    const promise = new Promise((resolve, reject) => { settle = { resolve, reject }; });
    promise.catch(() => {});  // a run that failed is told by the first promise still waiting
    return Object.assign(promise, settle);
  };
  const tracks = later(), download = later();
  let resultIn = false;
  return new Promise((resolve, reject) => {
    const fail = (error) => {
      worker.terminate();
      if (finishedWorker === worker) finishedWorker = null;
      if (!resultIn) reject(error);
      tracks.reject(error);
      download.reject(error);
    };
    const finished = () => {
      endFinishedWorker();  // of a run that overlapped this one
      finishedWorker = worker;
    };
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.type === 'done') {
        finished();
        resolve({ result: message.result, tracks: message.tracks });
      } else if (message.type === 'result') {
        // From here on the worker only hands over what it has made, and
        // can take the page's retired buffers (those of the picture the
        // tracks replace first).
        finished();
        resultIn = true;
        resolve({ result: message.result, tracks, download });
      } else if (message.type === 'tracks') {
        tracks.resolve(message.tracks);
      } else if (message.type === 'download') {
        download.resolve({ pcb: message.pcb, blob: message.blob });
      } else if (message.type === 'failed') {
        fail(new Error(message.message));
      } else if (onProgress) {
        onProgress(message);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      fail(new Error(event.message || 'the browser stopped the program'));
    };
    worker.postMessage(request, request.bitmap ? [request.bitmap.buffer] : []);
  });
}

window.quillet = {
  outputLimit: OUTPUT_LIMIT,
  // How often a run reports its progress, in milliseconds.
  progressEvery: 100,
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
