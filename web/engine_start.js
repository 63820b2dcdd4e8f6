'use strict';
// Starting the engine. Every instance, on the page and in its workers, is
// made from the module the page compiled once (compileEngine in run.js)
// where there is one, so that no run compiles the wasm again. Part of the
// page's scripts and of every worker's text.

// A new instance of the engine by its factory `createEngine`, with the
// module's `options` (noInitialRun, preRun, ...), instantiated from
// `wasmModule` where it is given; without it the engine compiles its own.
function startEngine(createEngine, wasmModule, options) {
  return createEngine({
    ...options,
    instantiateWasm: wasmModule ? (imports, receive) => {
      WebAssembly.instantiate(wasmModule, imports).then((instance) => receive(instance, wasmModule));
      return {};
    } : undefined,
  });
}
