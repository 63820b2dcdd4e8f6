#include "kicad_footprint.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "bmp_header.h"
#include "decimal_text.h"

namespace {

constexpr uint64_t NM_PER_INCH = 25400000;

// Millimetres with up to six decimals, trailing zeros dropped: 1.5,
// -0.000254, 0. Needs 28 bytes of room (what lies behind is scratch); a
// large footprint has hundreds of millions of them, so no printf.
char* appendMillimetres(char* at, int64_t nm)
{
    if (nm < 0) {
        *at++ = '-';
        nm = -nm;
    }
    at = appendDecimalFast(at, nm / 1000000);
    uint32_t fraction = static_cast<uint32_t>(nm % 1000000);
    if (fraction == 0) return at;
    *at++ = '.';
    int length = 6;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --length;
    }
    for (int k = length - 1; k >= 0; --k) {
        at[k] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return at + length;
}

// The drawn pixels' bounding box in grid corners; empty (x0 > x1) when
// nothing is drawn.
struct Box {
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
};

Box boxOf(const DrawnPixels& pixels)
{
    Box box;
    std::vector<uint64_t> columns(pixels.wordsPerRow, 0);
    for (uint32_t y = 0; y < pixels.height; ++y) {
        const uint64_t* row = &pixels.words[size_t{y} * pixels.wordsPerRow];
        uint64_t any = 0;
        for (uint32_t w = 0; w < pixels.wordsPerRow; ++w) {
            columns[w] |= row[w];
            any |= row[w];
        }
        if (any == 0) continue;
        box.y0 = std::min(box.y0, static_cast<int32_t>(y));
        box.y1 = static_cast<int32_t>(y) + 1;
    }
    for (uint32_t w = 0; w < pixels.wordsPerRow; ++w) {
        if (columns[w] == 0) continue;
        const int32_t first = static_cast<int32_t>(w * 64) + std::countr_zero(columns[w]);
        const int32_t last = static_cast<int32_t>(w * 64) + 63 - std::countl_zero(columns[w]);
        box.x0 = std::min(box.x0, first);
        box.x1 = std::max(box.x1, last + 1);
    }
    return box;
}

// The file's text is gathered in a buffer and written a block at a time.
constexpr size_t OUTPUT_BLOCK = size_t{1} << 20;
constexpr size_t OUTPUT_ROOM = 128;  // what one point may add past a full block

struct Output {
    FILE* file;
    std::vector<char> text;  // OUTPUT_BLOCK + OUTPUT_ROOM bytes
    size_t used = 0;
    bool failed = false;
};

void flushOutput(Output& out)
{
    if (!out.failed && out.used > 0 && std::fwrite(out.text.data(), 1, out.used, out.file) != out.used)
        out.failed = true;
    out.used = 0;
}

void put(Output& out, const char* text, size_t length)
{
    while (length > 0) {
        const size_t part = std::min(length, OUTPUT_BLOCK - out.used);
        std::memcpy(out.text.data() + out.used, text, part);
        out.used += part;
        text += part;
        length -= part;
        if (out.used >= OUTPUT_BLOCK) flushOutput(out);
    }
}

void put(Output& out, const std::string& text) { put(out, text.data(), text.size()); }

// Where each corner goes, in nm from the origin. The boundaries of the
// box's columns and rows are worked out once each, and written out as text
// once each, so that a point costs two copies rather than two divisions
// and two conversions to decimals; a drawing with too many rows for that
// has its rows placed, or written, point by point.
constexpr int64_t PLACED_ROWS_MAX = int64_t{1} << 22;
constexpr int64_t WRITTEN_ROWS_MAX = int64_t{1} << 18;

// A coordinate's text, at most "-2147.483647" (a footprint's reach).
struct CoordinateText {
    char text[15];
    uint8_t length;
};

CoordinateText coordinateText(int64_t nm)
{
    char scratch[32];
    const char* end = appendMillimetres(scratch, nm);
    CoordinateText coordinate{};
    coordinate.length = static_cast<uint8_t>(end - scratch);
    std::memcpy(coordinate.text, scratch, coordinate.length);
    return coordinate;
}

// Appends the text; needs 16 bytes of room.
inline char* appendText(char* at, const CoordinateText& coordinate)
{
    std::memcpy(at, &coordinate, sizeof coordinate);
    return at + coordinate.length;
}

struct Placement {
    const ConvertSettings* settings;
    int64_t originX = 0;  // nm, from the drawing's top left corner
    int64_t originY = 0;
    Box box;
    std::vector<int64_t> columnNm;  // boundary box.x0 + k, less originX
    std::vector<int64_t> rowNm;     // boundary box.y0 + k, less originY; empty for too many rows
    std::vector<CoordinateText> columnText;  // columnNm written out
    std::vector<CoordinateText> rowText;     // rowNm written out; empty for too many rows
};

Placement placementOf(const ConvertSettings& s, const Box& box)
{
    Placement place;
    place.settings = &s;
    place.box = box;
    if (box.x0 > box.x1) return place;
    // The centre, on the grid: half a nanometre goes down and right.
    place.originX = (boundaryNm(box.x0, s.xDpiScaled, s.xDecimalScale) +
                     boundaryNm(box.x1, s.xDpiScaled, s.xDecimalScale)) / 2;
    place.originY = (boundaryNm(box.y0, s.yDpiScaled, s.yDecimalScale) +
                     boundaryNm(box.y1, s.yDpiScaled, s.yDecimalScale)) / 2;
    for (int64_t x = box.x0; x <= box.x1; ++x)
        place.columnNm.push_back(boundaryNm(x, s.xDpiScaled, s.xDecimalScale) - place.originX);
    if (int64_t{box.y1} - box.y0 < PLACED_ROWS_MAX)
        for (int64_t y = box.y0; y <= box.y1; ++y)
            place.rowNm.push_back(boundaryNm(y, s.yDpiScaled, s.yDecimalScale) - place.originY);
    for (const int64_t nm : place.columnNm) place.columnText.push_back(coordinateText(nm));
    if (int64_t{box.y1} - box.y0 < WRITTEN_ROWS_MAX)
        for (const int64_t nm : place.rowNm) place.rowText.push_back(coordinateText(nm));
    return place;
}

int64_t placedY(const Placement& place, int32_t y)
{
    if (!place.rowNm.empty()) return place.rowNm[static_cast<size_t>(y - place.box.y0)];
    const ConvertSettings& s = *place.settings;
    return boundaryNm(y, s.yDpiScaled, s.yDecimalScale) - place.originY;
}

// One region's polygon on `layer`, taken from the walk a block of points at
// a time.
void putPolygon(Output& out, RegionWalk& walk, const Placement& place, const char* layer)
{
    constexpr size_t POINTS_AT_ONCE = 4096;
    put(out, "  (fp_poly (pts");
    std::vector<GridPoint> points;
    points.reserve(POINTS_AT_ONCE);
    size_t index = 0;
    for (bool last = false; !last;) {
        points.clear();
        last = nextOutlinePoints(walk, points, POINTS_AT_ONCE);
        for (const GridPoint p : points) {
            char* const item = out.text.data() + out.used;
            char* at = item;
            // Six points to a line, as KiCad lays them out.
            if (index++ % 6 == 0) {
                std::memcpy(at, "\n      (xy ", 11);
                at += 11;
            } else {
                std::memcpy(at, " (xy ", 5);
                at += 5;
            }
            at = appendText(at, place.columnText[static_cast<size_t>(p.x - place.box.x0)]);
            *at++ = ' ';
            if (!place.rowText.empty()) at = appendText(at, place.rowText[static_cast<size_t>(p.y - place.box.y0)]);
            else at = appendMillimetres(at, placedY(place, p.y));
            *at++ = ')';
            out.used += static_cast<size_t>(at - item);
            if (out.used >= OUTPUT_BLOCK) flushOutput(out);
        }
    }
    put(out, "\n    ) (layer \"" + std::string(layer) + "\") (width 0) (fill solid))\n");
}

}  // namespace

