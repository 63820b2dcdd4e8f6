#include "track_writer.h"

#include <cstring>

#include "convert_settings.h"
#include "decimal_text.h"
#include "skew_offset.h"

static_assert(TRACK_RECORD_MAX <= static_cast<int>(PCB_RECORD_ROOM));

// Y positions are 32-bit in the file; a drawing taller than that wraps
// around instead of overflowing.
static int32_t addWrapping(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int formatTrackRecord(char* out, int32_t startX, int32_t startY, int32_t endX, int32_t endY,
                      int32_t width, int16_t layer)
{
    char* at = out;
    std::memcpy(at, "FT\r\n", 4);
    at += 4;
    at = appendDecimal(at, startX);
    *at++ = ' ';
    at = appendDecimal(at, startY);
    *at++ = ' ';
    at = appendDecimal(at, endX);
    *at++ = ' ';
    at = appendDecimal(at, endY);
    *at++ = ' ';
    at = appendDecimal(at, width);
    *at++ = ' ';
    at = appendDecimal(at, layer);
    std::memcpy(at, " 0\r\n", 4);
    at += 4;
    return static_cast<int>(at - out);
}

void writeTrack(int32_t rowY, int32_t& penX, int16_t runLength, int32_t width, PcbOutput& pcb)
{
    if (runLength <= 0) {
        penX -= runLength;
        return;
    }
    int32_t startX = penX;
    penX += runLength;
    int32_t startY = rowY;
    int32_t endY = rowY;
    if (skewRatio != 0.0) {
        startY = addWrapping(rowY, skewOffset(startX, skewRatio));
        endY = addWrapping(rowY, skewOffset(penX, skewRatio));
    }
    char* at = pcbReserve(pcb);
    pcb.used += static_cast<size_t>(
        formatTrackRecord(at, startX, startY, penX, endY, width, layerNumber));
}
