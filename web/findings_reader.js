'use strict';
// The places below the board makers' minimum that the program found, as
// its WebAssembly build leaves them in its file system after a run (see
// cli/places_file.h): one a line, "feature|gap across|down column row
// length". Runs in the worker, after the program; nothing here measures.
// Returns [] when the program left no places, or when the file there is
// not the program's (a PCB file or bitmap given that name).
function readFindings(FS) {
  const PLACES_FILE = '/quillet-places.txt';
  const LINE = /^(feature|gap) (across|down) (\d+) (\d+) (\d+)$/;
  const found = FS.analyzePath(PLACES_FILE);
  if (!found.exists || !FS.isFile(found.object.mode)) return [];
  const text = FS.readFile(PLACES_FILE, { encoding: 'utf8' });
  const findings = [];
  for (const line of text.split('\n')) {
    if (line === '') continue;
    const place = LINE.exec(line);
    if (!place) return [];
    findings.push({ kind: place[1], direction: place[2], column: Number(place[3]), row: Number(place[4]),
                    length: Number(place[5]) });
  }
  return findings;
}
