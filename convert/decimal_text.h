// Numbers as decimal text, written straight into a buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes value in plain decimal (minus sign when negative, nothing else) at
// out and returns the end of what was written; at most 20 characters.
char* appendDecimal(char* out, int64_t value);

// Formats value like printf's "%*.2f" with the given width, except that a
// value exactly halfway between two hundredths is rounded away from zero
// (0.125 gives "0.13"; printf would round to even). Returns the length,
// or -1 when `size` is too small.
int formatTwoDecimals(char* out, size_t size, double value, int width);
