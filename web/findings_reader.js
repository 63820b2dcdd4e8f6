'use strict';
// The places below the board makers' minimum that the program found, as
// its WebAssembly build leaves them in its file system after a run (see
// cli/places_file.h): "QPLACES\n", then four 32-bit words a place: column,
// row, length, and 1 for a gap plus 2 for a run down. Runs in the worker,
// after the program; nothing here measures. Returns [] when the program
// left no places, or when the file there is not the program's (a PCB file
// or bitmap given that name).
function readFindings(FS) {
  const PLACES_FILE = '/quillet-places';
  const MAGIC = 'QPLACES\n';
  const found = FS.analyzePath(PLACES_FILE);
  if (!found.exists || !FS.isFile(found.object.mode)) return [];
  const bytes = FS.readFile(PLACES_FILE);
  const count = (bytes.length - MAGIC.length) / 16;
  if (!Number.isInteger(count) || count < 0 ||
      String.fromCharCode(...bytes.subarray(0, MAGIC.length)) !== MAGIC) return [];
  const words = new DataView(bytes.buffer, bytes.byteOffset + MAGIC.length, count * 16);
  const findings = new Array(count);
  for (let k = 0; k < count; k++) {
    const at = 16 * k;
    const flags = words.getUint32(at + 12, true);
    findings[k] = { kind: flags & 1 ? 'gap' : 'feature', direction: flags & 2 ? 'down' : 'across',
                    column: words.getUint32(at, true), row: words.getUint32(at + 4, true),
                    length: words.getUint32(at + 8, true) };
  }
  return findings;
}
