'use strict';
// The page glue: the fields, taking a file, converting again after every
// change, the status with the notes, the downloads and the command line.

const SETTLE_MS = 300;  // a new run this long after the last change
const $ = (id) => document.getElementById(id);
const page = {
  file: null,      // the File being converted; the preview keeps its view for it
  source: null,    // { kind: 'bmp' | 'picture' | 'other', bytes, decoded (of a picture) }
  name: null,      // the name of the bitmap the program gets (args[0])
  bitmap: null,    // its bytes
  bitmapSize: null,  // { width, height } in pixels, where known
  pcb: null,       // the file just made, when it can be downloaded: its bytes, or a large one's Blob
  pcbName: null,
  result: null,    // the program's result last shown
  resultShown: false,  // the running conversion's result is on the page
  bmp: null,       // the 1-bit BMP made of a picture, when it can be downloaded
  footprint: null,  // the KiCad footprint of the file just made, when it can be downloaded
  footprintRuns: 0,  // footprints being made
  urls: {},
  busy: false,
  reading: null,   // the File being read, until it is
  stopper: null,   // the AbortController of the picture being opened or drawn
  minimumTyped: false,  // the halftone's least dot was typed, not the board maker's
  timer: null,     // the run waiting for the changes to settle
  again: false,    // a change came while a run was busy
  changes: 0,      // every change of the file or a field counts one
  shown: 0,        // the change whose result is on the page
  progressMessages: 0,
  runs: 0,         // conversions finished, for anyone waiting for the next
  results: 0,      // results shown (status and notes), each before its picture and download
  pictures: 0,     // pictures of tracks handed to the preview
  // Nothing waits and the page shows the result of the inputs as they are.
  settled() {
    return !this.busy && !this.reading && this.timer === null && this.shown === this.changes && !this.footprintRuns;
  },
};

// What the tests wait for and read back.
Object.assign(window.quillet.test, {
  runs: () => page.runs,
  results: () => page.results,
  pictures: () => page.pictures,
  progressMessages: () => page.progressMessages,
  settled: () => page.settled(),
  busy: () => page.busy,
  // The files offered for download, as bytes (a Promise), or null.
  pcb: () => (page.pcb ? page.pcb.arrayBuffer().then((buffer) => new Uint8Array(buffer)) : null),
  bmp: () => page.bmp,
  footprint: () => page.footprint,
});

function baseName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// For a picture the page's BMP stores the drawn pixels as 0: the program
// runs with the Negative bit clear, and "draw the light parts" is the
// picture's own choice.
function attributeValue() {
  const negative = $('draw-ones').checked && !(page.source && page.source.kind === 'picture');
  return ($('upside-down').checked ? 1 : 0) + ($('left-right').checked ? 2 : 0) + (negative ? 4 : 0);
}

// The arguments, as the command line takes them; a skew ratio of 0 is the
// program's own default and left out.
function currentArgs() {
  const args = [page.name, page.pcbName, $('x-res').value, $('y-res').value, String(attributeValue()), $('layer').value];
  const skew = $('skew').value.trim();
  if (skew !== '' && skew !== '0') args.push($('skew').value);
  return args;
}

// A resolution field as the program reads it; where it reads none, the
// resolution it then offers to take instead (the picture is drawn at that).
function fieldDpi(id) {
  const read = programAnswers.resolution($(id).value);
  return read.read ? read.dpi : read.defaultDpi;
}

function shellWord(word) {
  return /^[A-Za-z0-9._+\-\/=:,@%]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
}