const char* footprintLayerOf(int16_t autotraxLayer)
{
    static const char* const LAYERS[] = {"F.Cu",   "In1.Cu", "In2.Cu",  "In3.Cu",
                                         "In4.Cu", "B.Cu",   "F.SilkS", "B.SilkS"};
    if (autotraxLayer < 1 || autotraxLayer > 8) return nullptr;
    return LAYERS[autotraxLayer - 1];
}

const char* maskLayerOf(int16_t autotraxLayer)
{
    if (autotraxLayer == 1) return "F.Mask";
    if (autotraxLayer == 6) return "B.Mask";
    return nullptr;
}

int64_t boundaryNm(int64_t index, int32_t dpiScaled, int32_t decimalScale)
{
    // index x 25.4 mm x decimalScale is the result times dpiScaled, so below
    // 2^31 x 2^31: twice it still fits 64 bits unsigned.
    const uint64_t numerator = static_cast<uint64_t>(index) * NM_PER_INCH * static_cast<uint64_t>(decimalScale);
    const uint64_t denominator = static_cast<uint64_t>(dpiScaled);
    return static_cast<int64_t>((2 * numerator + denominator) / (2 * denominator));
}

double footprintSpanNm(int64_t count, int32_t dpiScaled, int32_t decimalScale)
{
    return static_cast<double>(count) * static_cast<double>(NM_PER_INCH) * decimalScale / dpiScaled;
}

