#include "track_writer.h"

#include <cstring>

#include "convert_settings.h"
#include "decimal_text.h"
#include "skew_offset.h"

static_assert(TRACK_RECORD_MAX <= static_cast<int>(PCB_RECORD_ROOM));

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
        startY = rowY + skewOffset(startX, skewRatio);
        endY = rowY + skewOffset(penX, skewRatio);
    }
    char* at = pcbReserve(pcb);
    pcb.used += static_cast<size_t>(
        formatTrackRecord(at, startX, startY, penX, endY, width, layerNumber));
}

int32_t passTracks(int32_t rowY, const int16_t* runList, int32_t runCount, int32_t width,
                   TrackEnds* out)
{
    int32_t count = 0;
    int32_t penX = 0;
    for (int32_t k = 0; k < runCount; ++k) {
        const int32_t run = runList[k];
        if (run <= 0) {
            penX -= run;
            continue;
        }
        TrackEnds& track = out[count++];
        track.startX = penX;
        penX += run;
        track.endX = penX;
        track.startY = rowY;
        track.endY = rowY;
        if (skewRatio != 0.0) {
            track.startY = rowY + skewOffset(track.startX, skewRatio);
            track.endY = rowY + skewOffset(penX, skewRatio);
        }
        track.width = width;
    }
    return count;
}

void fillSkewTable(SkewTable& table, double ratio)
{
    for (int32_t x = 0; x < SKEW_TABLE_SIZE; ++x) table.offsetAt[x] = skewOffset(x, ratio);
}

namespace {

// Everything past the digits of pcbReserve's room is scratch, so the pieces
// of a record are copied in fixed sizes and the write position then moves on
// by their true length. A record touches at most 75 bytes from its start:
// without skew 27 up to the end of the second X field and a 48-byte copy of
// the tail; with skew 39 up to the end of the second Y field and 32 bytes.
static_assert(PCB_RECORD_ROOM >= 75);

// Text that every record of one pass shares.
struct PassText {
    char middle[16];  // " rowY " between the two X fields; without skew only
    int middleLength;
    char tail[48];  // [" rowY"] " width layer 0\r\n"
    int tailLength;
};

PassText makePassText(int32_t rowY, int32_t width, bool skewed)
{
    PassText text{};
    char* at = text.middle;
    *at++ = ' ';
    at = appendDecimal(at, rowY);
    *at++ = ' ';
    text.middleLength = static_cast<int>(at - text.middle);
    at = text.tail;
    if (!skewed) {
        *at++ = ' ';
        at = appendDecimal(at, rowY);
    }
    *at++ = ' ';
    at = appendDecimal(at, width);
    *at++ = ' ';
    at = appendDecimal(at, layerNumber);
    std::memcpy(at, " 0\r\n", 4);
    at += 4;
    text.tailLength = static_cast<int>(at - text.tail);
    return text;
}

// Room for one more record, flushing when needed; `at` is the write position.
char* reserveRecord(PcbOutput& pcb, char* at)
{
    pcb.used = static_cast<size_t>(at - pcb.buffer);
    return pcbReserve(pcb);
}

// A record that the tables do not reach (only for a list whose magnitudes add
// up to more than 65535) is formatted the plain way.
// Returns the new write position. penX is taken by value so that the
// callers' pen stays in a register.
char* writePlainRecord(int32_t rowY, int32_t penX, int16_t run, int32_t width, PcbOutput& pcb,
                       char* at)
{
    pcb.used = static_cast<size_t>(at - pcb.buffer);
    writeTrack(rowY, penX, run, width, pcb);
    return pcb.buffer + pcb.used;
}

// The records of one pass. Without skew both Y fields are rowY, so the text
// between the two X fields and after the second is the same for every
// record; with skew each end's Y is rowY plus the table's offset for its X.
// TailCopy is how many bytes of the shared tail are copied (at least its
// length).
template <bool Skewed, size_t TailCopy>
void writeRecords(int32_t rowY, const int16_t* runList, int32_t runCount, int32_t width,
                  const PassText& text, const SkewTable* skew, PcbOutput& pcb)
{
    char middle[16], tail[48];
    std::memcpy(middle, text.middle, sizeof middle);
    std::memcpy(tail, text.tail, sizeof tail);
    const size_t middleLength = static_cast<size_t>(text.middleLength);
    const size_t tailLength = static_cast<size_t>(text.tailLength);
    const char* const roomEnd = pcb.buffer + (pcb.capacity - PCB_RECORD_ROOM);
    char* at = pcb.buffer + pcb.used;
    int32_t penX = 0;
    for (const int16_t* entry = runList; entry != runList + runCount; ++entry) {
        const int32_t run = *entry;
        if (run <= 0) {
            penX -= run;
            continue;
        }
        const int32_t endX = penX + run;
        if (endX >= SKEW_TABLE_SIZE) {
            at = writePlainRecord(rowY, penX, *entry, width, pcb, at);
            penX = endX;
            continue;
        }
        if (at > roomEnd) at = reserveRecord(pcb, at);
        std::memcpy(at, "FT\r\n", 4);
        if constexpr (Skewed) {
            at = appendDecimalAndBlankUpTo65535Unchecked(at + 4, static_cast<uint32_t>(penX));
            at = appendDecimalAndBlankFast(at, rowY + skew->offsetAt[penX]);
            at = appendDecimalAndBlankUpTo65535Unchecked(at, static_cast<uint32_t>(endX));
            at = appendDecimalFast(at, rowY + skew->offsetAt[endX]);
        } else {
            at = appendDecimalUpTo65535Unchecked(at + 4, static_cast<uint32_t>(penX));
            std::memcpy(at, middle, sizeof middle);
            at = appendDecimalUpTo65535Unchecked(at + middleLength, static_cast<uint32_t>(endX));
        }
        std::memcpy(at, tail, TailCopy);
        at += tailLength;
        penX = endX;
    }
    pcb.used = static_cast<size_t>(at - pcb.buffer);
}

}  // namespace

void writePass(int32_t rowY, const int16_t* runList, int32_t runCount, int32_t width,
               const SkewTable* skew, PcbOutput& pcb)
{
    const bool skewed = skewRatio != 0.0;
    const PassText text = makePassText(rowY, width, skewed);
    // With skew the tail " width layer 0\r\n" is at most 23 characters.
    if (skewed) writeRecords<true, 32>(rowY, runList, runCount, width, text, skew, pcb);
    else if (text.tailLength <= 16) writeRecords<false, 16>(rowY, runList, runCount, width, text, skew, pcb);
    else writeRecords<false, 48>(rowY, runList, runCount, width, text, skew, pcb);
}