// `blob`, where the worker made one, is offered at once; otherwise the
// bytes go into a Blob only when the link is followed: the copy takes some
// 350 ms for a 450 MB file, which a click on Download may take but the end
// of a conversion should not. The link is followed after its click
// listeners, so the address set there is the one taken.
function setLink(id, bytes, name, type, blob = null) {
  const link = $(id);
  if (page.urls[id]) URL.revokeObjectURL(page.urls[id]);
  page.urls[id] = null;
  link.onclick = null;
  if (bytes || blob) {
    if (blob) {
      page.urls[id] = URL.createObjectURL(blob);
      link.href = page.urls[id];
    } else {
      link.href = '#';
      link.onclick = () => {
        if (page.urls[id]) return;
        page.urls[id] = URL.createObjectURL(new Blob([bytes], { type }));
        link.href = page.urls[id];
      };
    }
    link.download = name;
    link.textContent = 'Download ' + name;
    link.hidden = false;
  } else {
    link.removeAttribute('href');
    link.hidden = true;
  }
}

// The file comes as a Blob that the worker made, off the page's thread.
function setDownload(blob) {
  page.pcb = blob;
  setLink('download', null, page.pcbName, 'application/octet-stream', blob);
}

function setBmpDownload(bmp) {
  page.bmp = bmp;
  setLink('download-bmp', bmp, page.name, 'image/bmp');
}

// While a result with a footprint is shown, its link keeps its place, unseen
// until the footprint is there, so that nothing on the page moves when it
// comes (the picture of the tracks above all, whose pointer follows).
function setFootprintDownload(footprint, name) {
  page.footprint = footprint;
  const link = $('download-footprint');
  setLink('download-footprint', footprint, name, 'application/octet-stream');
  link.textContent = 'Download ' + name + ' (KiCad footprint)';
  link.style.visibility = footprint ? '' : 'hidden';
  if (!footprint && !$('footprint-command').hidden) link.hidden = false;
}

function footprintName() {
  return page.pcbName ? baseName(page.pcbName) + '.kicad_mod' : '';
}

// The footprint's command line, shown with the conversion's; the link's
// place is kept for the footprint to come.
function showFootprintCommand() {
  const args = pageFootprintArgs(currentArgs(), footprintName(), $('open-mask').checked && footprintMaskAllowed($('layer').value));
  $('footprint-command').textContent = 'quillet-footprint ' + args.map(shellWord).join(' ');
  $('footprint-command').hidden = false;
  $('footprint-note').hidden = true;
  setFootprintDownload(null, footprintName());
  return args;
}

function hideFootprint() {
  $('footprint-command').hidden = true;
  setFootprintDownload(null, footprintName());
}

// No file can be downloaded: the result they belong to is gone or out of
// date, or a new run has begun.
function withdrawDownloads() {
  setDownload(null);
  setBmpDownload(null);
  setFootprintDownload(null, footprintName());
}

// The mask choice is the footprint's, over outer copper only.
function enableMaskChoice() {
  $('open-mask').disabled = !footprintMaskAllowed($('layer').value);
}

// The footprint of the conversion just shown, made by quillet-footprint
// with its arguments and the mask choice; offered only while nothing has
// changed since the conversion began (`change`), as the PCB file is.
async function offerFootprint(change) {
  const name = footprintName();
  const args = pageFootprintArgs(currentArgs(), name, $('open-mask').checked && footprintMaskAllowed($('layer').value));
  const refused = (why) => {
    hideFootprint();
    $('footprint-note').textContent = 'No KiCad footprint: ' + why;
    $('footprint-note').hidden = false;
  };
  page.footprintRuns++;
  try {
    const made = await runFootprint(args, page.bitmap);
    if (page.changes !== change) return;
    if (made.status === 0) setFootprintDownload(made.footprint, name);
    else refused(made.stderr.split('\n')[0].replace(/^quillet-footprint: /, ''));
  } catch (error) {
    if (page.changes !== change) return;
    refused('the browser stopped the program (' + error.message + ').');
  } finally {
    page.footprintRuns--;
  }
}

const showText = (text) => text.replace(/\x07/g, '');

function setStatus(text, kind) {
  const status = $('status');
  status.textContent = text;
  status.className = kind || '';
}

