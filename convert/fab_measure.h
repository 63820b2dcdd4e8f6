// Where art is too thin or too close for a board maker, measured as board
// makers measure it: with a disc of the minimum width.
//
// A drawn pixel is too thin where no disc of the minimum width, lying wholly
// within the drawn pixels, covers it (the drawn pixels less their opening by
// the disc). An undrawn pixel lies in a gap too narrow where the drawn
// pixels closed by the disc cover it: the undrawn pixels less their own
// opening, the paper around the bitmap counted as undrawn, so that the paper
// around the drawing is never a gap.
//
// A disc cannot reach into a convex corner, and fills a little of a concave
// one; such leftovers are no place. A place is an 8-connected patch of such
// pixels; one that touches pixels a disc covers needs at least
// `minimumPatch` pixels (the disc's width, or more where a square corner
// would leave more than that: large discs), while a speck or a hole that no
// disc reaches at all is a place however small.
//
// The disc is given by its width across and down in pixels (the two differ
// when the resolutions do). It is the pixels whose centres lie in the
// ellipse of those widths drawn in a box of that many pixels, so a line of
// that many pixels takes it and a line one pixel thinner does not.
//
// The rows stream in, in the order of conversion; a place is known once the
// rows the disc spans below it have come. Memory is bounded by the rows the
// disc spans, whatever the bitmap's height.
//
// The reference it is checked against is a plain placement of the disc at
// every pixel, one pixel at a time: tests/fab_measure_test.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "feature_measure.h"  // PlaceKind, PlaceDirection

// The widest disc measured, in pixels on either axis (0.15 mm at 43,000
// dots per inch).
constexpr uint32_t FAB_DISC_CAP = 255;

// A measurement stops counting places of a kind at this many: its tally
// then says so.
constexpr uint64_t FAB_PLACES_COUNTED = 10000;

// A disc's width in pixels across (along a row) and down (along a column).
// 0 or 1 on either axis measures nothing.
struct DiscPixels {
    uint32_t across = 0;
    uint32_t down = 0;
};

// The pixels a disc of `widthMils` takes on one axis at `dotsPerInch`: the
// fewest whole pixels as wide as the minimum. Gives 0 for a width or a
// resolution of 0 or less, and FAB_DISC_CAP + 1 beyond the cap.
uint32_t discPixelsFor(double widthMils, double dotsPerInch);

// One row of a disc: `length` pixels from `offset` in its box.
struct DiscSpan {
    uint32_t offset = 0;
    uint32_t length = 0;
};

// The disc's rows, top to bottom; empty when the disc measures nothing.
std::vector<DiscSpan> discSpans(DiscPixels disc);

// The fewest pixels a patch needs to be a place, for `disc`.
uint32_t minimumPatch(DiscPixels disc);

// One place: a patch of pixels too thin (Feature) or in a gap too narrow
// (Gap). `column` and `row` are its first pixel: the leftmost in its first
// row in the order measured; `lastColumn` and `lastRow` the leftmost in its
// last row. `width` is how narrow it is, in pixels on the
// axis `direction`: each pixel is measured across and down its run of its
// own kind and taken the narrower way (as a share of the disc), and the
// patch's width is the mean of its pixels' widths on the axis most of them
// took, to the nearest pixel; always below the disc.
struct FabPlace {
    PlaceKind kind = PlaceKind::Feature;
    PlaceDirection direction = PlaceDirection::Across;
    uint32_t width = 0;
    uint32_t column = 0;
    uint32_t row = 0;
    uint32_t lastColumn = 0;
    uint32_t lastRow = 0;
    uint64_t pixels = 0;
};

struct FabKindTally {
    uint64_t places = 0;
    bool stopped = false;  // places reached FAB_PLACES_COUNTED: there may be more
    // The narrowest place (the smallest `width` for its disc on its axis);
    // `places` 0 leaves it empty.
    FabPlace narrowest;
    // The narrowest widths of the places measured across and down, in
    // pixels; 0 where no place was measured that way.
    uint32_t narrowestAcross = 0;
    uint32_t narrowestDown = 0;
};

struct FabTally {
    FabKindTally features;
    FabKindTally gaps;
    DiscPixels featureDisc;  // the discs measured with
    DiscPixels gapDisc;
    uint64_t drawnPixels = 0;
    // The box of the drawn pixels, in the order measured; empty when
    // drawnPixels is 0.
    uint32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
};

// The measurement of one kind: the drawn pixels (features) or the undrawn
// ones (gaps). Rows are words of pixels with a margin of paper or drawing on
// either side, so that a disc may hang over the edge of the bitmap.
struct FabRowBits {
    std::vector<uint64_t> words;
    uint8_t fill = 0;  // 0 mixed, 1 all clear, 2 all set: the quick cases
};

// The widths of a patch's pixels, summed on each axis they were measured on.
struct FabWidthSums {
    uint64_t acrossPixels = 0, acrossSum = 0;
    uint64_t downPixels = 0, downSum = 0;
};

// A patch of uncovered pixels, kept by union and find over its runs: its
// place and sums are those of the whole patch only at its root, its pixels
// those its widths were measured on (each pixel once, across or down) until
// it is complete.
struct FabPatch {
    uint32_t parent = 0;
    uint32_t continued = UINT32_MAX;  // the last row collected that has a run of it
    FabPlace place;
    FabWidthSums widths;
    bool besideCovered = false;  // touches a pixel of the set that a disc covers
};

// A run of uncovered pixels, with the widths of its own pixels.
struct FabRun {
    uint32_t first = 0;  // pixels first..last of a row
    uint32_t last = 0;
    uint32_t patch = 0;
    bool touched = false;  // a run of the next row touches it: its patch goes on
    FabWidthSums widths;
};

