#include "run_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "convert_settings.h"

// The row is walked 64 pixels at a time: a word whose bit j is pixel 64k + j
// is compared with itself shifted by one pixel, which leaves one set bit at
// every pixel where a run ends, and those bits are taken lowest first.
//
// Once the scale and the correction of a run are taken together, the entry
// of a run from pixel i0 up to pixel i1 is exactly T(i1) - T(i0), with
// T(i) = trunc(i x xMilsPerPixel): the correction brings the row's running
// total to T(i1) after every run, whatever the scaled length was. Only the
// final run needs its scaled length, to choose its side.

namespace {

constexpr int32_t ENTRY_MAX = 32767;

// The eight bytes at `bytes` with the first in the low bits.
uint64_t loadWord(const uint8_t* bytes)
{
    uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, 8);
    } else {
        for (int k = 7; k >= 0; --k) word = word << 8 | bytes[k];
    }
    return word;
}

// Pixels 64k..64k+63 from their eight bytes as loaded, pixel 64k + j in bit
// j: each byte holds its first pixel in the most significant bit.
uint64_t pixelWord(uint64_t word)
{
    word = ((word >> 1) & 0x5555555555555555u) | ((word & 0x5555555555555555u) << 1);
    word = ((word >> 2) & 0x3333333333333333u) | ((word & 0x3333333333333333u) << 2);
    word = ((word >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((word & 0x0F0F0F0F0F0F0F0Fu) << 4);
    return word;
}

// The same for the last, partial word of a row: bytes at or past byteCount
// read as 0, so nothing beyond the row is touched.
uint64_t lastPixelWord(const uint8_t* row, uint32_t byteIndex, uint32_t byteCount)
{
    uint8_t bytes[8] = {};
    std::memcpy(bytes, row + byteIndex, byteCount - byteIndex);
    return pixelWord(loadWord(bytes));
}

struct RowState {
    int16_t* next;             // where the next entry goes
    int32_t runStartMils = 0;  // T(first pixel of the open run)
    int32_t sideMask = 0;      // 0 when the open run is stored positive, -1 when negated
};

// Stores a run of `mils` (its exact extent, >= 0) with the sign of the mask.
void storeRun(RowState& row, int32_t mils, int32_t negateMask)
{
    if (mils > ENTRY_MAX) {  // split, pieces first and the rest last
        for (; mils > ENTRY_MAX; mils -= ENTRY_MAX)
            *row.next++ = static_cast<int16_t>((ENTRY_MAX ^ negateMask) - negateMask);
    }
    *row.next++ = static_cast<int16_t>((mils ^ negateMask) - negateMask);
}

// T(i) for a scale of exactly 1, or for any scale: the product of a pixel
// index and the single-precision scale is exact in double precision.
template <bool UnitScale>
int32_t milsAt(uint32_t pixel, double scale)
{
    if constexpr (UnitScale) return static_cast<int32_t>(pixel);
    return static_cast<int32_t>(pixel * scale);
}

// Closes the run that ends before pixel `end` (not the final one); the
// next run has the other value, so the side flips.
template <bool UnitScale>
void closeInnerRun(RowState& row, uint32_t end, double scale)
{
    int32_t endMils = milsAt<UnitScale>(end, scale);
    storeRun(row, endMils - row.runStartMils, row.sideMask);
    row.runStartMils = endMils;
    row.sideMask = ~row.sideMask;
}

template <bool UnitScale>
int32_t encodeScaled(const uint8_t* rowBuffer, uint32_t width, double scale, uint8_t style,
                     int16_t* runList)
{
    const uint32_t byteCount = (width + 7) / 8;
    const int32_t negate = (style & STYLE_TRACK_ZERO) ? -1 : 0;
    const bool firstIsOne = (rowBuffer[0] & 0x80) != 0;
    RowState row{runList};
    row.sideMask = firstIsOne ? negate : ~negate;

    uint32_t runStart = 0;             // first pixel of the open run
    uint64_t previousPixel = firstIsOne;  // so that pixel 0 is no boundary
    for (uint32_t base = 0; base < width; base += 64) {
        uint32_t byteIndex = base / 8;
        uint64_t pixels;
        if (byteIndex + 8 <= byteCount) {
            uint64_t bytes = loadWord(rowBuffer + byteIndex);
            // 64 pixels that go on with the open run hold no boundary.
            if (bytes == 0 - previousPixel) continue;
            pixels = pixelWord(bytes);
        } else {
            pixels = lastPixelWord(rowBuffer, byteIndex, byteCount);
        }
        uint64_t boundaries = pixels ^ (pixels << 1 | previousPixel);
        previousPixel = pixels >> 63;
        if (width - base < 64) boundaries &= (uint64_t{1} << (width - base)) - 1;
        for (; boundaries != 0; boundaries &= boundaries - 1) {
            runStart = base + static_cast<uint32_t>(std::countr_zero(boundaries));
            closeInnerRun<UnitScale>(row, runStart, scale);
        }
    }

    // The final run of 1 pixels is a gap when its own scaled length is 0.
    bool finalIsOne = (row.sideMask == negate);
    if (finalIsOne && milsAt<UnitScale>(width - runStart, scale) <= 0) row.sideMask = ~negate;
    storeRun(row, milsAt<UnitScale>(width, scale) - row.runStartMils, row.sideMask);

    if (style & STYLE_REVERSE_ROW) std::reverse(runList, row.next);
    return static_cast<int32_t>(row.next - runList);
}

}  // namespace

int32_t encodeRow(const uint8_t* rowBuffer, uint16_t width, float xMilsPerPixel, uint8_t style,
                  int16_t* runList)
{
    const double scale = xMilsPerPixel;  // products of this with pixel counts are exact
    if (xMilsPerPixel == 1.0f) return encodeScaled<true>(rowBuffer, width, scale, style, runList);
    return encodeScaled<false>(rowBuffer, width, scale, style, runList);
}
