#include "bitmap_rows.h"

#include <cstdint>

#include "file_stream.h"

namespace {

// Returns the stored row `stored`, or nullptr when it could not be read.
const uint8_t* storedRow(BitmapRows& source, uint32_t stored)
{
    // Unsigned: a row before the block wraps to a large difference.
    if (stored - source.blockFirst < source.blockCount)
        return source.block + size_t{stored - source.blockFirst} * source.rowStride;
    uint32_t first = stored;
    uint32_t count = source.blockRows;
    if (source.backward) {
        first = stored + 1 >= count ? stored + 1 - count : 0;
        count = stored + 1 - first;
    } else if (count > source.rowCount - stored) {
        count = source.rowCount - stored;
    }
    uint64_t offset = source.pixelOffset + uint64_t{first} * source.rowStride;
    size_t wanted = size_t{count} * source.rowStride;
    if (offset > INT64_MAX || !seekStream(source.file, static_cast<int64_t>(offset))) return nullptr;
    size_t got = std::fread(source.block, 1, wanted, source.file);
    bool holdsLastRow = first + count == source.rowCount;
    size_t needed = holdsLastRow ? wanted - source.rowStride + source.pixelBytes : wanted;
    if (got < needed) return nullptr;
    source.blockFirst = first;
    source.blockCount = count;
    return source.block + size_t{stored - first} * source.rowStride;
}

uint32_t pixelBytesOf(const BmpHeaders& headers) { return (static_cast<uint32_t>(headers.biWidth) + 7) / 8; }
uint32_t rowStrideOf(const BmpHeaders& headers) { return (pixelBytesOf(headers) + 3) & ~uint32_t{3}; }
uint32_t rowCountOf(const BmpHeaders& headers)
{
    return headers.biHeight < 0 ? 0 - static_cast<uint32_t>(headers.biHeight)
                                : static_cast<uint32_t>(headers.biHeight);
}

// Whether the file holds every row's pixels (the last row's padding may be
// missing), so that no row runs short once the output has been started.
bool holdsAllRows(FILE* bitmapFile, const BmpHeaders& headers)
{
    const uint32_t rowCount = rowCountOf(headers);
    if (rowCount == 0) return true;
    int64_t length = streamLength(bitmapFile);
    if (length < 0) return false;
    uint64_t needed = uint64_t{headers.bfOffBits} + uint64_t{rowStrideOf(headers)} * (rowCount - 1) +
                      pixelBytesOf(headers);
    return static_cast<uint64_t>(length) >= needed;
}

}  // namespace

bool rowFitsTheXFields(int32_t columns, float xMilsPerPixel)
{
    if (columns > WIDEST_ROW) return false;
    const double widthMils = static_cast<double>(columns) * static_cast<double>(xMilsPerPixel);
    // A negative scale only comes from a record whose mils overflowed; its
    // runs cannot be laid out, so it counts as beyond the coordinates.
    return !(widthMils > WIDEST_ROW || (columns > 0 && widthMils < 0.0));
}

ConvertResult checkBitmapSize(FILE* bitmapFile, const BmpHeaders& headers,
                              const ConvertSettings& settings)
{
    if (!rowFitsTheXFields(headers.biWidth, xMilsPerPixelOf(settings))) return CONV_TOO_WIDE;
    if (headers.biWidth <= 0) return CONV_BAD_BMP;
    if (!holdsAllRows(bitmapFile, headers)) return CONV_BAD_BMP;
    return CONV_OK;
}

BitmapRows startBitmapRows(FILE* bitmapFile, const BmpHeaders& headers, uint8_t style,
                           uint8_t* block)
{
    BitmapRows rows;
    rows.file = bitmapFile;
    rows.pixelOffset = headers.bfOffBits;
    rows.rowStride = rowStrideOf(headers);
    rows.pixelBytes = pixelBytesOf(headers);
    rows.rowCount = rowCountOf(headers);
    rows.width = static_cast<uint32_t>(headers.biWidth);
    // Bottom-up files store the bottom row first, and the bottom row is drawn
    // first unless the rows are flipped; top-down files store it last.
    const bool flip = (style & STYLE_FLIP_ROWS) != 0;
    rows.backward = flip != (headers.biHeight < 0);
    rows.block = block;
    rows.blockRows = static_cast<uint32_t>(ROW_BLOCK_BYTES / rows.rowStride);
    return rows;
}

const uint8_t* drawnRow(BitmapRows& rows, uint32_t rowIndex)
{
    const uint32_t stored = rows.backward ? rows.rowCount - 1 - rowIndex : rowIndex;
    return storedRow(rows, stored);
}
