// Free-track records of the Protel Autotrax ASCII PCB format.
//
// One track is exactly the text of
//
//   "FT\r\n%1d %1ld %1d %1ld %1d %1d 0\r\n"
//
// with, in this order: start X, start Y, end X, end Y, track width, layer,
// then the digit 0. All values are mils except the layer, in plain decimal
// (a minus sign when negative, no plus sign, no leading zeros, no padding),
// and every line ends with CR LF whatever the platform. Each end's Y is the
// pass's rowY plus trunc(X x skewRatio), which the caller keeps within 32
// bits (the conversion refuses a drawing whose Y would pass them).
//
// X fields and penX are 32-bit, so rows up to 65535 mils are drawn where
// they are; the width is 32-bit because the row plan's widths are.
#pragma once

#include <cstdint>

#include "convert_settings.h"
#include "pcb_output.h"

// The longest record: two X and two Y fields and the width at -2147483648,
// the layer at -32768.
constexpr int TRACK_RECORD_MAX = 4 + 5 * 11 + 6 + 1 + 1 + 2 + 5;

// Draws one RunList entry. A positive runLength is a track from penX to
// penX + runLength at rowY, written as one FT record on layerNumber, with
// both ends moved by the skew; a zero or negative one is a gap and writes
// nothing. Either way penX moves on by |runLength|.
// The library's per-record interface, and the reference writePass is checked against.
void writeTrack(int32_t rowY, int32_t& penX, int16_t runLength, int32_t width, PcbOutput& pcb);

// The skew offsets trunc(X x ratio) of every X from 0 to WIDEST_ROW, the X
// positions that the widest row reaches, worked out once per conversion so
// that a pass looks them up instead of multiplying.
constexpr int32_t SKEW_TABLE_SIZE = WIDEST_ROW + 1;
struct SkewTable {
    int32_t offsetAt[SKEW_TABLE_SIZE];
};
void fillSkewTable(SkewTable& table, double ratio);

// Draws one pass: writes exactly the bytes that setting penX to 0 and calling
// writeTrack for runList[0..runCount-1] in turn would write, with the text
// that all records of the pass share made once. `skew` is the table for
// skewRatio; it is only read, and must then be there, when skewRatio is not 0.
void writePass(int32_t rowY, const int16_t* runList, int32_t runCount, int32_t width,
               const SkewTable* skew, PcbOutput& pcb);

// One track as numbers: the fields of its FT record, in mils.
struct TrackEnds {
    int32_t startX;
    int32_t startY;
    int32_t endX;
    int32_t endY;
    int32_t width;
};

// The tracks of one pass as numbers instead of text: exactly the fields of
// the records that writePass writes for the same arguments, in the same
// order, so that a front end can show the drawing without reading the file
// back. `out` has room for runCount tracks. Returns how many it holds.
int32_t passTracks(int32_t rowY, const int16_t* runList, int32_t runCount, int32_t width,
                   TrackEnds* out);

// Formats one FT record into `out` (TRACK_RECORD_MAX bytes of room) and
// returns the number of characters, with no terminating zero.
int formatTrackRecord(char* out, int32_t startX, int32_t startY, int32_t endX, int32_t endY,
                      int32_t width, int16_t layer);
