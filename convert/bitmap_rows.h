// The stored pixel rows of a bitmap whose headers have been read and
// checked, taken in the order the drawing uses them: row 0 is the one drawn
// first, at the bottom of the drawing, and the rows go up from there.
#pragma once

#include <cstdint>
#include <cstdio>

#include "bmp_header.h"
#include "convert_settings.h"

// The row block every reader of the rows uses: rows are read a block at a
// time in either direction, so that a mirrored drawing does not cost a seek
// per row.
constexpr size_t ROW_BLOCK_BYTES = size_t{1} << 20;

struct BitmapRows {
    FILE* file = nullptr;
    uint64_t pixelOffset = 0;  // bfOffBits
    uint32_t rowStride = 0;
    uint32_t pixelBytes = 0;  // bytes that hold a row's pixels; the last row may lack its padding
    uint32_t rowCount = 0;
    uint32_t width = 0;  // pixels per row
    bool backward = false;  // rows wanted from the last stored one down
    uint8_t* block = nullptr;  // ROW_BLOCK_BYTES, owned by the caller
    uint32_t blockRows = 0;   // capacity in rows
    uint32_t blockFirst = 0;  // stored index of the block's first row
    uint32_t blockCount = 0;  // rows now held
};

// Whether a row of `columns` pixels, at `xMilsPerPixel` (xMilsPerPixelOf),
// stays within the file's X fields: at most WIDEST_ROW pixels and mils.
bool rowFitsTheXFields(int32_t columns, float xMilsPerPixel);

// Checks the size of a bitmap whose headers validateBmpHeaders accepted:
// CONV_TOO_WIDE when a row has more pixels than WIDEST_ROW or is wider than
// WIDEST_ROW mils at the settings' scale, CONV_BAD_BMP when it has no
// pixels across or the file does not hold every row; CONV_OK otherwise.
ConvertResult checkBitmapSize(FILE* bitmapFile, const BmpHeaders& headers,
                              const ConvertSettings& settings);

// The rows of a bitmap that checkBitmapSize accepted, read through `block`
// (ROW_BLOCK_BYTES bytes); STYLE_FLIP_ROWS of `style` makes the last drawn
// row the first.
BitmapRows startBitmapRows(FILE* bitmapFile, const BmpHeaders& headers, uint8_t style,
                           uint8_t* block);

// The pixels of drawn row rowIndex (0 .. rowCount-1), most significant bit
// first, a set bit for a 1 pixel; nullptr when the file could not be read.
const uint8_t* drawnRow(BitmapRows& rows, uint32_t rowIndex);
