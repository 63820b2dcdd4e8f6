// The narrowest drawn features and gaps of a bitmap, measured row by row
// while it is converted, and how many of them are narrower than a limit.
//
// A feature is a run of drawn pixels (those that become tracks), a gap a run
// of undrawn pixels between two drawn ones; both are measured across, along
// a row, and down, along a column. A feature may end at the edge of the
// bitmap; a gap always lies between drawn pixels, so the paper around the
// drawing is no gap. Lengths are in pixels; the caller turns them into mils.
//
// The rows are taken 64 pixels at a time as words, across and down in one
// pass. The bitmap is taken to lie on paper (undrawn pixels all around), so
// that the paper around the drawing needs no looking for. Across, a run is
// found by the first pixel of the run after it and is short when its own
// first pixel lies within the limit before that, for a whole word at once.
// Down, a run is short when its column changed within the limit's rows
// before it ends; what changed is kept for those rows, and a row that
// repeats the one before costs next to nothing.
//
// Before and after speak of the pixels' order along the row (pixel 0 sits in
// a word's highest bit, so an earlier pixel is a higher bit).
//
// The narrowest run is measured exactly below the limit, where it matters;
// a run at least as long as the limit counts as the limit (or 1 for a limit
// of 0).
//
// The reference it is checked against is the plain walk over the pixels, one
// at a time, along every row and down every column: walkPicture in
// tests/feature_measure_test.cpp, on random pictures of specks, bars and
// repeated rows.
#pragma once

#include <cstdint>

// Limits are at most this many pixels (5 mils at 12600 dots per inch), so
// that a run across shorter than the limit reaches back at most into the
// word before.
constexpr uint32_t FEATURE_MEASURE_CAP = 63;
constexpr uint32_t FEATURE_MEASURE_WORDS = 1024;  // 65535 pixels, the widest row

// The places below the limit that a measurement keeps, the first found.
constexpr uint32_t FEATURE_PLACES_KEPT = 10000;

enum class PlaceKind : uint8_t { Feature, Gap };
enum class PlaceDirection : uint8_t { Across, Down };

// One run below the limit: its first pixel, the leftmost across or the
// first measured down, as the column in the row (0 the row's first pixel)
// and the row in the order measured, and its length in pixels.
struct FeaturePlace {
    PlaceKind kind = PlaceKind::Feature;
    PlaceDirection direction = PlaceDirection::Across;
    uint8_t length = 0;  // below the limit, so at most FEATURE_MEASURE_CAP - 1
    uint32_t column = 0;
    uint32_t row = 0;
};

struct RunTally {
    uint64_t belowLimit = 0;                   // runs shorter than the limit
    uint32_t narrowest = FEATURE_MEASURE_CAP;  // shortest run seen, at most the limit
};

struct FeatureTally {
    RunTally featuresAcross;
    RunTally gapsAcross;
    RunTally featuresDown;
    RunTally gapsDown;
};

// How far a run's first pixel reaches across, so that the run before it is
// short: the limit less 2 pixels, by shifts of 1, 2, 4... and the rest, each
// spreading what the ones before spread; and into the word after.
struct FirstsReach {
    uint32_t shifts[6] = {};
    uint32_t steps = 0;
    uint32_t intoNext = 0;
};

// The state of one measurement: fixed in size (about 640 KiB), whatever the
// bitmap.
struct FeatureMeasure {
    uint32_t width = 0;
    uint32_t wordCount = 0;
    uint32_t pixelBytes = 0;
    uint64_t lastWordMask = 0;  // the pixels of the last word that lie in the row
    uint64_t drawnFlip = 0;     // all ones when the 0 bits are drawn
    uint32_t limitAcross = 0;   // runs shorter than this many pixels are below the limit
    uint32_t limitDown = 0;
    uint32_t capAcross = 1;  // the limits, at least 1: what a run that is not short counts as
    uint32_t capDown = 1;
    uint32_t window = 0;  // rows kept down: the limit less 1
    FirstsReach reach;
    // The processor counts the bits of a word, where that is known only
    // when the program runs; a test may clear it to take the portable count
    // that builds with the count known at compile time (WebAssembly,
    // -mpopcnt, other processors) always take.
    bool countsByInstruction = false;
    int64_t rowIndex = 0;      // rows measured so far
    int64_t lastMeasured = -1;  // the last row looked at word by word
    FeatureTally tally;
    uint64_t rowFeaturesBelow = 0;  // the last different row's runs across, for repeated rows
    uint64_t rowGapsBelow = 0;
    bool bytesKept = false;  // previousBytes holds the last row
    uint8_t previousBytes[FEATURE_MEASURE_WORDS * 8];  // the last row as stored
    uint64_t previous[FEATURE_MEASURE_WORDS];  // drawn pixels of the last row, pixel 0 in bit 63
    // What changed in the last `window` rows, row r in changes[r mod window];
    // the rows from `window` on stay clear (so that the first four can
    // always be read), and the last one takes the changes when nothing is
    // kept down.
    uint64_t changes[FEATURE_MEASURE_CAP][FEATURE_MEASURE_WORDS];
    // The first `placesWanted` places below the limit, in the order found.
    uint32_t placesWanted = 0;
    uint32_t placeCount = 0;
    uint32_t lastRowPlaces = 0;  // where the last row looked at began its places
    uint32_t lastRowPlacesEnd = 0;
    FeaturePlace places[FEATURE_PLACES_KEPT];
};

// Starts a measurement of rows `width` pixels wide (1..65535) whose 1 bits
// are drawn, or whose 0 bits are when `zeroBitsDrawn`. Limits above the cap
// are taken as the cap. Keeps the first `placesWanted` places below the
// limits (at most FEATURE_PLACES_KEPT).
void startFeatureMeasure(FeatureMeasure& measure, uint32_t width, bool zeroBitsDrawn,
                         uint32_t limitAcross, uint32_t limitDown, uint32_t placesWanted = 0);

// What the caller knows of a row: whether its pixels are those of the row
// before. A row the same as the one before costs next to nothing.
enum class RowChange { Unknown, Same, Different };

// Takes the next row in the order of conversion: the ceil(width / 8) bytes
// of a stored row, most significant bit first; no byte after them is read.
void measureRow(FeatureMeasure& measure, const uint8_t* row, RowChange change = RowChange::Unknown);

// Closes the runs that reach the last row and gives the tally.
FeatureTally finishFeatureMeasure(FeatureMeasure& measure);

// A place as the picture shows it, with row 0 at the top, for `rowCount`
// rows measured from the bottom row up (`bottomFirst`) or from the top down.
FeaturePlace placeAsShown(FeaturePlace place, uint32_t rowCount, bool bottomFirst);
