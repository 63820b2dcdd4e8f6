// The run encoder as its steps read, pixel by pixel: the plain reference
// that the word-at-a-time encoder is checked against.
#pragma once

#include <cstdint>
#include <vector>

// Each run closed with its length scaled by xMilsPerPixel and truncated,
// then corrected so that it ends at the truncated exact position of its
// last pixel; runs beyond 32767 mils split into pieces of 32767 and a rest;
// the list negated for STYLE_TRACK_ZERO and reversed for STYLE_REVERSE_ROW.
// `row` holds pixels 0..width-1, most significant bit first.
std::vector<int16_t> encodeRowPixelByPixel(const std::vector<uint8_t>& row, uint32_t width,
                                           float xMilsPerPixel, uint8_t style);
