#include "region_outline.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <bit>
#include <cstdint>
#include <new>
#include <utility>

#include "bitmap_rows.h"

namespace {

// Each byte with its bits in the opposite order: a stored row has its
// first pixel in the high bit of a byte, the grid in the low bit of a word.
constexpr std::array<uint8_t, 256> BITS_REVERSED = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 8; ++k)
            if ((b >> k) & 1u) table[b] |= static_cast<uint8_t>(0x80u >> k);
    return table;
}();

uint64_t wordReversed(uint64_t word)
{
    uint64_t reversed = 0;
    for (int k = 0; k < 8; ++k) reversed |= uint64_t{BITS_REVERSED[(word >> (8 * k)) & 0xFF]} << (56 - 8 * k);
    return reversed;
}

// Places a stored row on a grid row of zeros, a byte at a time.
void placeRow(const uint8_t* row, uint32_t width, uint8_t style, uint64_t* placed)
{
    const uint8_t undrawn = (style & STYLE_TRACK_ZERO) ? 0xFF : 0;
    const uint32_t words = (width + 63) / 64;
    for (uint32_t i = 0; i < (width + 7) / 8; ++i)
        placed[i >> 3] |= uint64_t{BITS_REVERSED[row[i] ^ undrawn]} << ((i & 7) * 8);
    if (width % 64) placed[words - 1] &= (uint64_t{1} << (width % 64)) - 1;
    if (!(style & STYLE_REVERSE_ROW)) return;
    // Pixel x goes to width - 1 - x: every bit of the words turned round,
    // then moved down by the unused bits of the last word.
    std::reverse(placed, placed + words);
    for (uint32_t w = 0; w < words; ++w) placed[w] = wordReversed(placed[w]);
    const uint32_t unused = words * 64 - width;
    if (unused == 0) return;
    for (uint32_t w = 0; w < words; ++w)
        placed[w] = (placed[w] >> unused) | (w + 1 < words ? placed[w + 1] << (64 - unused) : 0);
}

// A walk along the boundary keeps the drawn side on its right, as KiCad
// shows the grid (y downwards): east along the top of a drawn pixel.
struct Step {
    int32_t dx;
    int32_t dy;
};
constexpr Step EAST{1, 0};
constexpr Step SOUTH{0, 1};
inline Step leftOf(Step d) { return Step{d.dy, -d.dx}; }
inline Step rightOf(Step d) { return Step{-d.dy, d.dx}; }

// The pixel in the quarter (qx, qy) around corner (x, y), each of qx and qy
// being -1 or +1.
inline bool drawnInQuarter(const DrawnPixels& pixels, int32_t x, int32_t y, int32_t qx, int32_t qy)
{
    return isDrawn(pixels, x + (qx < 0 ? -1 : 0), y + (qy < 0 ? -1 : 0));
}

// Which way the boundary goes on from corner (x, y), reached going `d`.
inline Step turnAt(const DrawnPixels& pixels, int32_t x, int32_t y, Step d)
{
    const Step left = leftOf(d);
    const Step right = rightOf(d);
    if (drawnInQuarter(pixels, x, y, d.dx + left.dx, d.dy + left.dy)) return left;
    if (!drawnInQuarter(pixels, x, y, d.dx + right.dx, d.dy + right.dy)) return right;
    return d;
}

// The fast walks' way of the same, without a branch: the four pixels round
// corner (x, y) as bits (1 up left, 2 up right, 4 down left, 8 down right),
// and the way on for each of them and each way in (0 east, 1 south, 2 west,
// 3 north).
constexpr int32_t WAY_DX[4] = {1, 0, -1, 0};
constexpr int32_t WAY_DY[4] = {0, 1, 0, -1};

