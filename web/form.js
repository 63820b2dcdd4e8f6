'use strict';
// The page glue: the fields, taking a file, the status, the download.

const QUESTION = 'Use default resolution(1000 X 1000) ?(Y/N)';
const $ = (id) => document.getElementById(id);
const page = {
  name: null,      // the bitmap's file name
  file: null,      // the file chosen: the preview keeps its view for it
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
  page.file = file;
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

function setDownload(pcb, blob = null) {
  if (page.downloadUrl) URL.revokeObjectURL(page.downloadUrl);
  page.downloadUrl = null;
  if (page.pcb && page.pcb !== pcb) retireBuffers([page.pcb.buffer]);
  page.pcb = pcb;
  const link = $('download');
  if (pcb) {
    page.downloadUrl = URL.createObjectURL(blob || new Blob([pcb], { type: 'application/octet-stream' }));
    link.href = page.downloadUrl;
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
  setDownload(result.pcb, result.pcbBlob);
  setStatus(lastLine(result.stdout) + ' (' + (milliseconds / 1000).toFixed(2) + ' s)', 'success');
  if (tracks && tracks.error) {
    $('facts').textContent = 'No picture: the browser cannot hold the tracks (' + tracks.error + ').';
  } else if (tracks) {
    $('facts').textContent = describeTracks(tracks, result.pcb.length);
    preview.show(tracks, { picture: page.file, findings: result.findings || [] });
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
  wirePreview();
  preview.clear();
}

wire();
