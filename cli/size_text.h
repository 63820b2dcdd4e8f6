// A size typed as the page takes it: "30mm", "30 mm", "3cm", "1.2in", "1.2 inch",
// '1.2"', or a bare number in millimetres; a comma may stand for the point.
#pragma once

// The size in inches, or a value of 0 or below where the text is not a
// positive size.
double sizeInches(const char* text);