// Sets each control of `fields` (element id to value; a check box takes a
// boolean), then converts again.
function applyAdvice(fields) {
  for (const [id, value] of Object.entries(fields)) {
    const element = $(id);
    if (element.type === 'checkbox') element.checked = value;
    else element.value = value;
  }
  changed();
}

function showNotes(items) {
  const list = $('notes');
  list.replaceChildren();
  for (const item of items) {
    const entry = document.createElement('li');
    entry.className = item.kind;
    const text = document.createElement('span');
    text.className = 'note-text';
    text.textContent = item.text;
    entry.append(text);
    if (item.hint) {
      const hint = document.createElement('span');
      hint.className = 'note-hint';
      hint.textContent = item.hint;
      entry.append(hint);
    }
    // What the note advises, a click away: it sets the controls and the
    // page converts again.
    for (const offer of item.offers || []) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'note-offer';
      button.textContent = offer.label;
      button.addEventListener('click', () => applyAdvice(offer.fields));
      entry.append(button);
    }
    list.append(entry);
  }
}

// Opening or drawing a picture can take long (a large picture, an SVG that
// repeats itself): meanwhile Stop ends it. Gives the AbortSignal.
function startStoppable() {
  if (page.stopper) page.stopper.abort();
  page.stopper = new AbortController();
  $('stop').hidden = false;
  return page.stopper.signal;
}

function endStoppable(signal) {
  if (!page.stopper || page.stopper.signal !== signal) return;
  page.stopper = null;
  $('stop').hidden = true;
}

// Why a picture could not be drawn as the BMP, for the status line.
function drawingFailure(error) {
  if (error.name === 'AbortError') {
    return 'Stopped drawing the picture. Change a setting or press Convert to draw it again, or choose another file.';
  }
  if (error.tooLarge) return 'The picture cannot be drawn at this size: ' + error.message + '. Choose a smaller size or a lower resolution.';
  if (error.tainted) {
    return 'This SVG cannot be converted in the browser: ' + error.message + '. Save it without them (labels as ' +
           'SVG text or as paths), or as a PNG, and choose that.';
  }
  return null;
}

// The file is not converted: `text` says why, and nothing of it stays.
function refuseFile(text, why) {
  page.reading = null;
  page.shown = page.changes;
  page.file = null;
  describeFile();
  showBitmap(null, null, why);
  $('convert').disabled = true;
  enablePictureControls();
  setStatus(text, 'failure');
}

// Whether the program is the one to say what is wrong with a file the
// browser cannot open: a file that is, or is named as, a BMP.
function meantAsBmp(bytes, file) {
  return (bytes.length >= 2 && bytes[0] === 0x42 && bytes[1] === 0x4d) || file.type === 'image/bmp' ||
         /\.bmp$/i.test(file.name);
}

// Everything of the last result off the page.
// The board maker's verdict under the status, in the program's words.
function showVerdict(verdict) {
  const shown = $('verdict');
  shown.hidden = !verdict;
  shown.textContent = verdict ? verdict.text.trimEnd() : '';
  shown.className = verdict && !verdict.passes ? 'broken' : '';
}

// The makers the program knows, once it can say, generic first as it lists them.
async function fillBoardMakers() {
  await answersReady;
  const select = $('fab');
  const chosen = select.value;
  select.replaceChildren();
  for (const maker of window.quillet.fabs) {
    const option = document.createElement('option');
    option.value = maker.id;
    option.textContent = maker.name;
    select.append(option);
  }
  select.value = window.quillet.fabs.some((maker) => maker.id === chosen) ? chosen : 'generic';
  showMakersMinimum();
}

function clearResult() {
  hideFootprint();
  $('footprint-note').hidden = true;
  withdrawDownloads();
  showVerdict(null);
  $('command-line').hidden = true;
  $('command-line').textContent = '';
  $('question').hidden = true;
  $('console').textContent = '';
  $('facts').textContent = '';
  showNotes([]);
  preview.clear();
  $('pictures').classList.remove('stale');
}

