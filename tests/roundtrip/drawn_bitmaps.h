// Pictures for the round trip, drawn as pixel rows (top row first, '#' for
// a 1 bit) and turned into BMP files by makeBmp.
#pragma once

#include <string>
#include <vector>

using PixelRows = std::vector<std::string>;

// The letters "QL" in a 5 x 7 block font, each font dot `dot` pixels square,
// with a margin of `dot` pixels.
PixelRows lettering(int dot);
// A ring centred in a square of `size` pixels.
PixelRows ring(int size, double outerRadius, double innerRadius);
PixelRows checkerboard(int columns, int rows, int cell);
// One-pixel lines every `pitch` pixels, both ways.
PixelRows grid(int columns, int rows, int pitch);
// A line from the bottom left to the top right, `thickness` pixels wide.
PixelRows diagonal(int size, int thickness);
// Pseudo-random pixels, about half of them set, in squares of `grain` pixels.
PixelRows noise(int columns, int rows, int grain, unsigned seed);
// Every pixel of `rows` as a `factor` x `factor` square.
PixelRows enlarged(const PixelRows& rows, int factor);