std::string quotedName(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '\n') {
            quoted += "\\n";
            continue;
        }
        quoted += c;
    }
    return quoted + "\"";
}

ConvertResult outlineBitmap(FILE* bitmapFile, const ConvertSettings& settings, RegionWalk& walk)
{
    BmpHeaders headers;
    if (!readBmpHeaders(bitmapFile, headers)) return CONV_BAD_BMP;
    const ConvertResult valid = validateBmpHeaders(headers);
    if (valid != CONV_OK) return valid;
    const int64_t rows = headers.biHeight < 0 ? -int64_t{headers.biHeight} : int64_t{headers.biHeight};
    if (footprintSpanNm(headers.biWidth, settings.xDpiScaled, settings.xDecimalScale) > FOOTPRINT_MAX_NM)
        return CONV_TOO_WIDE;
    // The grid's corners are 32-bit: a top-down file may claim 2^31 rows.
    if (rows > INT32_MAX || footprintSpanNm(rows, settings.yDpiScaled, settings.yDecimalScale) > FOOTPRINT_MAX_NM)
        return CONV_TOO_TALL;
    DrawnPixels pixels;
    const ConvertResult read = readDrawnPixels(bitmapFile, headers, settings, pixels);
    if (read != CONV_OK) return read;
    return startRegionWalk(std::move(pixels), walk);
}

ConvertResult writeFootprint(FILE* out, RegionWalk& walk, const ConvertSettings& settings,
                             const FootprintOptions& options)
{
    Output output{out, {}, 0, false};
    try {
        output.text.resize(OUTPUT_BLOCK + OUTPUT_ROOM);
        const Placement place = placementOf(settings, boxOf(walk.pixels));
        const std::string name = quotedName(options.name);
        put(output, "(footprint " + name + " (version 20211014) (generator quillet-footprint)\n"
                    "  (layer \"F.Cu\")\n"
                    "  (attr board_only exclude_from_pos_files exclude_from_bom)\n"
                    "  (fp_text reference \"REF**\" (at 0 0) (layer \"F.Fab\") hide\n"
                    "    (effects (font (size 1 1) (thickness 0.15)))\n"
                    "  )\n"
                    "  (fp_text value " + name + " (at 0 0) (layer \"F.Fab\") hide\n"
                    "    (effects (font (size 1 1) (thickness 0.15)))\n"
                    "  )\n");
        // Each region's polygon written as it is walked round, and walked
        // round again for the mask.
        while (startNextRegion(walk)) {
            putPolygon(output, walk, place, options.layer);
            if (!options.maskLayer) continue;
            restartRegion(walk);
            putPolygon(output, walk, place, options.maskLayer);
        }
        put(output, ")\n");
    } catch (const std::bad_alloc&) {
        return CONV_NO_MEMORY;
    }
    flushOutput(output);
    if (output.failed || std::fflush(out) != 0) return CONV_WRITE_ERROR;
    return CONV_OK;
}
