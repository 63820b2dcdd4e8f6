#include "run_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "convert_settings.h"

namespace {

constexpr int32_t ENTRY_MAX = 32767;

// Eight bytes of the row from byteIndex on, the first byte most significant;
// bytes at or past byteCount read as 0, so nothing beyond the row is touched.
uint64_t loadBigEndian(const uint8_t* row, uint32_t byteIndex, uint32_t byteCount)
{
    uint64_t word = 0;
    if (byteIndex + 8 <= byteCount) {
        uint8_t bytes[8];
        std::memcpy(bytes, row + byteIndex, 8);
        for (uint8_t byte : bytes) word = word << 8 | byte;
        return word;
    }
    for (uint32_t k = 0; k < 8; ++k) {
        uint8_t byte = byteIndex + k < byteCount ? row[byteIndex + k] : 0;
        word = word << 8 | byte;
    }
    return word;
}

bool pixelAt(const uint8_t* row, uint32_t i) { return (row[i >> 3] >> (7 - (i & 7))) & 1; }

// The first pixel index after `from` whose value is not `value`, or width.
// Scans 64 pixels per step instead of one.
uint32_t runEnd(const uint8_t* row, uint32_t from, uint32_t width, bool value)
{
    uint32_t byteCount = (width + 7) / 8;
    uint32_t i = from;
    while (i < width) {
        uint32_t bit = i & 7;
        uint64_t word = loadBigEndian(row, i >> 3, byteCount);
        if (value) word = ~word;  // a set bit now marks a pixel that differs
        word <<= bit;
        if (word != 0) return std::min(i + static_cast<uint32_t>(std::countl_zero(word)), width);
        i += 64 - bit;
    }
    return width;
}

int32_t truncMils(double mils) { return static_cast<int32_t>(mils); }

struct RowState {
    int16_t* list;
    int32_t count = 0;
    int32_t placedMils = 0;
};

void storeRun(RowState& row, int32_t run, bool positiveSide)
{
    if (positiveSide) {
        for (; run > ENTRY_MAX; run -= ENTRY_MAX) row.list[row.count++] = ENTRY_MAX;
    } else {
        for (; run < -ENTRY_MAX; run += ENTRY_MAX) row.list[row.count++] = -ENTRY_MAX;
    }
    row.list[row.count++] = static_cast<int16_t>(run);
}

// Scales a run that ends before pixel `end`, moves its far boundary to the
// truncated exact position of that pixel, and stores it. The final run of a
// row takes its side from its scaled length, every other one from its pixels.
void closeRun(RowState& row, int32_t run, uint32_t end, double scale, bool isFinal)
{
    int32_t scaled = truncMils(run * scale);
    bool positiveSide = isFinal ? scaled > 0 : run > 0;
    row.placedMils += scaled < 0 ? -scaled : scaled;
    int32_t target = truncMils(end * scale);
    int32_t correction = target - row.placedMils;
    if (correction != 0) {
        scaled += positiveSide ? correction : -correction;
        row.placedMils = target;
    }
    storeRun(row, scaled, positiveSide);
}

}  // namespace

int32_t encodeRow(const uint8_t* rowBuffer, uint16_t width, float xMilsPerPixel, uint8_t style,
                  int16_t* runList)
{
    const double scale = xMilsPerPixel;  // products of this with pixel counts are exact
    RowState row{runList};
    uint32_t start = 0;
    bool value = pixelAt(rowBuffer, 0);
    for (;;) {
        uint32_t end = runEnd(rowBuffer, start + 1, width, value);
        int32_t pixels = static_cast<int32_t>(end - start);
        bool isFinal = end >= width;
        closeRun(row, value ? pixels : -pixels, end, scale, isFinal);
        if (isFinal) break;
        start = end;
        value = !value;
    }
    if (style & STYLE_TRACK_ZERO) {
        for (int32_t k = 0; k < row.count; ++k) runList[k] = static_cast<int16_t>(-runList[k]);
    }
    if (style & STYLE_REVERSE_ROW) std::reverse(runList, runList + row.count);
    return row.count;
}