inline unsigned quadAt(const DrawnPixels& pixels, int32_t x, int32_t y)
{
    const bool left = x > 0;
    const bool right = static_cast<uint32_t>(x) < pixels.width;
    const size_t leftWord = static_cast<size_t>(x - 1) >> 6;
    const size_t rightWord = static_cast<size_t>(x) >> 6;
    const unsigned leftBit = static_cast<unsigned>(x - 1) & 63;
    const unsigned rightBit = static_cast<unsigned>(x) & 63;
    unsigned quad = 0;
    if (y > 0) {
        const uint64_t* row = &pixels.words[static_cast<size_t>(y - 1) * pixels.wordsPerRow];
        if (left) quad |= static_cast<unsigned>(row[leftWord] >> leftBit) & 1u;
        if (right) quad |= (static_cast<unsigned>(row[rightWord] >> rightBit) & 1u) << 1;
    }
    if (static_cast<uint32_t>(y) < pixels.height) {
        const uint64_t* row = &pixels.words[static_cast<size_t>(y) * pixels.wordsPerRow];
        if (left) quad |= (static_cast<unsigned>(row[leftWord] >> leftBit) & 1u) << 2;
        if (right) quad |= (static_cast<unsigned>(row[rightWord] >> rightBit) & 1u) << 3;
    }
    return quad;
}

constexpr std::array<std::array<uint8_t, 16>, 4> WAY_ON = [] {
    std::array<std::array<uint8_t, 16>, 4> table{};
    const auto drawn = [](unsigned quad, int32_t qx, int32_t qy) {
        return ((quad >> ((qy < 0 ? 0 : 2) + (qx < 0 ? 0 : 1))) & 1u) != 0;
    };
    for (unsigned way = 0; way < 4; ++way)
        for (unsigned quad = 0; quad < 16; ++quad) {
            const int32_t dx = WAY_DX[way], dy = WAY_DY[way];
            // left of (dx, dy) is (dy, -dx), a quarter turn back; right a quarter on
            unsigned on = way;
            if (drawn(quad, dx + dy, dy - dx)) on = (way + 3) % 4;
            else if (!drawn(quad, dx - dy, dy + dx)) on = (way + 1) % 4;
            table[way][quad] = static_cast<uint8_t>(on);
        }
    return table;
}();

// Horizontal boundary edges already walked: bit x of line y (0..height) is
// the edge from (x, y) to (x + 1, y).
struct WalkedEdges {
    uint32_t wordsPerLine = 0;
    std::vector<uint64_t> words;
};

inline void markWalked(WalkedEdges& walked, int32_t x, int32_t y)
{
    walked.words[static_cast<size_t>(y) * walked.wordsPerLine + static_cast<size_t>(x >> 6)] |=
        uint64_t{1} << (x & 63);
}

// Walks the contour through corner (x, y), leaving it in direction `d`, and
// appends its corners from that one on. Where two drawn pixels touch only at
// a corner the walk turns towards the undrawn ones, so that it goes round
// both drawn pixels: they are one region.
void walkContour(const DrawnPixels& pixels, int32_t x0, int32_t y0, Step d, WalkedEdges& walked,
                 RegionContours& contours)
{
    contours.corners.push_back(GridPoint{x0, y0});
    int32_t x = x0;
    int32_t y = y0;
    for (;;) {
        if (d.dy == 0) markWalked(walked, d.dx > 0 ? x : x - 1, y);
        x += d.dx;
        y += d.dy;
        if (x == x0 && y == y0) break;
        const Step next = turnAt(pixels, x, y, d);
        if (next.dx != d.dx || next.dy != d.dy) contours.corners.push_back(GridPoint{x, y});
        d = next;
    }
    contours.starts.push_back(contours.corners.size());
}

// Every contour, found line by line from the top at its first horizontal
// edge not yet walked. An outer contour is first met at the top of its
// topmost, leftmost pixel (drawn below the line) and starts at that corner
// going east; a hole is first met below its region (drawn above the line) at
// the top of its own topmost, leftmost pixel, and starts at that pixel's top
// left corner going south. So a hole's first corner is its top left one.
void findContours(const DrawnPixels& pixels, RegionContours& contours)
{
    WalkedEdges walked;
    walked.wordsPerLine = pixels.wordsPerRow;
    walked.words.assign(size_t{pixels.height + 1} * walked.wordsPerLine, 0);
    contours.starts.push_back(0);
    const std::vector<uint64_t> none(pixels.wordsPerRow, 0);
    for (uint32_t y = 0; y <= pixels.height; ++y) {
        const uint64_t* above = y > 0 ? &pixels.words[size_t{y - 1} * pixels.wordsPerRow] : none.data();
        const uint64_t* below = y < pixels.height ? &pixels.words[size_t{y} * pixels.wordsPerRow] : none.data();
        const uint64_t* done = &walked.words[size_t{y} * walked.wordsPerLine];
        for (uint32_t w = 0; w < pixels.wordsPerRow; ++w) {
            for (;;) {
                const uint64_t fresh = (above[w] ^ below[w]) & ~done[w];
                if (fresh == 0) break;
                const int bit = std::countr_zero(fresh);
                const int32_t x = static_cast<int32_t>(w * 64 + static_cast<uint32_t>(bit));
                const bool hole = (above[w] >> bit) & 1u;
                if (hole) walkContour(pixels, x, static_cast<int32_t>(y), SOUTH, walked, contours);
                else walkContour(pixels, x, static_cast<int32_t>(y), EAST, walked, contours);
                contours.isHole.push_back(hole);
            }
        }
    }
}

