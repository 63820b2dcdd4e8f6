'use strict';
// A size in mm, cm or inches instead of a resolution: the page asks the
// program how it reads the size and which resolutions give it
// (engine_answers.js).

const MM_PER_INCH = 25.4;

// "30 mm", "30mm", "3 cm", "1.2 in", "1.2in", '1.2"', or a bare number in
// mm, as inches, read by the program as quillet-picture reads a size; null
// where it is not a positive size, or before the page can ask.
function parseSize(text) {
  if (!answeringEngine) return null;
  return programAnswers.sizeInches(text || '') || null;
}

function mmText(inches) {
  return (inches * MM_PER_INCH).toFixed(2) + ' mm';
}
