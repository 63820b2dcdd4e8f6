// Whether a board maker makes a bitmap's art as the program would draw it:
// each of the maker's rules for the layer's kind, judged by the disc
// measure, with the art's narrowest and its first places in millimetres.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "board_makers.h"
#include "convert_settings.h"
#include "fab_measure.h"

// How many places of a broken rule a verdict keeps, the first found.
constexpr uint32_t FAB_VERDICT_PLACES = 10000;

enum class FabRuleKind : uint8_t { Line, Gap, Coverage };

// A place in millimetres from the picture's top left corner (as an image
// viewer shows it), the middle of its first pixel.
struct FabPlaceMm {
    double xMm = 0;
    double yMm = 0;
    double widthMm = 0;
    FabPlace place;  // as the picture shows it
};

struct FabRuleVerdict {
    FabRuleKind kind = FabRuleKind::Line;
    double minimumMm = 0;  // lines and gaps: the maker's minimum
    double limit = 0;      // coverage: the largest share allowed
    bool broken = false;
    bool judged = true;  // false: coverage without a board size
    uint64_t placeCount = 0;
    bool countStopped = false;  // counting stopped at FAB_PLACES_COUNTED
    double narrowestMm = 0;     // the narrowest place, when there is one
    std::vector<FabPlaceMm> places;  // the first found, from the top of the picture down
    double share = 0;  // coverage: the art's share of the board's side
};

struct FabVerdict {
    const BoardMaker* maker = nullptr;
    LayerKind layerKind = LayerKind::Copper;
    bool passes = true;
    std::vector<FabRuleVerdict> rules;
    uint64_t drawnPixels = 0;
    double boxShare = 0;  // of the drawn pixels' box that the art covers
    double drawnMm2 = 0;  // the art's area
};

// What to judge: the resolutions in dots per inch, the style of the
// attribute (which bit is drawn) and the board's size for coverage
// (0 by 0 when not given).
struct FabJudging {
    double xDpi = 0;
    double yDpi = 0;
    uint8_t style = 0;
    int16_t layer = 1;
    double boardWidthMm = 0;
    double boardHeightMm = 0;
};

// The result of a judging that could not be done because a disc would be
// wider than FAB_DISC_CAP pixels at the resolution.
constexpr ConvertResult CONV_DISC_TOO_WIDE = -20;

// Whether the maker's discs for the layer's kind are at most FAB_DISC_CAP
// pixels at the resolutions: false where judgeBitmap would give
// CONV_DISC_TOO_WIDE.
bool fabDiscsFit(const BoardMaker& maker, const FabJudging& judging);

// Judges the bitmap in `bitmapFile` against `maker`'s rules. Returns
// CONV_OK with the verdict filled in; otherwise CONV_BAD_BMP (no BMP, or its
// rows end early), CONV_NOT_MONO, CONV_COMPRESSED, CONV_NO_MEMORY or
// CONV_DISC_TOO_WIDE, with `verdict` not to be used.
ConvertResult judgeBitmap(FILE* bitmapFile, const BoardMaker& maker, const FabJudging& judging,
                          FabVerdict& verdict);