// The result on the page no longer belongs to the inputs: it stays in sight,
// marked, but cannot be downloaded.
function markOutOfDate() {
  withdrawDownloads();
  $('pictures').classList.add('stale');
  // (While a run works, its progress holds the status line until its
  // result is shown.)
  if (!page.busy || page.resultShown) setStatus('Out of date: converting again…', 'stale');
}

// Every change: the old result is out of date at once, the new run starts
// when the changes have settled.
function changed() {
  if (!page.source) return;
  page.changes++;
  // An SVG's drawing for the old settings may take minutes: it stops, and
  // the picture is drawn again for the new ones. (A raster picture's
  // drawing is left to end: stopping it would decode the picture again.)
  const decoded = page.source.decoded;
  if (page.busy && page.stopper && decoded && decoded.kind === 'svg') page.stopper.abort();
  markOutOfDate();
  clearTimeout(page.timer);
  page.timer = setTimeout(() => { page.timer = null; convert(''); }, SETTLE_MS);
  showOffers();
}

function describeFile() {
  if (!page.file) { $('file-name').textContent = ''; return; }
  let text = 'Converting ' + page.file.name + ' (' + formatBytes(page.file.size) + ')';
  if (page.source && page.source.kind === 'picture') {
    text += ' as ' + page.name + (page.bitmapSize ? ', ' + page.bitmapSize.width + ' × ' + page.bitmapSize.height + ' pixels' : '');
  }
  $('file-name').textContent = text + '.';
}

// The halftone's least dot and gap in mm: the one typed, or else the board
// maker's for the layer, as quillet-picture --fab ID --layer N takes it,
// shown in its field.
function halftoneMinimum() {
  showMakersMinimum();
  return Number($('minimum').value.replace(',', '.'));
}

function showMakersMinimum() {
  if (page.minimumTyped || !answeringEngine) return;
  $('minimum').value = String(programAnswers.halftoneMinimum($('fab').value, $('layer').value));
}

// The picture controls act on pictures only, "draw the 1 pixels" on a BMP only.
function enablePictureControls() {
  const picture = !!page.source && page.source.kind === 'picture';
  for (const id of ['threshold', 'light', 'rescale', 'halftone']) $(id).disabled = !picture;
  // A halftone has no threshold, a threshold no least dot.
  $('threshold').disabled = !picture || $('halftone').checked;
  $('minimum').disabled = !picture || !$('halftone').checked;
  $('draw-ones').disabled = picture;
}

