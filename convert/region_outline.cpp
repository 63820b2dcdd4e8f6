#include "region_outline.h"

#include <algorithm>
#include <cstdlib>
#include <bit>
#include <new>

#include "bitmap_rows.h"

namespace {

// Bit x of a row of pixels stored most significant bit first.
inline bool storedBit(const uint8_t* row, uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1u; }

void placeRow(const uint8_t* row, uint32_t width, uint8_t style, uint64_t* placed)
{
    const bool drawnBit = (style & STYLE_TRACK_ZERO) == 0;
    const bool reversed = (style & STYLE_REVERSE_ROW) != 0;
    for (uint32_t x = 0; x < width; ++x) {
        if (storedBit(row, x) != drawnBit) continue;
        const uint32_t at = reversed ? width - 1 - x : x;
        placed[at >> 6] |= uint64_t{1} << (at & 63);
    }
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

struct Contours {
    std::vector<GridPoint> corners;  // every contour's corners, one contour after another
    std::vector<size_t> starts;      // where each contour begins in corners, and one past the last
    std::vector<bool> isHole;
};

// Walks the contour through corner (x, y), leaving it in direction `d`, and
// appends its corners from that one on. Where two drawn pixels touch only at
// a corner the walk turns towards the undrawn ones, so that it goes round
// both drawn pixels: they are one region.
void walkContour(const DrawnPixels& pixels, int32_t x0, int32_t y0, Step d, WalkedEdges& walked,
                 Contours& contours)
{
    contours.corners.push_back(GridPoint{x0, y0});
    int32_t x = x0;
    int32_t y = y0;
    for (;;) {
        if (d.dy == 0) markWalked(walked, d.dx > 0 ? x : x - 1, y);
        x += d.dx;
        y += d.dy;
        if (x == x0 && y == y0) break;
        const Step left = leftOf(d);
        const Step right = rightOf(d);
        Step next = d;
        if (drawnInQuarter(pixels, x, y, d.dx + left.dx, d.dy + left.dy)) next = left;
        else if (!drawnInQuarter(pixels, x, y, d.dx + right.dx, d.dy + right.dy)) next = right;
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
void findContours(const DrawnPixels& pixels, Contours& contours)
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
void forEachEastEdge(const Contours& contours, Take take)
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

// The eastward edges ordered by line, then from left to right: counted into
// their lines first, so that only the few edges of one line are sorted.
std::vector<EastEdge> eastEdgesOf(const Contours& contours, uint32_t lineCount)
{
    std::vector<size_t> lineStart(size_t{lineCount} + 1, 0);
    forEachEastEdge(contours, [&](const EastEdge& e) { ++lineStart[static_cast<size_t>(e.y) + 1]; });
    for (uint32_t y = 0; y < lineCount; ++y) lineStart[y + 1] += lineStart[y];
    std::vector<EastEdge> edges(lineStart[lineCount]);
    std::vector<size_t> next(lineStart.begin(), lineStart.end() - 1);
    forEachEastEdge(contours, [&](const EastEdge& e) { edges[next[static_cast<size_t>(e.y)]++] = e; });
    for (uint32_t y = 0; y < lineCount; ++y)
        std::sort(edges.begin() + static_cast<ptrdiff_t>(lineStart[y]),
                  edges.begin() + static_cast<ptrdiff_t>(lineStart[y + 1]),
                  [](const EastEdge& p, const EastEdge& q) { return p.x0 < q.x0; });
    return edges;
}

// Where a hole is joined to its region: at `offset` along edge `edge` of
// contour `contour`.
struct Bridge {
    uint32_t contour;
    uint32_t edge;
    int32_t offset;
    uint32_t hole;
};

// The bridge of the hole whose top left corner is (hx, hy) runs up the grid
// line x = hx through drawn pixels on both sides, to the first point P where
// they stop: P lies on an eastward edge of a contour of the same region
// (outer, or a hole met earlier in the line by line search), which ends the
// bridge. When the pixel up and left of the corner is not drawn the bridge
// has no length: P is the corner, where the hole touches another contour of
// the region.
Bridge bridgeOf(const DrawnPixels& pixels, const Contours& contours,
                const std::vector<EastEdge>& eastEdges, uint32_t hole)
{
    const GridPoint corner = contours.corners[contours.starts[hole]];
    const int32_t hx = corner.x;
    int32_t y = corner.y;
    if (isDrawn(pixels, hx - 1, y - 1))
        while (isDrawn(pixels, hx - 1, y - 1) && isDrawn(pixels, hx, y - 1)) --y;
    const int32_t unitStart = isDrawn(pixels, hx - 1, y - 1) ? hx : hx - 1;
    // The last edge of line y that starts at or before unitStart holds it.
    auto after = std::upper_bound(eastEdges.begin(), eastEdges.end(), std::make_pair(y, unitStart),
                                  [](const std::pair<int32_t, int32_t>& key, const EastEdge& e) {
                                      return key.first != e.y ? key.first < e.y : key.second < e.x0;
                                  });
    const EastEdge& edge = *(after - 1);
    const size_t n = contours.starts[edge.contour + 1] - contours.starts[edge.contour];
    if (hx == edge.x1)  // at the edge's end: the start of the next one
        return Bridge{edge.contour, static_cast<uint32_t>((edge.edge + 1) % n), 0, hole};
    return Bridge{edge.contour, edge.edge, hx - edge.x0, hole};
}

// One contour being written out with the holes bridged to it.
struct Frame {
    uint32_t contour;
    size_t corner = 0;     // the corner whose edge is next
    bool cornerOut = false;  // that corner written
    size_t bridge;         // the next bridge on this contour
    GridPoint bridgePoint{};  // where the hole being written was joined
};

void putPoint(std::vector<GridPoint>& points, size_t polygonStart, GridPoint p)
{
    if (points.size() > polygonStart && points.back() == p) return;
    points.push_back(p);
}

GridPoint pointAlong(const Contours& contours, const Bridge& bridge)
{
    const size_t begin = contours.starts[bridge.contour];
    const size_t n = contours.starts[bridge.contour + 1] - begin;
    const GridPoint a = contours.corners[begin + bridge.edge];
    const GridPoint b = contours.corners[begin + (bridge.edge + 1) % n];
    const int32_t dx = b.x > a.x ? 1 : (b.x < a.x ? -1 : 0);
    const int32_t dy = b.y > a.y ? 1 : (b.y < a.y ? -1 : 0);
    return GridPoint{a.x + dx * bridge.offset, a.y + dy * bridge.offset};
}

// Writes the polygon of outer contour `outer`: its corners in order, and at
// each bridge the bridge's point, the hole all round back to its first
// corner (with the holes bridged to it), and the bridge's point again.
void writeRegion(const Contours& contours, const std::vector<Bridge>& bridges,
                 const std::vector<size_t>& firstBridge, uint32_t outer, RegionOutlines& outlines)
{
    std::vector<GridPoint>& points = outlines.points;
    const size_t polygonStart = points.size();
    std::vector<Frame> stack;
    stack.push_back(Frame{outer, 0, false, firstBridge[outer], {}});
    while (!stack.empty()) {
        Frame& f = stack.back();
        const size_t begin = contours.starts[f.contour];
        const size_t n = contours.starts[f.contour + 1] - begin;
        if (f.corner == n) {
            if (contours.isHole[f.contour]) putPoint(points, polygonStart, contours.corners[begin]);
            stack.pop_back();
            if (!stack.empty()) putPoint(points, polygonStart, stack.back().bridgePoint);
            continue;
        }
        if (!f.cornerOut) {
            putPoint(points, polygonStart, contours.corners[begin + f.corner]);
            f.cornerOut = true;
            continue;
        }
        if (f.bridge < firstBridge[f.contour + 1] && bridges[f.bridge].edge == f.corner) {
            const Bridge& bridge = bridges[f.bridge++];
            f.bridgePoint = pointAlong(contours, bridge);
            putPoint(points, polygonStart, f.bridgePoint);
            const uint32_t hole = bridge.hole;
            stack.push_back(Frame{hole, 0, false, firstBridge[hole], {}});
            continue;
        }
        ++f.corner;
        f.cornerOut = false;
    }
    if (points.size() > polygonStart + 1 && points.back() == points[polygonStart]) points.pop_back();
    outlines.polygonEnds.push_back(points.size());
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

ConvertResult outlineRegions(const DrawnPixels& pixels, RegionOutlines& outlines)
{
    outlines = RegionOutlines{};
    try {
        Contours contours;
        findContours(pixels, contours);
        const std::vector<EastEdge> eastEdges = eastEdgesOf(contours, pixels.height + 1);
        const uint32_t count = static_cast<uint32_t>(contours.isHole.size());
        // firstBridge[c] .. firstBridge[c + 1] are the bridges that end on
        // contour c, in the order of their edges and places along them.
        std::vector<Bridge> found;
        for (uint32_t c = 0; c < count; ++c)
            if (contours.isHole[c]) found.push_back(bridgeOf(pixels, contours, eastEdges, c));
        std::vector<size_t> firstBridge(size_t{count} + 1, 0);
        for (const Bridge& bridge : found) ++firstBridge[bridge.contour + 1];
        for (uint32_t c = 0; c < count; ++c) firstBridge[c + 1] += firstBridge[c];
        std::vector<Bridge> bridges(found.size());
        std::vector<size_t> next(firstBridge.begin(), firstBridge.end() - 1);
        for (const Bridge& bridge : found) bridges[next[bridge.contour]++] = bridge;
        found = std::vector<Bridge>{};
        for (uint32_t c = 0; c < count; ++c)
            std::sort(bridges.begin() + static_cast<ptrdiff_t>(firstBridge[c]),
                      bridges.begin() + static_cast<ptrdiff_t>(firstBridge[c + 1]),
                      [](const Bridge& p, const Bridge& q) {
                          return p.edge != q.edge ? p.edge < q.edge : p.offset < q.offset;
                      });
        for (uint32_t c = 0; c < count; ++c)
            if (!contours.isHole[c]) writeRegion(contours, bridges, firstBridge, c, outlines);
    } catch (const std::bad_alloc&) {
        outlines = RegionOutlines{};
        return CONV_NO_MEMORY;
    }
    return CONV_OK;
}