// An eastward edge of a contour: from (x0, y) to (x1, y).
struct EastEdge {
    int32_t y;
    int32_t x0;
    int32_t x1;
    uint32_t contour;
    uint32_t edge;  // the edge from corner `edge` of the contour to the next
};

// Calls `take` with every eastward edge of every contour.
template <typename Take>
void forEachEastEdge(const RegionContours& contours, Take take)
{
    const size_t count = contours.isHole.size();
    for (size_t c = 0; c < count; ++c) {
        const size_t begin = contours.starts[c];
        const size_t n = contours.starts[c + 1] - begin;
        for (size_t i = 0; i < n; ++i) {
            const GridPoint a = contours.corners[begin + i];
            const GridPoint b = contours.corners[begin + (i + 1) % n];
            if (a.y == b.y && b.x > a.x)
                take(EastEdge{a.y, a.x, b.x, static_cast<uint32_t>(c), static_cast<uint32_t>(i)});
        }
    }
}

// The bridge of the hole whose top left corner is (hx, hy) runs up the grid
// line x = hx through drawn pixels on both sides, to the first point P where
// they stop: P lies on an eastward edge of a contour of the same region
// (outer, or a hole met earlier in the line by line search), which ends the
// bridge. When the pixel up and left of the corner is not drawn the bridge
// has no length: P is the corner, where the hole touches another contour of
// the region.
// Where the bridge of hole `hole` ends: the unit eastward edge from
// (unitStart, y) to (unitStart + 1, y), on which the end (hx, y) lies.
struct BridgeEnd {
    int32_t y;
    int32_t unitStart;
    int32_t hx;
    uint32_t hole;
};

BridgeEnd bridgeEndOf(const DrawnPixels& pixels, const RegionContours& contours, uint32_t hole)
{
    const GridPoint corner = contours.corners[contours.starts[hole]];
    const int32_t hx = corner.x;
    int32_t y = corner.y;
    if (isDrawn(pixels, hx - 1, y - 1))
        while (isDrawn(pixels, hx - 1, y - 1) && isDrawn(pixels, hx, y - 1)) --y;
    const int32_t unitStart = isDrawn(pixels, hx - 1, y - 1) ? hx : hx - 1;
    return BridgeEnd{y, unitStart, hx, hole};
}

// Every hole's bridge, found by meeting the bridges' ends, ordered by line
// and place, with the eastward edges of the contours in one pass over them:
// each unit edge is part of exactly one contour edge. (An index of the
// edges instead would cost 20 bytes an edge beside the corners.)
std::vector<HoleBridge> bridgesOf(const DrawnPixels& pixels, const RegionContours& contours)
{
    const uint32_t count = static_cast<uint32_t>(contours.isHole.size());
    std::vector<BridgeEnd> ends;
    for (uint32_t c = 0; c < count; ++c)
        if (contours.isHole[c]) ends.push_back(bridgeEndOf(pixels, contours, c));
    std::sort(ends.begin(), ends.end(), [](const BridgeEnd& p, const BridgeEnd& q) {
        return p.y != q.y ? p.y < q.y : p.unitStart < q.unitStart;
    });
    std::vector<HoleBridge> bridges;
    bridges.reserve(ends.size());
    forEachEastEdge(contours, [&](const EastEdge& edge) {
        auto end = std::lower_bound(ends.begin(), ends.end(), edge, [](const BridgeEnd& e, const EastEdge& on) {
            return e.y != on.y ? e.y < on.y : e.unitStart < on.x0;
        });
        for (; end != ends.end() && end->y == edge.y && end->unitStart < edge.x1; ++end) {
            const size_t n = contours.starts[edge.contour + 1] - contours.starts[edge.contour];
            if (end->hx == edge.x1)  // at the edge's end: the start of the next one
                bridges.push_back(HoleBridge{edge.contour, static_cast<uint32_t>((edge.edge + 1) % n), 0, end->hole});
            else
                bridges.push_back(HoleBridge{edge.contour, edge.edge, end->hx - edge.x0, end->hole});
        }
    });
    return bridges;
}

