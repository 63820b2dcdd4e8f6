// The figures of the notes on rows, worked out by hand from the passes.
#include <gtest/gtest.h>

#include "row_coverage.h"
#include "row_plan.h"

namespace {

RowPlan planFor(int32_t mils, int32_t dpi)
{
    RowPlan plan;
    buildRowPlan(mils, dpi, plan);
    return plan;
}

TEST(RowCoverage, SlitsEmptyRowsAndTheBandAlongTopEdges)
{
    const struct {
        int32_t mils, dpi;
        int64_t rows;
        double widestSlit;
        double topLow, topHigh;  // equal for none
        int64_t rowsWithoutPass;
    } cases[] = {
        // 3 mils and an extra 1 at Y + 3 in rows 0, 3, 6: the main pass ends
        // at Y + 1.5, the extra one starts at Y + 2.5. Row 6's slit is an
        // ordinary one, not a band at the top.
        {1000, 300, 7, 1.0, 0, 0, 0},
        {1000, 250, 9, 0.0, 0, 0, 0},
        // Passes of 1 and 2 at Y 0 and 1 reach 2; row 1's pass at Y 3 starts at 2.5.
        {1000, 600, 12, 0.5, 0, 0, 0},
        // Row 0's 142-mil pass reaches 71; row 1's at Y 145 starts at 74.
        // Row 0's extra pass of 3 at 142 starts at 140.5: 69.5 mils that row
        // 1 covers. Row 2's pass at 287 reaches 358, its extra pass of 1 at
        // 429 starts at 428.5: the widest band where the rows after it are
        // blank. Row 70's extra pass of 2 leaves 70.
        {1000, 7, 71, 3.0, 358, 428.5, 0},
        {1000, 7, 2, 3.0, 71, 140.5, 0},
        // 6 mils with extras of 2 (row 0) and 1 (row 2): 3 to 5 between rows
        // 0 and 1; row 2's pass at 14 reaches 17, its extra at 20 starts at 19.5.
        {1000, 150, 3, 2.0, 17, 19.5, 0},
        // Passes of 1 at Y 0, 1, 2 in rows 0, 2, 4: they touch; rows 1 and 3
        // get none.
        {1000, 2000, 5, 0.0, 0, 0, 2},
        {1000, 2000, 6, 0.0, 0, 0, 3},
        // A single row at 7 dpi: its own extra pass stands 69.5 mils above it.
        {1000, 7, 1, 0.0, 71, 140.5, 0},
        {1000, 300, 0, 0.0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        RowCoverage coverage = rowCoverage(planFor(c.mils, c.dpi), c.rows);
        EXPECT_EQ(coverage.rows, c.rows);
        EXPECT_EQ(coverage.widestSlit, c.widestSlit) << c.dpi << " dpi, " << c.rows << " rows";
        EXPECT_EQ(coverage.topBand.low, c.topLow) << c.dpi << " dpi, " << c.rows << " rows";
        EXPECT_EQ(coverage.topBand.high, c.topHigh) << c.dpi << " dpi, " << c.rows << " rows";
        EXPECT_EQ(coverage.topBandWidth, c.topHigh - c.topLow) << c.dpi << " dpi, " << c.rows << " rows";
        EXPECT_EQ(coverage.rowsWithoutPass, c.rowsWithoutPass) << c.dpi << " dpi, " << c.rows << " rows";
    }
}

TEST(RowCoverage, SlantedTracksStandCloserSquareToThemselves)
{
    const double slant = 1.0440306508910550;  // sqrt(1 + 0.3^2)
    // 300 dpi slanted at 0.3, square to the tracks: row 0's main pass is
    // centred on 0 and ends at 1.5; row 1's, 4 / slant away, starts at
    // 4 / slant - 1.5, below row 0's extra pass at 3 / slant - 0.5. Row 3's
    // extra pass has no row above it: 3 / slant - 2 from its main pass.
    RowCoverage coverage = rowCoverage(planFor(1000, 300), 4, 0.3);
    EXPECT_NEAR(coverage.widestSlit, 4.0 / slant - 3.0, 1e-12);
    EXPECT_NEAR(coverage.topBandWidth, 3.0 / slant - 2.0, 1e-12);
    // 7 dpi, one row: the extra pass of 3 at 142 / slant, the main pass
    // ending at 71; at X 0 the band starts at Y 71 x slant.
    coverage = rowCoverage(planFor(1000, 7), 1, 0.3);
    EXPECT_EQ(coverage.widestSlit, 0.0);
    EXPECT_NEAR(coverage.topBandWidth, 142.0 / slant - 1.5 - 71.0, 1e-9);
    EXPECT_NEAR(coverage.topBand.low, 71.0 * slant, 1e-9);
    // Rows of 142 mils: the 3 mils between rows 0 and 1 close, since
    // 145 / slant - 71 < 71.
    EXPECT_EQ(rowCoverage(planFor(1000, 7), 71, 0.3).widestSlit, 0.0);
}

TEST(RowCoverage, SkewSpreadOfTheRoundedEnds)
{
    const struct {
        double ratio;
        int32_t width;
        double spread;
    } cases[] = {
        {0.0, 1000, 0.0},
        // Offsets 0, 0, 1, 1, 2: errors 0, -0.5, 0, -0.5, 0. A track ending at
        // X 1 lies 0.5 below one from 0 to 2.
        {0.5, 4, 0.5},
        {0.5, 1, 0.0},  // the only track is from 0 to 1
        // The double nearest 0.3 is a little less: 10 x 0.3 truncates to 2,
        // an error of almost -1, while 27 x 0.3 errs by -0.1 and 0 by 0. A
        // track ending at X 10 lies 1 - 0.1 x 10 / 27 below one from 0 to 27.
        {0.3, 30, 1.0 - 1.0 / 27.0},
        {-0.3, 30, 1.0 - 1.0 / 27.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(widestSkewSpread(c.ratio, c.width), c.spread, 1e-9) << c.ratio << ", " << c.width;
}

TEST(RowCoverage, SlitsBetweenRowsMovedApart)
{
    const struct {
        int32_t mils, dpi;
        int64_t rows;
        double spread;
        double ratio;
        double widest;
    } cases[] = {
        // Whole-mil rows touch: any spread opens a slit as wide.
        {1000, 250, 2, 0.5, 0.0, 0.5},
        {1000, 250, 1, 0.5, 0.0, 0.0},  // no neighbouring rows
        // 300 dpi: after a row with its extra mil the next row overlaps it by
        // a mil, so only the spread beyond that shows; after the other rows
        // the whole spread does.
        {1000, 300, 2, 0.96, 0.0, 0.0},
        {1000, 300, 3, 0.96, 0.0, 0.96},
        {1000, 300, 2, 1.25, 0.0, 0.25},
        // 7 dpi: 71 to 74 between rows 0 and 1, and the spread on top.
        {1000, 7, 2, 0.5, 0.0, 3.5},
        // Slanted at 0.3, square to the tracks: the 4 mils between the rows'
        // centre lines and the spread, over sqrt(1.09) = 1.0440307, less a
        // width of 4. Rows of 40 mils stay covered.
        {1000, 250, 2, 1.0 - 1.0 / 27.0, 0.3, (5.0 - 1.0 / 27.0) / 1.0440306508910550 - 4.0},
        {1000, 250, 2, 1.0 - 1.0 / 27.0, -0.3, (5.0 - 1.0 / 27.0) / 1.0440306508910550 - 4.0},
        {1000, 25, 2, 1.0, 0.3, 0.0},
        // 2000 dpi: the passes of rows 0 and 2 touch.
        {1000, 2000, 3, 0.5, 0.0, 0.5},
        {1000, 2000, 2, 0.5, 0.0, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(widestSlitApart(planFor(c.mils, c.dpi), c.rows, c.spread, c.ratio), c.widest, 1e-12)
            << c.dpi << " dpi, " << c.rows << " rows, spread " << c.spread;
}

TEST(RowCoverage, WholeMilRowsNextToARow)
{
    const struct {
        int32_t mils, dpi;
        int64_t above, below;
    } cases[] = {
        {1000, 300, 4, 2},        // 3.33 mils: 250 or 500 dpi (3 does not divide 10^9)
        {1000, 600, 2, 1},        // 1.67 mils: 500 or 1000 dpi
        {1000, 7, 160, 128},      // 142.86 mils: 6.25 or 7.8125 dpi
        {1000, 2000, 1, 0},       // 0.5 mils: 1000 dpi, none below
        {100000, 7227, 16, 10},   // 72.27 dpi, 13.84 mils: 62.5 or 100 dpi
        // 333333333.33 mils: 2^8 x 5^9 and 2^7 x 5^9
        {1000000000, 3, 500000000, 250000000},
    };
    for (const auto& c : cases) {
        WholeMilRows rows = wholeMilRowsAround(c.mils, c.dpi);
        EXPECT_EQ(rows.above, c.above) << c.mils << "/" << c.dpi;
        EXPECT_EQ(rows.below, c.below) << c.mils << "/" << c.dpi;
    }
}

}  // namespace
