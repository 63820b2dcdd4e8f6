'use strict';
// A size in mm, cm or inches instead of a resolution: the page asks the
// program which resolutions give it (engine_answers.js).

const MM_PER_INCH = 25.4;

// "30 mm", "30mm", "3 cm", "1.2 in", "1.2in", '1.2"', or a bare number in
// mm, as inches; null where it is not a positive size.
function parseSize(text) {
  const found = /^\s*(\d+(?:[.,]\d*)?|[.,]\d+)\s*(mm|millimet(?:er|re)s?|cm|centimet(?:er|re)s?|in|inch|inches|")?\s*$/i
    .exec(text || '');
  if (!found) return null;
  const value = parseFloat(found[1].replace(',', '.'));
  if (!(value > 0)) return null;
  const unit = (found[2] || 'mm').toLowerCase();
  if (unit.startsWith('c')) return (10 * value) / MM_PER_INCH;
  return unit.startsWith('m') ? value / MM_PER_INCH : value;
}

function mmText(inches) {
  return (inches * MM_PER_INCH).toFixed(2) + ' mm';
}