GridPoint pointAlong(const RegionContours& contours, const HoleBridge& bridge)
{
    const size_t begin = contours.starts[bridge.contour];
    const size_t n = contours.starts[bridge.contour + 1] - begin;
    const GridPoint a = contours.corners[begin + bridge.edge];
    const GridPoint b = contours.corners[begin + (bridge.edge + 1) % n];
    const int32_t dx = b.x > a.x ? 1 : (b.x < a.x ? -1 : 0);
    const int32_t dy = b.y > a.y ? 1 : (b.y < a.y ? -1 : 0);
    return GridPoint{a.x + dx * bridge.offset, a.y + dy * bridge.offset};
}

// Gives one point of the polygon: a repeat of the point before is dropped,
// and each point is held back until the next, so that the last can be left
// out where it closes on the first.
template <typename Walk>
inline void givePoint(Walk& contours, std::vector<GridPoint>& points, GridPoint p)
{
    if (contours.holding && contours.held == p) return;
    if (contours.holding) points.push_back(contours.held);
    else contours.first = p;
    contours.holding = true;
    contours.held = p;
    ++contours.given;
}

OutlineFrame frameOf(const RegionContours& contours, uint32_t contour)
{
    OutlineFrame frame;
    frame.contour = contour;
    frame.bridge = contours.firstBridge[contour];
    return frame;
}

// The fast walk's first pass: every contour walked as findContours walks
// them, keeping nothing but, once the search has left a line (no contour
// that starts further down reaches back to it), where on it contours start.
void markContourStarts(RegionWalk& walk)
{
    const DrawnPixels& pixels = walk.pixels;
    const uint32_t perLine = walk.wordsPerLine;
    uint64_t* const edges = walk.starts.data();
    const std::vector<uint64_t> none(perLine, 0);
    std::vector<uint64_t> lineStarts(perLine, 0);
    for (uint32_t y = 0; y <= pixels.height; ++y) {
        const uint64_t* above = y > 0 ? &pixels.words[size_t{y - 1} * perLine] : none.data();
        const uint64_t* below = y < pixels.height ? &pixels.words[size_t{y} * perLine] : none.data();
        uint64_t* done = &edges[size_t{y} * perLine];
        std::fill(lineStarts.begin(), lineStarts.end(), 0);
        for (uint32_t w = 0; w < perLine; ++w) {
            for (;;) {
                const uint64_t fresh = (above[w] ^ below[w]) & ~done[w];
                if (fresh == 0) break;
                const int bit = std::countr_zero(fresh);
                lineStarts[w] |= uint64_t{1} << bit;
                const int32_t x0 = static_cast<int32_t>(w * 64 + static_cast<uint32_t>(bit));
                const int32_t y0 = static_cast<int32_t>(y);
                unsigned way = (above[w] >> bit) & 1u ? 1 : 0;
                int32_t x = x0;
                int32_t yy = y0;
                do {
                    // Marked without a branch: a vertical edge marks nothing.
                    const int32_t at = way == 2 ? x - 1 : x;
                    const size_t word = std::min(static_cast<size_t>(at) >> 6, size_t{perLine} - 1);
                    edges[static_cast<size_t>(yy) * perLine + word] |= uint64_t{~way & 1u} << (at & 63);
                    x += WAY_DX[way];
                    yy += WAY_DY[way];
                    way = WAY_ON[way][quadAt(pixels, x, yy)];
                } while (x != x0 || yy != y0);
            }
        }
        std::copy(lineStarts.begin(), lineStarts.end(), done);
    }
}

