'use strict';
// A size in mm or inches instead of a resolution. At 1000/k dpi every row
// of pixels is k whole mils high, so filled areas have no slits between
// rows; those are the resolutions offered, each with the size it gives.

const MM_PER_INCH = 25.4;

// "30 mm", "30mm", "1.2 in", "1.2in", '1.2"', or a bare number in mm, as
// inches; null where it is not a positive size.
function parseSize(text) {
  const found = /^\s*(\d+(?:[.,]\d*)?|[.,]\d+)\s*(mm|millimet(?:er|re)s?|in|inch|inches|")?\s*$/i.exec(text || '');
  if (!found) return null;
  const value = parseFloat(found[1].replace(',', '.'));
  if (!(value > 0)) return null;
  const unit = (found[2] || 'mm').toLowerCase();
  return unit.startsWith('m') ? value / MM_PER_INCH : value;
}

// The whole-mil resolutions nearest to `dpi`, two each side where there
// are: 1000/k dpi for the k whose quotient is a finite decimal (k = 2^a·5^b:
// 500, 250, 200, 125, 100, 62.5, …), the only ones the program reads
// exactly; none above 1000 dpi, where a row is less than a mil.
const WHOLE_MIL_STEPS = (() => {
  const steps = [];
  for (let two = 1; two <= 1e6; two *= 2) for (let five = two; five <= 1e6; five *= 5) steps.push(five);
  return steps.sort((a, b) => a - b);
})();

function slitFreeResolutions(dpi) {
  if (!(dpi > 0) || !Number.isFinite(dpi)) return [];
  const k = 1000 / dpi;
  let above = WHOLE_MIL_STEPS.findIndex((step) => step >= k);  // the first at or past k
  if (above < 0) above = WHOLE_MIL_STEPS.length;
  const picked = WHOLE_MIL_STEPS.slice(Math.max(0, above - 2), above + 2);
  return picked.map((mils) => ({ mils, dpi: 1000 / mils }));
}

// A worked-out resolution as the fields take it: whole where it is (within
// the rounding of the division that found it), else with two decimals.
function resolutionText(dpi) {
  const whole = Math.round(dpi);
  return Math.abs(dpi - whole) < 1e-9 * Math.max(1, dpi) ? String(whole) : dpi.toFixed(2);
}

function mmText(inches) {
  return (inches * MM_PER_INCH).toFixed(2) + ' mm';
}