// Rows of a ring that may share their words: `at[j]` is the buffer of row j,
// `uses` how many rows share each buffer and `version` what it holds (two
// rows of the same version hold the same pixels), so that a row the same as
// another costs no pass over its words.
struct FabSharedRows {
    std::vector<FabRowBits> buffers;
    std::vector<uint32_t> uses;
    std::vector<uint64_t> version;
    std::vector<uint32_t> at;
    std::vector<uint32_t> unused;  // the buffers no row uses
};

struct FabKindMeasure {
    bool active = false;
    PlaceKind kind = PlaceKind::Feature;
    bool outsideSet = false;  // the paper around the bitmap belongs to the set
    DiscPixels disc;
    uint32_t minimumPatch = 0;
    uint32_t margin = 0;  // words of margin on either side
    uint32_t words = 0;   // words of a row with its margins
    std::vector<DiscSpan> spans;
    std::vector<uint32_t> lengths;      // the spans' distinct lengths, ascending
    std::vector<uint32_t> spanLength;   // each disc row's index into `lengths`
    std::vector<FabRowBits> rows;       // the set, the last 2 * down rows
    std::vector<uint64_t> rowVersions;  // beside `rows`: equal for rows known to be the same
    std::vector<FabRowBits> eroded;     // a row eroded by each length
    // fitAt[j]: where the disc whose top row is j rows above the last row
    // taken fits, as far as its rows 0..j say; the last is complete.
    FabSharedRows fits;
    std::vector<FabRowBits> dilated;    // the complete fit dilated by each length
    // coverAt[j]: what the complete fits so far cover of the row j rows
    // below that fit's top row; the first is complete.
    FabSharedRows covers;
    uint64_t fitVersion = 0;        // the complete fit's version at the last step
    uint64_t coverVersion = 0;      // the complete cover's, and its row's, when `scratch` was made
    uint64_t coverRowVersion = 0;
    uint32_t fitSteps = 0;          // the steps the complete fit has stayed the same, this one included
    uint64_t versions = 0;          // the last version given
    // A row is collected a step after its uncovered pixels are known, once
    // those of the row below it are.
    FabRowBits scratch;     // the uncovered pixels of the row to be collected
    FabRowBits lastBare;    // of the row before it, as collected
    FabRowBits bareNext;    // of the row after it
    FabRowBits opened;      // the set's pixels a disc covers, in the row to be collected
    FabRowBits lastOpened;  // and in the row before it
    FabRowBits openedNext;  // and in the row after it
    std::vector<FabPatch> patches;
    std::vector<uint32_t> freePatches;    // patches of the pool no run reaches any more
    std::vector<uint32_t> endedPatches;   // and those that become so with the row collected
    std::vector<uint32_t> joinedPatches;  // patches joined to others in the row collected
    std::vector<uint32_t> joinedBefore;   // and in the row before
    std::vector<FabRun> lastRuns;         // the runs of the row before
    std::vector<FabRun> runs;
    std::vector<const uint64_t*> window;  // the rows around the one whose patches are collected
    std::vector<uint64_t> above, below;   // a word's pixels by the rows above/below them all set
    std::vector<uint64_t> runDown;        // and by their run down reaching each length
    std::vector<uint64_t> runDownAt;      // which word of the row each length of runDown was worked out for
    std::vector<uint32_t> acrossFrom;     // by a run's run across: the run down from which it is measured across
    std::vector<uint64_t> clearWords;     // a row of clear words, read for a row told clear by its fill
    int64_t skew = 0;                     // turns the rings by the steps skipped
};

struct FabMeasure {
    uint32_t width = 0;
    uint32_t pixelBytes = 0;
    uint32_t bitmapWords = 0;
    uint64_t drawnFlip = 0;
    bool countsByInstruction = false;  // the processor counts a word's bits in one instruction
    uint32_t placesWanted = 0;
    uint32_t realRows = 0;
    uint32_t sameRows = 0;           // the last rows taken that are the same, the last one included
    std::vector<uint8_t> lastBytes;  // the last bitmap row taken
    uint64_t lastRowDrawn = 0;       // its drawn pixels, first and last
    uint32_t lastRowFirst = 0, lastRowLast = 0;
    FabKindMeasure features;
    FabKindMeasure gaps;
    FabTally tally;
    std::vector<FabPlace> places;  // the first placesWanted, in the order completed
};

// Starts a measurement of rows `width` pixels wide (1..65535) whose 1 bits
// are drawn, or whose 0 bits are when `zeroBitsDrawn`, with the disc
// `feature` for thin features and `gap` for narrow gaps; keeps the first
// `placesWanted` places. Returns false, with nothing to measure, when a disc
// is over FAB_DISC_CAP or the memory cannot be had.
bool startFabMeasure(FabMeasure& measure, uint32_t width, bool zeroBitsDrawn, DiscPixels feature,
                     DiscPixels gap, uint32_t placesWanted);

// Takes the next row in the order of conversion: the ceil(width / 8) bytes
// of a stored row, most significant bit first; no byte after them is read.
void measureFabRow(FabMeasure& measure, const uint8_t* row);

// Takes the paper below the last row, closes the places and gives the tally.
FabTally finishFabMeasure(FabMeasure& measure);

// A place as the picture shows it, with row 0 at the top, for `rowCount`
// rows measured from the bottom row up (`bottomFirst`) or from the top down:
// its first pixel is then the leftmost of its top row, whichever way the
// rows were measured.
FabPlace fabPlaceAsShown(FabPlace place, uint32_t rowCount, bool bottomFirst);