// Where the bridge of a hole ends at (x, y): the hole's top left corner
// lies straight below, past drawn pixels on both sides of the grid line,
// and the bridge would not go on upwards (bridgeEndOf). Sets `holeY` to
// that corner's line.
bool holeBridgedAt(const RegionWalk& walk, int32_t x, int32_t y, int32_t& holeY)
{
    const DrawnPixels& pixels = walk.pixels;
    if (isDrawn(pixels, x - 1, y - 1) && isDrawn(pixels, x, y - 1)) return false;
    int32_t below = y;
    while (isDrawn(pixels, x - 1, below) && isDrawn(pixels, x, below)) ++below;
    // A hole's top left corner has drawn pixels to its left and above it;
    // only then is its mark worth a look (the marks are seldom in cache).
    if (x >= static_cast<int64_t>(pixels.width) || below >= static_cast<int64_t>(pixels.height) ||
        isDrawn(pixels, x, below) || !isDrawn(pixels, x - 1, below) || !isDrawn(pixels, x, below - 1))
        return false;
    const uint64_t mark = walk.starts[static_cast<size_t>(below) * walk.wordsPerLine + static_cast<size_t>(x >> 6)];
    if (!((mark >> (x & 63)) & 1u)) return false;
    holeY = below;
    return true;
}

enum : uint8_t { TRACE_FIRST, TRACE_CHECK, TRACE_MOVE };

TraceFrame traceFrameOf(int32_t x, int32_t y, bool isHole)
{
    TraceFrame frame;
    frame.startX = frame.x = x;
    frame.startY = frame.y = y;
    frame.dx = isHole ? 0 : 1;
    frame.dy = isHole ? 1 : 0;
    frame.state = TRACE_FIRST;
    frame.isHole = isHole;
    return frame;
}

}  // namespace

ConvertResult readDrawnPixels(FILE* bitmapFile, const BmpHeaders& headers,
                              const ConvertSettings& settings, DrawnPixels& pixels)
{
    if (settings.style & STYLE_UNSUPPORTED_MASK) return CONV_BAD_STYLE;
    const ConvertResult valid = validateBmpHeaders(headers);
    if (valid != CONV_OK) return valid;
    const ConvertResult size = checkBitmapSize(bitmapFile, headers, settings);
    if (size != CONV_OK) return size;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(ROW_BLOCK_BYTES));
    if (!block) return CONV_NO_MEMORY;
    BitmapRows rows = startBitmapRows(bitmapFile, headers, settings.style, block);
    ConvertResult result = CONV_OK;
    try {
        pixels = DrawnPixels{};
        pixels.width = rows.width;
        pixels.height = rows.rowCount;
        pixels.wordsPerRow = (rows.width + 63) / 64;
        pixels.words.assign(size_t{pixels.height} * pixels.wordsPerRow, 0);
        // Drawn row 0 is the bottom of the drawing.
        for (uint32_t rowIndex = 0; rowIndex < rows.rowCount && result == CONV_OK; ++rowIndex) {
            const uint8_t* row = drawnRow(rows, rowIndex);
            if (!row) {
                result = CONV_BAD_BMP;
                break;
            }
            const size_t gridRow = pixels.height - 1 - rowIndex;
            placeRow(row, rows.width, settings.style, &pixels.words[gridRow * pixels.wordsPerRow]);
        }
    } catch (const std::bad_alloc&) {
        result = CONV_NO_MEMORY;
    }
    std::free(block);
    if (result != CONV_OK) pixels = DrawnPixels{};
    return result;
}

