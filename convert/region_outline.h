// The drawn pixels of a bitmap as the outlines of their 8-connected
// regions: one polygon per region that covers exactly its pixels, its holes
// joined to it by zero-width bridges, so that a filled polygon without holes
// draws it.
//
// Coordinates are pixel corners on a grid whose y grows downwards, as KiCad
// shows a drawing: (0, 0) is the top left corner of the drawing, (width,
// height) its bottom right one. Row 0 of the grid is the drawing's top row,
// which is the last row the PCB file's tracks draw, so that the drawing
// looks the same in both.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bmp_header.h"
#include "convert_settings.h"

// The drawn pixels, one bit each, 64 to a word, bit x % 64 of word x / 64.
struct DrawnPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t wordsPerRow = 0;
    std::vector<uint64_t> words;  // height rows of wordsPerRow words
};

// Whether pixel (x, y) of the grid is drawn; false outside it.
inline bool isDrawn(const DrawnPixels& pixels, int64_t x, int64_t y)
{
    if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height) return false;
    const uint64_t word = pixels.words[static_cast<size_t>(y) * pixels.wordsPerRow + static_cast<size_t>(x >> 6)];
    return (word >> (x & 63)) & 1u;
}

// Reads the pixels of the bitmap as the tracks would draw them: the same
// header checks, size limits and row order, STYLE_TRACK_ZERO choosing which
// bit is drawn and STYLE_REVERSE_ROW mirroring every row. `headers` are
// those readBmpHeaders read from bitmapFile. Returns CONV_OK, or the code of
// the first check that fails (as the conversion would return it),
// CONV_BAD_BMP when the rows cannot be read, CONV_NO_MEMORY without memory
// for them.
ConvertResult readDrawnPixels(FILE* bitmapFile, const BmpHeaders& headers,
                              const ConvertSettings& settings, DrawnPixels& pixels);

struct GridPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const GridPoint&, const GridPoint&) = default;
};

// Every region's polygon, one after another: polygon k is points
// [polygonEnds[k-1], polygonEnds[k]) (from 0 for k = 0), closed implicitly
// from its last point to its first. Regions come in the order of their
// topmost, then leftmost pixel. Every edge is horizontal or vertical, and a
// polygon runs clockwise as KiCad shows it.
struct RegionOutlines {
    std::vector<GridPoint> points;
    std::vector<size_t> polygonEnds;
};

// Where a hole is joined to its region: its bridge ends `offset` grid units
// along edge `edge` (from corner `edge` to the next) of contour `contour`.
struct HoleBridge {
    uint32_t contour;
    uint32_t edge;
    int32_t offset;
    uint32_t hole;
};

// One contour on the way round a region's polygon.
struct OutlineFrame {
    uint32_t contour = 0;
    size_t corner = 0;        // the corner whose edge is next
    bool cornerOut = false;   // that corner given
    size_t bridge = 0;        // the next bridge on this contour
    GridPoint bridgePoint{};  // where the hole being walked round was joined
};

// The boundaries of a drawing's regions, and a walk round one region's
// polygon at a time, which gives its points a few at a time: a region may
// have most of the drawing's corners, and only those are held.
struct RegionContours {
    std::vector<GridPoint> corners;  // every contour's corners, one contour after another
    std::vector<size_t> starts;      // where each contour begins in corners, and one past the last
    std::vector<bool> isHole;        // a hole's first corner is its top left one
    std::vector<HoleBridge> bridges;  // by contour, then edge, then offset
    std::vector<size_t> firstBridge;  // contour c's bridges: [firstBridge[c], firstBridge[c + 1])
    uint32_t nextContour = 0;        // where startNextRegion goes on
    uint32_t region = 0;             // the outer contour walked round
    std::vector<OutlineFrame> walk;  // the walk's contours, the outer one first
    bool holding = false;            // a point held back, as the polygon's last might close on its first
    GridPoint held{};
    GridPoint first{};
    size_t given = 0;                // points of the polygon so far
};

// Finds the contours of `pixels` and the bridges of their holes. Returns
// CONV_OK, or CONV_NO_MEMORY (with `contours` empty) without memory for them.
ConvertResult findRegionContours(const DrawnPixels& pixels, RegionContours& contours);

// Starts the walk round the polygon of the next region, in the order of
// RegionOutlines; false when every region has had its turn.
bool startNextRegion(RegionContours& contours);

// Starts the walk round the same polygon again.
void restartRegion(RegionContours& contours);

// Appends the walk's next points to `points`, stopping once `room` more are
// there; true when the polygon's last point is in. Throws std::bad_alloc
// when `points` finds no memory.
bool nextOutlinePoints(RegionContours& contours, std::vector<GridPoint>& points, size_t room);

// Outlines the regions of `pixels`, all at once, taking `room` points of a
// polygon at a time. Returns CONV_OK, or CONV_NO_MEMORY (with `outlines`
// empty) when there is no memory for them.
ConvertResult outlineRegions(const DrawnPixels& pixels, RegionOutlines& outlines, size_t room = SIZE_MAX);

// The fast walk, which gives the same polygons in the same order as
// findRegionContours and nextOutlinePoints above (the plain walk, which the
// tests keep to check it against) but holds nothing per contour: beside the
// pixels, one bit per horizontal grid edge marks where a contour starts,
// and each polygon is traced straight from the pixels as it is given out.
// A hole's bridge is found from where it ends: from a point of an eastward
// edge, straight down between drawn pixels to the top left corner of a hole.

// One contour on the way round a region's polygon.
struct TraceFrame {
    int32_t startX = 0;  // the contour's first corner
    int32_t startY = 0;
    int32_t x = 0;       // where the walk is
    int32_t y = 0;
    int8_t dx = 0;       // the way on from there
    int8_t dy = 0;
    uint8_t state = 0;   // what is next at (x, y)
    bool isHole = false;
};

struct RegionWalk {
    DrawnPixels pixels;
    uint32_t wordsPerLine = 0;
    std::vector<uint64_t> starts;  // bit x of line y (0..height): a contour starts at corner (x, y)
    size_t scanWord = 0;           // where startNextRegion goes on
    uint64_t scanBits = 0;         // the outer contours' starts left in word scanWord - 1
    GridPoint region{};            // the outer contour's first corner
    std::vector<TraceFrame> walk;  // the walk's contours, the outer one first
    bool holding = false;          // as in RegionContours
    GridPoint held{};
    GridPoint first{};
    size_t given = 0;
};

// Takes `pixels` into `walk` and marks where each contour starts. Returns
// CONV_OK, or CONV_NO_MEMORY (with `walk` empty) without memory for the marks.
ConvertResult startRegionWalk(DrawnPixels&& pixels, RegionWalk& walk);

// As for RegionContours: the next region, the same one again, its points.
bool startNextRegion(RegionWalk& walk);
void restartRegion(RegionWalk& walk);
bool nextOutlinePoints(RegionWalk& walk, std::vector<GridPoint>& points, size_t room);

// Outlines the regions of `pixels` by the fast walk, as outlineRegions does by
// the plain one. Returns CONV_OK, or CONV_NO_MEMORY (with `outlines` empty).
ConvertResult traceRegions(const DrawnPixels& pixels, RegionOutlines& outlines, size_t room = SIZE_MAX);
