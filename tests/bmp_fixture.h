// Small bitmaps for the tests, built from readable pixel rows, and a way to
// run a whole conversion in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "conversion_findings.h"
#include "convert_settings.h"
#include "support/little_endian.h"  // putU16 and putU32, for tests that spoil a field

// How a picture is stored. The picture itself is always given top row
// first, one string per row, '#' for a pixel whose bit is 1 and any other
// character for a 0 bit.
struct BmpLayout {
    bool topDown = false;       // negative biHeight, top row stored first
    uint32_t infoSize = 40;     // 40, 108 or 124 (or anything, for bad files)
    uint32_t extraGap = 0;      // bytes between the palette and the pixels
    bool dropLastPadding = false;  // file ends right after the last row's pixels
    uint32_t trailingBytes = 0;    // garbage after the pixel data
    uint8_t palette[2][4] = {{0, 0, 0, 0}, {255, 255, 255, 0}};  // entry 0 black
};

// A lopsided 6 x 5 "F": any mirroring or row-order slip changes the file.
extern const std::vector<std::string> LETTER_F;

std::vector<uint8_t> makeBmp(const std::vector<std::string>& rows, const BmpLayout& layout = {});

// `bitmap` with its header field of `bytes` (2 or 4) at `offset` set to
// `value`, for tests that spoil one field.
std::vector<uint8_t> spoiled(std::vector<uint8_t> bitmap, size_t offset, uint32_t value, int bytes);

// Settings for a whole-number resolution in dots per inch on both axes.
ConvertSettings settingsFor(int32_t xDpi, int32_t yDpi, int16_t attribute = 4);

// Settings for a resolution given as scaled value and power of ten.
ConvertSettings scaledSettings(int32_t xDpiScaled, int32_t xDecimalScale, int32_t yDpiScaled,
                               int32_t yDecimalScale, uint8_t style);

struct ConversionRun {
    ConvertResult result = 0;
    std::string pcb;      // the PCB file's bytes
    std::string console;  // what the conversion printed on standard output
};

// Converts `bitmap` with `settings`, `layer` and `ratio`; `keys` are the
// bytes standard input offers to the conversion's question. The PCB file is
// a temporary file, or `pcbTarget` when given (then `pcb` stays empty).
// With `findings`, the conversion reports them there.
ConversionRun runConversion(const std::vector<uint8_t>& bitmap, ConvertSettings settings,
                            int16_t layer = 1, double ratio = 0.0, const std::string& keys = "",
                            FILE* pcbTarget = nullptr, ConversionFindings* findings = nullptr);

// One FT record as text, for expected files.
std::string ft(long x1, long y1, long x2, long y2, long width, long layer = 1);

// A whole PCB file around the given records.
std::string pcbFile(const std::string& records);