async function takeFile(file) {
  if (!file) return;
  clearTimeout(page.timer);
  page.timer = null;
  page.changes++;
  page.reading = file;
  page.file = file;
  if (page.stopper) page.stopper.abort();  // the picture still being opened
  if (page.source && page.source.decoded) closePicture(page.source.decoded);  // a run that still draws it stops
  page.source = null;
  page.bitmap = null;
  page.bitmapSize = null;
  const base = baseName(file.name);
  page.pcbName = base + '.pcb';
  describeFile();
  clearResult();
  showBitmap(null, null, 'Opening ' + file.name + '…');
  setStatus('Reading ' + file.name + '…');
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    if (page.file !== file) return;  // another file was chosen meanwhile
    refuseFile('The file ' + file.name + ' cannot be read (' + (error && error.name || 'error') + ': ' +
               (error && error.message || error) + '). Choose it again, or another file.', 'No picture: the file cannot be read.');
    return;
  }
  await answersReady;
  // A bitmap the program refuses may still be a picture the browser opens.
  const verdict = programAnswers.bitmapVerdict(bytes);
  let source;
  if (verdict.bitmap) {
    source = { kind: 'bmp', bytes, verdict };
  } else {
    setStatus('Opening ' + file.name + ' as a picture…');
    const signal = startStoppable();
    try {
      source = { kind: 'picture', bytes, decoded: await decodePicture(bytes, file.type, signal) };
    } catch (error) {
      if (page.file !== file) return;
      if (error.name === 'AbortError') {
        refuseFile('Stopped opening ' + file.name + '. Choose it again, or another file.', 'No picture: its opening was stopped.');
        return;
      }
      if (!meantAsBmp(bytes, file)) {
        refuseFile('The browser cannot open ' + file.name + ' as a picture: ' + error.message + '. Choose another file.',
                   'The browser cannot show this file as a picture.');
        return;
      }
      // A BMP that the browser does not open either: the program reads it
      // as it is and says what is wrong with it.
      source = { kind: 'other', bytes };
    } finally {
      endStoppable(signal);
    }
  }
  if (page.file !== file) {  // another file was chosen meanwhile
    if (source.decoded) closePicture(source.decoded);
    return;
  }
  page.source = source;
  if (source.kind === 'picture') {
    page.name = base + '-1bit.bmp';
    const decoded = source.decoded;
    page.bitmapSize = decoded.kind === 'raster' ? { width: decoded.width, height: decoded.height } : null;
  } else {
    page.name = file.name;
    page.bitmap = bytes;
    const verdict = source.verdict;
    if (verdict && verdict.xDpi) $('x-res').value = verdict.xDpi;
    if (verdict && verdict.yDpi) $('y-res').value = verdict.yDpi;
    if (verdict) page.bitmapSize = { width: verdict.columns, height: verdict.rows };
  }
  page.reading = null;
  enablePictureControls();
  describeFile();
  if (page.source.kind === 'bmp' || page.source.kind === 'other') showBitmap(bytes, page.bitmapSize);
  else showBitmap(null, null, 'Drawing the picture as a 1-bit BMP…');
  showOffers();
  $('convert').disabled = false;
  convert('');
}

// Whether the drawing keeps its size whatever the resolution: an SVG is
// drawn at its size (its own, or the one asked for), a raster picture when
// it is scaled to the size asked for.
function keepsItsSize() {
  const decoded = page.source && page.source.decoded;
  if (!decoded) return false;
  return decoded.kind === 'svg' || (!!askedSize() && $('rescale').checked);
}

// The picture as the 1-bit BMP, at the size and resolution of the fields.
async function makeBitmap(signal) {
  const { decoded } = page.source;
  const dpi = { x: fieldDpi('x-res'), y: fieldDpi('y-res') };
  const { bmp, width, height } = await bmpFromPicture(decoded, {
    threshold: Number($('threshold').value), light: $('light').checked, dpi, pixels: targetPixels(dpi),
    halftone: $('halftone').checked, minimumMm: halftoneMinimum(), signal,
  });
  page.bitmap = bmp;
  page.bitmapSize = { width, height };
  describeFile();
  showBitmap(bmp, page.bitmapSize);
}