ConvertResult findRegionContours(const DrawnPixels& pixels, RegionContours& contours)
{
    contours = RegionContours{};
    try {
        findContours(pixels, contours);
        const uint32_t count = static_cast<uint32_t>(contours.isHole.size());
        const std::vector<HoleBridge> found = bridgesOf(pixels, contours);
        std::vector<size_t>& firstBridge = contours.firstBridge;
        firstBridge.assign(size_t{count} + 1, 0);
        for (const HoleBridge& bridge : found) ++firstBridge[bridge.contour + 1];
        for (uint32_t c = 0; c < count; ++c) firstBridge[c + 1] += firstBridge[c];
        std::vector<HoleBridge>& bridges = contours.bridges;
        bridges.resize(found.size());
        std::vector<size_t> next(firstBridge.begin(), firstBridge.end() - 1);
        for (const HoleBridge& bridge : found) bridges[next[bridge.contour]++] = bridge;
        for (uint32_t c = 0; c < count; ++c)
            std::sort(bridges.begin() + static_cast<ptrdiff_t>(firstBridge[c]),
                      bridges.begin() + static_cast<ptrdiff_t>(firstBridge[c + 1]),
                      [](const HoleBridge& p, const HoleBridge& q) {
                          return p.edge != q.edge ? p.edge < q.edge : p.offset < q.offset;
                      });
    } catch (const std::bad_alloc&) {
        contours = RegionContours{};
        return CONV_NO_MEMORY;
    }
    return CONV_OK;
}

void restartRegion(RegionContours& contours)
{
    contours.walk.assign(1, frameOf(contours, contours.region));
    contours.holding = false;
    contours.given = 0;
}

bool startNextRegion(RegionContours& contours)
{
    const uint32_t count = static_cast<uint32_t>(contours.isHole.size());
    while (contours.nextContour < count && contours.isHole[contours.nextContour]) ++contours.nextContour;
    if (contours.nextContour == count) return false;
    contours.region = contours.nextContour++;
    restartRegion(contours);
    return true;
}

// The walk: the region's outer contour corner by corner, and at each
// bridge the bridge's point, the hole all round back to its first corner
// (with the holes bridged to it), and the bridge's point again.
bool nextOutlinePoints(RegionContours& contours, std::vector<GridPoint>& points, size_t room)
{
    const std::vector<HoleBridge>& bridges = contours.bridges;
    const std::vector<size_t>& firstBridge = contours.firstBridge;
    std::vector<OutlineFrame>& walk = contours.walk;
    const size_t full = room > SIZE_MAX - points.size() ? SIZE_MAX : points.size() + room;
    while (!walk.empty()) {
        if (points.size() >= full) return false;
        OutlineFrame& f = walk.back();
        const size_t begin = contours.starts[f.contour];
        const size_t n = contours.starts[f.contour + 1] - begin;
        if (f.corner == n) {
            if (contours.isHole[f.contour]) givePoint(contours, points, contours.corners[begin]);
            walk.pop_back();
            if (!walk.empty()) givePoint(contours, points, walk.back().bridgePoint);
            continue;
        }
        if (!f.cornerOut) {
            givePoint(contours, points, contours.corners[begin + f.corner]);
            f.cornerOut = true;
            continue;
        }
        if (f.bridge < firstBridge[f.contour + 1] && bridges[f.bridge].edge == f.corner) {
            const HoleBridge& bridge = bridges[f.bridge++];
            f.bridgePoint = pointAlong(contours, bridge);
            givePoint(contours, points, f.bridgePoint);
            walk.push_back(frameOf(contours, bridge.hole));
            continue;
        }
        ++f.corner;
        f.cornerOut = false;
    }
    if (contours.holding && !(contours.given > 1 && contours.held == contours.first))
        points.push_back(contours.held);
    contours.holding = false;
    return true;
}

ConvertResult outlineRegions(const DrawnPixels& pixels, RegionOutlines& outlines, size_t room)
{
    outlines = RegionOutlines{};
    RegionContours contours;
    const ConvertResult found = findRegionContours(pixels, contours);
    if (found != CONV_OK) return found;
    try {
        while (startNextRegion(contours)) {
            while (!nextOutlinePoints(contours, outlines.points, room)) {
            }
            outlines.polygonEnds.push_back(outlines.points.size());
        }
    } catch (const std::bad_alloc&) {
        outlines = RegionOutlines{};
        return CONV_NO_MEMORY;
    }
    return CONV_OK;
}

ConvertResult startRegionWalk(DrawnPixels&& pixels, RegionWalk& walk)
{
    walk = RegionWalk{};
    try {
        walk.pixels = std::move(pixels);
        walk.wordsPerLine = walk.pixels.wordsPerRow;
        walk.starts.assign(size_t{walk.pixels.height + 1} * walk.wordsPerLine, 0);
        markContourStarts(walk);
    } catch (const std::bad_alloc&) {
        walk = RegionWalk{};
        return CONV_NO_MEMORY;
    }
    return CONV_OK;
}

