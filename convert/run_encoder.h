// One stored pixel row as a list of run lengths in mils.
//
// Entry k of the list is one run of equal pixels, scaled from pixels to mils:
// positive for a track, zero or negative for a gap. Each boundary between
// runs lies at trunc(i x xMilsPerPixel) for its pixel index i, so truncation
// errors never add up along a row; the magnitudes of a row's entries sum to
// trunc(W x xMilsPerPixel). Runs longer than 32767 mils are split into pieces
// of 32767 and a rest; no entry is ever -32768.
#pragma once

#include <cstdint>

#include "convert_settings.h"

// Entries a RunList holds: one per pixel of the widest admitted row, plus the
// pieces of split runs. A row is at most WIDEST_ROW mils wide, so at most one
// run needs splitting, into at most three entries.
constexpr int32_t RUN_LIST_ENTRIES = WIDEST_ROW + 2;

// Encodes pixels 0..width-1 of rowBuffer (most significant bit first; a set
// bit is a 1 pixel) into runList, then negates the list for STYLE_TRACK_ZERO
// and reverses it for STYLE_REVERSE_ROW. Only the ceil(width / 8) bytes that
// hold the pixels are read.
// Needs width >= 1, 0 <= width x xMilsPerPixel <= 65535 and room for
// RUN_LIST_ENTRIES entries. Returns runCount, the entries written (at least
// 1); it is 32-bit because a row may hold more than 32767 runs.
int32_t encodeRow(const uint8_t* rowBuffer, uint16_t width, float xMilsPerPixel, uint8_t style,
                  int16_t* runList);
