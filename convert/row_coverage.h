// What the passes of a drawing cover across its rows, worked out from the
// pass sequence that writes the file: the slits that filled areas show
// between rows, the rows left without a track, and the row heights at which
// rows are whole mils.
//
// A track of width w covers w/2 on either side of its centre line,
// everywhere between its two ends. In a filled area every pass has a track
// at the same X, so a band that no pass covers is a slit: a hair line
// without copper. Slits are measured square to the tracks: with a skew ratio
// the tracks slant, so the rows' distance in Y shrinks by sqrt(1 + ratio^2)
// while each track keeps its width. (A track whose ends round to a flatter
// or steeper slope than the ratio's differs a little.)
#pragma once

#include <cstdint>
#include <vector>

#include "row_plan.h"

// A band of Y in mils, from low to high; empty when they are equal.
struct UncoveredBand {
    double low = 0.0;
    double high = 0.0;
};

struct RowCoverage {
    int64_t rows = 0;
    int64_t rowsWithoutPass = 0;  // rows the schedule draws with no pass: no track at all
    // The widest band between rows, in mils, apart from the band at the top
    // edge below.
    double widestSlit = 0.0;
    // The widest band along the top edge of a filled area: beside a row
    // whose next rows are blank, a band that only those rows would have
    // covered (as where a narrow extra pass stands above a wide main pass,
    // which inside the area the next row's main pass covers). It shows
    // wherever an area ends, and so at the drawing's last row. Its width,
    // and where it first lies in Y at X 0; 0 and empty for none.
    double topBandWidth = 0.0;
    UncoveredBand topBand;
};

// Every pass of the `rowCount` rows, from the first to the last, with the
// tracks slanted by `ratio`.
RowCoverage rowCoverage(const RowPlan& plan, int64_t rowCount, double ratio = 0.0);

// Skew moves each track end by trunc(X x ratio), a whole number of mils, so
// a track's centre line deviates from the exact slant by a blend of the
// rounding errors at its two ends, and two tracks whose ends lie at
// different X are not quite parallel. This is how much further apart, at
// most, the centre lines of two tracks within X 0 to widthMils can stand at
// some X than their rows do; 0 without skew.
double widestSkewSpread(double ratio, int32_t widthMils);

// The widest slit between neighbouring rows when, at some X, the rows from
// a row boundary up stand `spread` mils (in Y) further from the rows below
// it than the schedule places them, with the tracks slanted by `ratio`; 0
// when every boundary stays covered. Bands within the rows on either side
// are the ones of rowCoverage.
double widestSlitApart(const RowPlan& plan, int64_t rowCount, double spread, double ratio);

// Every row height of n whole mils whose resolution 1000 / n dots per inch
// has at most six decimals (n divides 10^9), the least first.
std::vector<int64_t> wholeMilRowHeights();

// Row heights of n whole mils whose resolution 1000 / n dots per inch has at
// most six decimals (n divides 10^9), next to a row of yMilsScaled /
// yDpiScaled mils: the least n at or above the row rounded up, and the
// greatest n at or below it rounded down; 0 where there is none.
struct WholeMilRows {
    int64_t above = 0;
    int64_t below = 0;
};
WholeMilRows wholeMilRowsAround(int32_t yMilsScaled, int32_t yDpiScaled);

// The board area of Autotrax, which PCB programs such as pcb-rnd hold to: a
// drawing fits when neither side is longer than this many mils.
constexpr int32_t AUTOTRAX_AREA_MILS = 32000;

// The row heights of n whole mils (n divides 10^9, as above) from `least`
// mils up at which a drawing of `widthPixels` x `rows` pixels, whose pixels
// are n mils across and down, fits the board area; in rising order, empty
// when none does.
std::vector<int64_t> wholeMilRowsThatFit(int64_t widthPixels, int64_t rows, int64_t least = 1);
