'use strict';
// What the program said beyond its result, gathered for the top of the
// page: its notes, as the records the engine hands over (each with the
// control it concerns and what it advises), its warnings (the lines of
// standard output that ring the bell), and the page's own word on a file
// without tracks. Where a note advises something, the page offers it at
// its own control; the program's text itself is shown unchanged.

const ATTRIBUTE_BOXES = [
  { bit: 1, id: 'upside-down', name: 'upside down' },
  { bit: 2, id: 'left-right', name: 'left–right mirror' },
  { bit: 4, id: 'draw-ones', name: 'draw the 1 pixels' },
];

const quoted = (name) => '“' + name + '”';

// An attribute in the page's words: which check boxes are ticked for it.
function attributeHint(attribute) {
  const ticked = ATTRIBUTE_BOXES.filter((box) => attribute & box.bit).map((box) => quoted(box.name));
  const clear = ATTRIBUTE_BOXES.filter((box) => !(attribute & box.bit)).map((box) => quoted(box.name));
  if (!ticked.length) return 'On this page, attribute ' + attribute + ' is all three Attribute check boxes clear.';
  return 'On this page, attribute ' + attribute + ' is the check box' + (ticked.length > 1 ? 'es ' : ' ') +
         ticked.join(' and ') + ' ticked' + (clear.length ? ', ' + clear.join(' and ') + ' clear' : '') + '.';
}

// The page's control for each control a note names.
const CONTROL_NAMES = {
  'bitmap-file': 'the file chosen', picture: 'the picture', size: 'the Size field',
  resolution: 'the X and Y resolution fields', 'x-resolution': 'the X resolution field',
  'y-resolution': 'the Y resolution field', attribute: 'the Attribute check boxes', layer: 'the Layer list',
  'skew-ratio': 'the Skew ratio field',
};

// The hint for a note's record, and the advice it offers as buttons:
// [{ label, fields: { id: value } }].
function adviceFor(note) {
  const hints = [];
  const offers = [];
  if (note.attribute >= 0) {
    hints.push(attributeHint(note.attribute & 7));
    const fields = {};
    for (const box of ATTRIBUTE_BOXES) fields[box.id] = !!(note.attribute & box.bit);
    offers.push({ label: 'Use attribute ' + note.attribute, fields });
  }
  if (note.layer > 0) {
    hints.push('On this page, layer ' + note.layer + ' is chosen in the Layer list.');
    offers.push({ label: 'Use layer ' + note.layer, fields: { layer: String(note.layer) } });
  }
  const control = CONTROL_NAMES[note.control];
  if (control && note.attribute < 0 && note.layer <= 0) hints.push('On this page: ' + control + '.');
  const axes = note.control === 'x-resolution' ? ['x-res'] : note.control === 'y-resolution' ? ['y-res'] : ['x-res', 'y-res'];
  for (const dpi of note.resolutions || []) {
    const fields = {};
    for (const id of axes) fields[id] = dpi;
    offers.push({ label: 'Use ' + dpi + ' dpi', fields });
  }
  // A drawing that keeps its size: the advice is to make it larger (or
  // smaller), at the Size field where a size is typed.
  if (note.sizeFactor > 0) {
    const size = parseSize(document.getElementById('size').value);
    if (size) {
      const mm = ((size * note.sizeFactor) * MM_PER_INCH).toFixed(2) + ' mm';
      offers.push({ label: 'Make it ' + note.sizeFactor + ' times as large: ' + mm, fields: { size: mm } });
    }
  }
  return { hint: hints.join(' '), offers };
}

// The bell-ringing lines of standard output, without the bell; the
// closing message of a failure is the status itself and left out.
function programWarnings(stdout, failed) {
  const lines = stdout.split('\n').filter((line) => line.includes('\x07'))
    .map((line) => line.replace(/\x07/g, '').trim()).filter((line) => line !== '');
  if (failed && lines.length) lines.pop();
  return lines;
}

// Everything for the list beside the status: { kind, text, hint, offers }.
// `trackCount` is null where the tracks were not read; `skew` is the skew
// ratio as typed.
function gatherNotes(result, trackCount, converted, skew) {
  const items = [];
  for (const text of programWarnings(result.stdout, !converted)) {
    if (result.skewIgnored && /skew/i.test(text)) {
      // The program's own words are in the console; here the page's.
      items.push({ kind: 'warning', text: 'The skew ratio ' + skew + ' is outside −1 to 1 and was ignored: ' +
                   'the tracks are not slanted.', hint: 'On this page: the Skew ratio field.', offers: [] });
      continue;
    }
    items.push({ kind: 'warning', text, hint: '', offers: [] });
  }
  for (const note of result.notes || []) items.push(Object.assign({ kind: 'note', text: note.text }, adviceFor(note)));
  if (converted && trackCount === 0) {
    items.push({ kind: 'note', text: 'The PCB file has no tracks: no pixel of the bitmap is drawn.',
                 hint: 'For a picture, move the Threshold or change ' + quoted('draw the light parts') +
                       '; for a 1-bit BMP, change ' + quoted('draw the 1 pixels') + '.', offers: [] });
  }
  return items;
}

// "2 notes and 1 warning"
function countText(items) {
  const count = (kind, word) => {
    const n = items.filter((item) => item.kind === kind).length;
    return n ? n + ' ' + word + (n > 1 ? 's' : '') : null;
  };
  return [count('note', 'note'), count('warning', 'warning')].filter(Boolean).join(' and ');
}