async function convert(input) {
  if (!page.source || page.reading) return;
  if (page.busy) { page.again = true; return; }
  clearTimeout(page.timer);
  page.timer = null;
  page.busy = true;
  page.resultShown = false;
  const change = page.changes;
  const source = page.source;
  enableMaskChoice();
  $('question').hidden = true;
  withdrawDownloads();
  const progress = $('progress');
  progress.hidden = false;
  progress.removeAttribute('value');
  setStatus('Converting…');
  const started = performance.now();
  try {
    if (page.source.kind === 'picture') {
      setStatus('Drawing the picture as a 1-bit BMP…');
      const signal = startStoppable();
      try {
        await makeBitmap(signal);
      } catch (error) {
        if (page.source !== source) return;
        if (error.name === 'AbortError' && page.changes !== change) return;  // stopped by a change: drawn again
        clearResult();
        page.bitmap = null;
        showBitmap(null, null, 'No bitmap: the picture was not drawn.');
        setStatus(drawingFailure(error) || 'The picture cannot be drawn as a 1-bit BMP: ' + error.message + '.', 'failure');
        return;
      } finally {
        endStoppable(signal);
      }
      if (page.source !== source) return;
    }
    const run = await runDetailed(currentArgs(), page.bitmap, input, {
      wantDrawing: true,
      fab: $('fab').value,
      board: $('board').value.trim(),
      sizeKept: keepsItsSize(),
      onProgress: (message) => {
        if (message.total > 0) {
          page.progressMessages++;
          progress.max = message.total;
          progress.value = message.done;
          setStatus('Converting… ' + Math.round((100 * message.done) / message.total) + ' % of the bitmap read, ' +
                    formatBytes(message.written) + ' written');
        }
      },
    });
    // A result for a file no longer chosen is not shown. The picture and
    // the download follow the result; a download is offered only while
    // nothing has changed since the run began.
    const { result } = run;
    const converted = isConverted(result);
    // A change since the click leaves what is shown out of date at once.
    const keepMarked = () => { if (page.changes !== change) markOutOfDate(); };
    if (page.source === source) {
      showResult(result, input, performance.now() - started);
      page.resultShown = true;
      keepMarked();
    }
    const tracks = await run.tracks;
    if (page.source === source && result === page.result) { showTracks(tracks, result); keepMarked(); }
    const { blob } = await run.download;
    if (page.source === source && result === page.result && converted && page.changes === change && blob) {
      setDownload(blob);
      offerFootprint(change);
    }
  } catch (error) {
    if (page.source !== source) return;
    clearResult();
    setStatus('The browser stopped the conversion: ' + error.message +
              '. It may not be able to hold this much; the command-line program can convert it.', 'failure');
  } finally {
    progress.hidden = true;
    page.busy = false;
    page.shown = Math.max(page.shown, change);
    page.runs++;
    const again = page.again;
    page.again = false;
    if (page.shown !== page.changes) {
      markOutOfDate();
      if (again && page.timer === null) convert('');
    }
  }
}

function showCommandLine() {
  const line = $('command-line');
  line.textContent = 'quillet ' + currentArgs().map(shellWord).join(' ');
  line.hidden = false;
  showFootprintCommand();
}

const isConverted = (result) => result.status === 0 && result.pcbLength !== null && !result.outputTooLarge;