void restartRegion(RegionWalk& walk)
{
    walk.walk.assign(1, traceFrameOf(walk.region.x, walk.region.y, false));
    walk.holding = false;
    walk.given = 0;
}

bool startNextRegion(RegionWalk& walk)
{
    // An outer contour starts on top of a drawn pixel, a hole's on top of an undrawn one.
    const size_t words = size_t{walk.pixels.height} * walk.wordsPerLine;
    while (walk.scanBits == 0) {
        if (walk.scanWord >= words) return false;
        walk.scanBits = walk.starts[walk.scanWord] & walk.pixels.words[walk.scanWord];
        ++walk.scanWord;
    }
    const int bit = std::countr_zero(walk.scanBits);
    walk.scanBits &= walk.scanBits - 1;
    const size_t word = walk.scanWord - 1;
    walk.region = GridPoint{static_cast<int32_t>((word % walk.wordsPerLine) * 64 + static_cast<size_t>(bit)),
                            static_cast<int32_t>(word / walk.wordsPerLine)};
    restartRegion(walk);
    return true;
}

// The walk: each contour traced from its first corner, giving every corner;
// at each point of an eastward edge where a hole's bridge ends, the point,
// the hole all round back to its first corner, and the point again.
bool nextOutlinePoints(RegionWalk& walk, std::vector<GridPoint>& points, size_t room)
{
    const DrawnPixels& pixels = walk.pixels;
    std::vector<TraceFrame>& frames = walk.walk;
    const size_t full = room > SIZE_MAX - points.size() ? SIZE_MAX : points.size() + room;
    while (!frames.empty()) {
        if (points.size() >= full) return false;
        TraceFrame& f = frames.back();
        if (f.state == TRACE_FIRST) {
            givePoint(walk, points, GridPoint{f.x, f.y});
            f.state = f.dx > 0 ? TRACE_CHECK : TRACE_MOVE;
            continue;
        }
        if (f.state == TRACE_CHECK) {
            f.state = TRACE_MOVE;
            int32_t holeY = 0;
            if (holeBridgedAt(walk, f.x, f.y, holeY)) {
                const GridPoint end{f.x, f.y};
                givePoint(walk, points, end);
                frames.push_back(traceFrameOf(end.x, holeY, true));
            }
            continue;
        }
        bool closed = false;
        for (;;) {
            const bool east = f.dx > 0;
            f.x += f.dx;
            f.y += f.dy;
            if (f.x == f.startX && f.y == f.startY) {
                closed = true;
                break;
            }
            const Step d{f.dx, f.dy};
            const Step next = turnAt(pixels, f.x, f.y, d);
            const bool turned = next.dx != d.dx || next.dy != d.dy;
            f.dx = static_cast<int8_t>(next.dx);
            f.dy = static_cast<int8_t>(next.dy);
            if (turned) givePoint(walk, points, GridPoint{f.x, f.y});
            if (east || next.dx > 0) {
                f.state = TRACE_CHECK;
                break;
            }
            if (turned) break;
        }
        if (!closed) continue;
        const GridPoint start{f.startX, f.startY};
        if (f.isHole) givePoint(walk, points, start);
        frames.pop_back();
        if (!frames.empty()) givePoint(walk, points, GridPoint{frames.back().x, frames.back().y});
    }
    if (walk.holding && !(walk.given > 1 && walk.held == walk.first)) points.push_back(walk.held);
    walk.holding = false;
    return true;
}

ConvertResult traceRegions(const DrawnPixels& pixels, RegionOutlines& outlines, size_t room)
{
    outlines = RegionOutlines{};
    try {
        RegionWalk walk;
        if (startRegionWalk(DrawnPixels(pixels), walk) != CONV_OK) return CONV_NO_MEMORY;
        while (startNextRegion(walk)) {
            while (!nextOutlinePoints(walk, outlines.points, room)) {
            }
            outlines.polygonEnds.push_back(outlines.points.size());
        }
    } catch (const std::bad_alloc&) {
        outlines = RegionOutlines{};
        return CONV_NO_MEMORY;
    }
    return CONV_OK;
}
