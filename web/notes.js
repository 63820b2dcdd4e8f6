'use strict';
// What the program said beyond its result, gathered for the top of the
// page: its notes (standard error), its warnings (the lines of standard
// output that ring the bell, such as the ignored skew ratio), and the page's
// own word on a file without tracks. Where a note speaks of the command
// line's terms (an attribute number, a resolution), a hint names the
// control on this page; the program's text itself is shown unchanged.

const ATTRIBUTE_BOXES = [
  { bit: 1, id: 'upside-down', name: 'upside down' },
  { bit: 2, id: 'left-right', name: 'left–right mirror' },
  { bit: 4, id: 'draw-ones', name: 'draw the 1 pixels' },
];

const quoted = (name) => '“' + name + '”';

// "attribute 4" in the page's words: which check boxes are ticked for it.
function attributeHint(attribute) {
  const ticked = ATTRIBUTE_BOXES.filter((box) => attribute & box.bit).map((box) => quoted(box.name));
  const clear = ATTRIBUTE_BOXES.filter((box) => !(attribute & box.bit)).map((box) => quoted(box.name));
  if (!ticked.length) return 'On this page, attribute ' + attribute + ' is all three Attribute check boxes clear.';
  return 'On this page, attribute ' + attribute + ' is the check box' + (ticked.length > 1 ? 'es ' : ' ') +
         ticked.join(' and ') + ' ticked' + (clear.length ? ', ' + clear.join(' and ') + ' clear' : '') + '.';
}

function hintFor(text) {
  const hints = [];
  const attribute = /\battribute (\d+)\b/.exec(text);
  if (attribute) hints.push(attributeHint(Number(attribute[1]) & 7));
  if (/\bresolution of\b|\bdpi gives?\b|\bdpi draws\b|\bdpi across and down\b/.test(text)) {
    hints.push(/slits/.test(text) ? 'On this page, the X and Y resolution fields; a Size offers the resolutions without slits.'
                                  : 'On this page, the X and Y resolution fields.');
  }
  return hints.join(' ');
}

// Lines that start with "Note:" begin a note; the lines after one belong to it.
function splitNotes(stderr) {
  const notes = [];
  for (const line of stderr.replace(/\x07/g, '').split('\n')) {
    if (line.trim() === '') continue;
    if (line.startsWith('Note:') || !notes.length) notes.push(line);
    else notes[notes.length - 1] += '\n' + line;
  }
  return notes;
}

// The bell-ringing lines of standard output, without the bell; the
// closing message of a failure is the status itself and left out.
function programWarnings(stdout, failed) {
  const lines = stdout.split('\n').filter((line) => line.includes('\x07'))
    .map((line) => line.replace(/\x07/g, '').trim()).filter((line) => line !== '');
  if (failed && lines.length) lines.pop();
  return lines;
}

// Everything for the list beside the status: { kind, text, hint }.
// `trackCount` is null where the tracks were not read.
function gatherNotes(result, trackCount, converted) {
  const items = [];
  for (const text of programWarnings(result.stdout, !converted)) items.push({ kind: 'warning', text, hint: hintFor(text) });
  for (const text of splitNotes(result.stderr)) items.push({ kind: 'note', text, hint: hintFor(text) });
  if (converted && trackCount === 0) {
    items.push({ kind: 'note', text: 'The PCB file has no tracks: no pixel of the bitmap is drawn.',
                 hint: 'For a picture, move the Threshold or change ' + quoted('draw the light parts') +
                       '; for a 1-bit BMP, change ' + quoted('draw the 1 pixels') + '.' });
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