// The program's result: status, notes, console and command line. The
// picture (showTracks) and the download follow; until the picture is in,
// the last one stays in sight (marked out of date where anything changed).
function showResult(result, input, milliseconds) {
  page.result = result;
  page.results++;
  // The command line is shown again only for a file made.
  $('command-line').hidden = true;
  $('console').textContent = showText(result.stdout);
  $('facts').textContent = '';
  const converted = isConverted(result);
  const notes = result.status === null ? [] : gatherNotes(result, converted && result.noTracks ? 0 : null, converted,
                                                               $('skew').value.trim());
  const picture = converted && !result.noTracks;
  if (picture) {
    $('facts').textContent = 'Reading the tracks back for the picture…';
  } else {
    $('pictures').classList.remove('stale');
    preview.clear();
  }
  showNotes(notes);
  showVerdict(isConverted(result) ? result.verdict : null);
  if (result.status === null) {
    setStatus('The program stopped: ' + result.crash, 'failure');
    return;
  }
  if (input === '' && result.askedDefault) {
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
  if (!converted) {
    let text = 'Not converted (exit status ' + result.status + '): ' + (lastLine(result.stdout) || 'no message');
    if (page.source && page.source.kind === 'other') text += ' The browser cannot open it as a picture either.';
    setStatus(text, 'failure');
    return;
  }
  if (page.source.kind === 'picture') setBmpDownload(page.bitmap);
  showCommandLine();
  const counted = countText(notes);
  const seconds = ' (' + (milliseconds / 1000).toFixed(2) + ' s): ';
  if (counted) setStatus('Converted, with ' + counted + seconds + lastLine(result.stdout), 'warning');
  else setStatus('Converted' + seconds + lastLine(result.stdout), 'success');
}

function showTracks(tracks, result) {
  $('pictures').classList.remove('stale');
  if (!tracks) {
    $('facts').textContent = '';
    preview.clear();
  } else if (tracks.error) {
    $('facts').textContent = 'No picture: the browser cannot hold the tracks (' + tracks.error + ').';
    preview.clear();
  } else {
    $('facts').textContent = describeTracks(tracks, result.pcbLength);
    preview.show(tracks, { picture: page.file, findings: result.findings || [] });
  }
  page.pictures++;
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
// A size instead of a resolution.

// The size asked for, in inches, along the side chosen; null where none is.
function askedSize() {
  const inches = parseSize($('size').value);
  return inches ? { inches, side: $('size-side').value } : null;
}

// The picture's own proportions, width over height.
function pictureAspect() {
  const decoded = page.source && page.source.decoded;
  if (decoded && decoded.kind === 'svg') return decoded.cssWidth / decoded.cssHeight;
  if (decoded) return decoded.width / decoded.height;
  return page.bitmapSize ? page.bitmapSize.width / page.bitmapSize.height : null;
}

// The pixel count that gives the size asked for at these resolutions, as
// the program works it out: for an SVG always, for a raster picture when it
// is to be scaled; null where the picture keeps its own pixels.
function targetPixels(dpi) {
  const size = askedSize();
  const decoded = page.source && page.source.decoded;
  if (!size || !decoded || (decoded.kind === 'raster' && !$('rescale').checked)) return null;
  const svg = decoded.kind === 'svg';
  return programAnswers.pixelsForSize(svg ? decoded.cssWidth : decoded.width, svg ? decoded.cssHeight : decoded.height,
                                      size.inches, size.side === 'width', dpi);
}

function useResolution(dpi) {
  $('x-res').value = dpi;
  $('y-res').value = dpi;
  changed();
}

function offerButton(text, dpi, label) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = text;
  button.setAttribute('aria-label', label || text);
  button.addEventListener('click', () => useResolution(dpi));
  return button;
}

// The resolutions for the size asked for, as the program works them out:
// the exact one for the picture's own pixels, and the nearest with
// whole-mil rows, each with the size it gives; only those the program reads
// and whose drawing fits the file.
function showOffers() {
  const offers = $('offers');
  offers.replaceChildren();
  const text = (...parts) => { const span = document.createElement('span'); span.textContent = parts.join(''); return span; };
  const typed = $('size').value.trim();
  const size = askedSize();
  if (typed !== '' && !size) {
    offers.append(text('“', typed, '” is not a size: give it in mm, cm or in, e.g. 30 mm.'));
    return;
  }
  const aspect = pictureAspect();
  if (!size || !page.source || !aspect || !answeringEngine) return;
  const decoded = page.source.decoded;
  const scaled = decoded && (decoded.kind === 'svg' || $('rescale').checked);
  const widthInches = size.side === 'width' ? size.inches : size.inches * aspect;
  const heightInches = size.side === 'width' ? size.inches / aspect : size.inches;
  const side = (size.side === 'width' ? ' wide' : ' high');
  const none = () => offers.append(text('No resolution with whole-mil rows draws it within the file’s coordinates.'));
  if (scaled) {
    // The picture is drawn to the size: every resolution gives it. For a
    // raster picture those nearest its own pixel count are offered, so that
    // it is scaled least.
    const own = decoded.kind === 'svg' ? fieldDpi('x-res')
      : (size.side === 'width' ? decoded.width : decoded.height) / size.inches;
    const { wholeMil } = programAnswers.resolutionOffers(own, widthInches, heightInches, 0, 0);
    offers.append(text('Drawn ', mmText(size.inches), side, '; resolutions with whole-mil rows:'));
    if (!wholeMil.length) none();
    for (const choice of wholeMil) {
      offers.append(offerButton(choice.text + ' dpi: ' + choice.columns + ' × ' + choice.rows + ' px', choice.text,
                                'Use ' + choice.text + ' dpi, ' + choice.columns + ' by ' + choice.rows + ' pixels'));
    }
    return;
  }
  const width = decoded ? decoded.width : page.bitmapSize.width;
  const height = decoded ? decoded.height : page.bitmapSize.height;
  const along = size.side === 'width' ? width : height;
  const { exact, wholeMil } = programAnswers.resolutionOffers(along / size.inches, widthInches, heightInches, width, height);
  const sizeText = (mils) => mmText((width * mils) / 1000) + ' × ' + mmText((height * mils) / 1000);
  if (exact.fits) {
    offers.append(text(exact.text, ' dpi gives it exactly'));
    offers.append(offerButton('use ' + exact.text + ' dpi', exact.text));
  } else {
    offers.append(text(exact.text, ' dpi would give it, but the drawing would be too large for the file.'));
  }
  offers.append(text('With whole-mil rows:'));
  if (!wholeMil.length) none();
  for (const choice of wholeMil) {
    offers.append(offerButton(choice.text + ' dpi: ' + sizeText(choice.mils), choice.text,
                              'Use ' + choice.text + ' dpi, ' + sizeText(choice.mils)));
  }
  // Those change the size; a picture drawn to the size keeps it at each.
  if (decoded) offers.append(text('To keep the size with whole-mil rows, tick “scale the picture to the size”.'));
}

// ---------------------------------------------------------------------------

function wire() {
  const fileField = $('file');
  fileField.addEventListener('change', () => { if (fileField.files[0]) takeFile(fileField.files[0]); });
  // The field changes only when another file is chosen: emptied as the
  // dialog opens, the same file chosen again is read again. When the dialog
  // is cancelled, the field names the file being converted again.
  let held = null;
  fileField.addEventListener('click', () => {
    held = new DataTransfer();
    if (page.file) held.items.add(page.file);
    fileField.value = '';
  });
  fileField.addEventListener('cancel', () => { if (held) fileField.files = held.files; });
  const drop = document.body;
  drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('dropping'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('dropping'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('dropping');
    const file = event.dataTransfer.files[0];
    if (!file) return;
    // The file field names the dropped file as well.
    const named = new DataTransfer();
    named.items.add(file);
    fileField.files = named.files;
    takeFile(file);
  });
  $('settings').addEventListener('submit', (event) => { event.preventDefault(); convert(''); });
  $('answer-yes').addEventListener('click', () => convert('Y'));
  $('answer-no').addEventListener('click', () => convert('N'));
  $('stop').addEventListener('click', () => { if (page.stopper) page.stopper.abort(); });
  for (const id of ['x-res', 'y-res', 'skew', 'size', 'threshold', 'minimum', 'board']) $(id).addEventListener('input', changed);
  $('halftone').addEventListener('change', enablePictureControls);
  // Emptied, the field follows the board maker again.
  $('minimum').addEventListener('input', () => { page.minimumTyped = $('minimum').value.trim() !== ''; });
  for (const id of ['fab', 'layer']) $(id).addEventListener('change', showMakersMinimum);
  for (const id of ['upside-down', 'left-right', 'draw-ones', 'layer', 'light', 'rescale', 'size-side', 'halftone', 'fab']) {
    $(id).addEventListener('change', changed);
  }
  $('threshold').addEventListener('input', () => { $('threshold-value').textContent = $('threshold').value; });
  $('layer').addEventListener('change', enableMaskChoice);
  $('open-mask').addEventListener('change', changed);
  enableMaskChoice();
  enablePictureControls();
  fillBoardMakers();
  wireBitmapView();
  wirePreview();
  preview.clear();
}

wire();
