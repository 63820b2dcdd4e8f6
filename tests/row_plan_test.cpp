/*
 * Checks how a row height of mils / dpi, seldom a whole number, becomes a fixed main pass plus
 * extra mils in the rows whose number a divisor divides. buildRowPlan fills the plan,
 * extraPassWidth reads one row's extra from it, and drawingHeight and the pass sequence must
 * arrive at the same totals. With a negative scale the plan also holds a carry that extraPassWidth
 * changes, so those tests ask for rows from 0 upwards without gaps. The later tests check where
 * each pass lies in Y, with the sequence keeping its position from row to row.
 */
#include <gtest/gtest.h>

#include <vector>

#include "row_plan.h"

namespace {

std::vector<int32_t> divisorsOf(const RowPlan& plan)
{
    // Only the first divisorCount entries belong to the schedule; the rest of the array stays out
    // of the comparison.
    return std::vector<int32_t>(plan.divisors, plan.divisors + plan.divisorCount);
}

// Row heights (main pass plus extra pass) of the first `rows` rows.
std::vector<int32_t> heights(int32_t mils, int32_t dpi, int rows)
{
    RowPlan plan;
    buildRowPlan(mils, dpi, plan);
    std::vector<int32_t> result;
    // A negative rowWidth gives no main pass and counts as 0. Rows run upwards from 0 because
    // extraPassWidth may change the plan's carry.
    for (int k = 0; k < rows; ++k)
        result.push_back((plan.rowWidth > 0 ? plan.rowWidth : 0) + extraPassWidth(plan, k));
    return result;
}

int64_t totalHeight(int32_t mils, int32_t dpi, int rows)
{
    int64_t sum = 0;
    for (int32_t h : heights(mils, dpi, rows)) sum += h;
    return sum;
}

TEST(RowPlan, ScheduleTable)
{
    struct Case {
        int32_t mils, dpi, rowWidth;
        int16_t kind;
        std::vector<int32_t> divisors;
    };
    // Each divisor is dpi over what remains of the row, rounded up. For 10000/15 the remainder is
    // 10: 15/10 gives 2, whose share of 15/2, rounded down to 7, leaves 3, and 15/3 gives 5. As
    // shares are rounded down, 1/2 + 1/5 comes out slightly above the 2/3 needed.
    const Case cases[] = {
        {1000, 1000, 1, PLAN_EXACT, {}},
        {1000, 500, 2, PLAN_EXACT, {}},
        {1000, 300, 3, PLAN_ADD, {3}},
        {1000, 600, 1, PLAN_ADD, {2, 6}},
        {10000, 3001, 3, PLAN_ADD, {4, 13, 177, 3001}},
        {1000, 2000, 0, PLAN_ADD, {2}},
        {1000, 7, 142, PLAN_ADD, {2, 3, 7}},
        {10000, 15, 666, PLAN_ADD, {2, 5}},
        {-1000, 600, -1, PLAN_SUBTRACT, {2, 6}},
        {-1000, 300, -3, PLAN_SUBTRACT, {3}},
    };
    for (const Case& c : cases) {
        RowPlan plan;
        buildRowPlan(c.mils, c.dpi, plan);
        EXPECT_EQ(plan.rowWidth, c.rowWidth) << c.mils << "/" << c.dpi;
        EXPECT_EQ(plan.kind, c.kind) << c.mils << "/" << c.dpi;
        EXPECT_EQ(divisorsOf(plan), c.divisors) << c.mils << "/" << c.dpi;
        // A newly built plan has no hits left over from earlier rows.
        EXPECT_EQ(plan.carry, 0);
    }
}

TEST(RowPlan, RowHeightsOfTheWorkedResolutions)
{
    EXPECT_EQ(heights(1000, 300, 7), (std::vector<int32_t>{4, 3, 3, 4, 3, 3, 4}));
    EXPECT_EQ(totalHeight(1000, 300, 300), 1000);
    EXPECT_EQ(heights(1000, 600, 7), (std::vector<int32_t>{3, 1, 2, 1, 2, 1, 3}));
    EXPECT_EQ(totalHeight(1000, 600, 600), 1000);
    EXPECT_EQ(heights(1000, 2000, 4), (std::vector<int32_t>{1, 0, 1, 0}));
    // 42 is a multiple of 2, 3 and 7: 42 x 142 = 5964, and 21 + 14 + 6 = 41 extra mils. The exact
    // height would be 6000; the rounded divisors add the other 5.
    EXPECT_EQ(totalHeight(1000, 7, 42), 6005);
    EXPECT_EQ(totalHeight(10000, 15, 10), 6667);

    std::vector<int32_t> h = heights(10000, 3001, 53);
    // Row 0 is a multiple of all four divisors, so 3 + 4 = 7. Row 52 = 4 x 13 is hit twice, giving
    // 5.
    EXPECT_EQ(h[0], 7);
    EXPECT_EQ(h[4], 4);
    EXPECT_EQ(h[52], 5);
    EXPECT_EQ(h[1], 3);
}

TEST(RowPlan, SubtractCarriesHitsForward)
{
    RowPlan plan;
    buildRowPlan(-1000, 600, plan);
    std::vector<int32_t> extra;
    // A row has one mil to give and a hit takes it away. Row 0 is hit by 2 and 6, so it gives none
    // and one hit passes on to row 1, which gives none either. Row 2 is hit by 2. Row 3 has no hit
    // and nothing carried, so it gives 1.
    for (int k = 0; k < 12; ++k) extra.push_back(extraPassWidth(plan, k));
    EXPECT_EQ(extra, (std::vector<int32_t>{0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1}));

    buildRowPlan(-1000, 300, plan);
    extra.clear();
    for (int k = 0; k < 7; ++k) extra.push_back(extraPassWidth(plan, k));
    EXPECT_EQ(extra, (std::vector<int32_t>{0, 1, 1, 0, 1, 1, 0}));
}

TEST(RowPlan, ResolutionsBeyondSixteenBits)
{
    // 600.25 dpi: with 16-bit fields the second divisor would already be 0.
    // Worked by hand: remainders 39975, 9963, 1388, 24, 1.
    RowPlan plan;
    // 60025/39975 rounds up to 2; taking 60025/2 = 30012 from 39975 leaves 9963, which gives 7,
    // and so on down to 1, which gives 60025 itself.
    buildRowPlan(100000, 60025, plan);
    EXPECT_EQ(plan.rowWidth, 1);
    EXPECT_EQ(plan.kind, PLAN_ADD);
    EXPECT_EQ(divisorsOf(plan), (std::vector<int32_t>{2, 7, 44, 2502, 60025}));

    buildRowPlan(1000000000, 1, plan);  // 0.000001 dpi: a row of a million inches
    EXPECT_EQ(plan.rowWidth, 1000000000);
    EXPECT_EQ(plan.kind, PLAN_EXACT);
}

TEST(RowPlan, LargeScaledValuesKeepTheExpansionSound)
{
    // Rising divisors between 2 and the resolution whose unit fractions add
    // up to at least the missing fraction of a row.
    for (int32_t dpi : {2147483647, 2147483646, 1999999999, 1073741825, 999999937, 65537, 32768}) {
        // 1000 is below every resolution here, so rowWidth is 0 and the divisors alone make up the
        // height.
        for (int32_t mils : {1000000000, 1000, 10000000}) {
            RowPlan plan;
            buildRowPlan(mils, dpi, plan);
            ASSERT_EQ(plan.rowWidth, mils / dpi);
            int64_t missing = mils - int64_t{dpi} * plan.rowWidth;
            if (missing == 0) continue;
            ASSERT_GE(plan.divisorCount, 1);
            // The loop below indexes divisors up to this count, so a count out of range has to end
            // the test first.
            ASSERT_LE(plan.divisorCount, ROW_PLAN_MAX_DIVISORS);
            long double sum = 0;
            for (int j = 0; j < plan.divisorCount; ++j) {
                ASSERT_GE(plan.divisors[j], 2) << dpi;
                ASSERT_LE(plan.divisors[j], dpi);
                if (j > 0) {
                    ASSERT_GT(plan.divisors[j], plan.divisors[j - 1]);
                }
                sum += 1.0L / plan.divisors[j];
            }
            // At least, not equal, since rounding makes the divisors overshoot; the factor allows
            // for floating-point error in the sum.
            EXPECT_GE(sum * dpi, static_cast<long double>(missing) * (1 - 1e-15L)) << dpi;
            // 0 is a multiple of every divisor, so row 0 gets one mil from each.
            EXPECT_EQ(extraPassWidth(plan, 0), plan.divisorCount);
            EXPECT_GE(extraPassWidth(plan, 2147483647LL), 0);
        }
    }
}

TEST(RowPlan, DrawingHeightIsTheSumOfAllPasses)
{
    // Against the passes row by row, for exact, added and large schedules.
    const struct {
        int32_t mils;
        int32_t dpi;
    } resolutions[] = {{1000, 1000}, {1000, 300}, {10000, 3005}, {1000000000, 7}, {1000, 1},
                       {100000, 254}, {1000000000, 999999937}};
    for (const auto& r : resolutions) {
        for (uint32_t rows : {0u, 1u, 2u, 7u, 300u, 1001u}) {
            RowPlan plan;
            buildRowPlan(r.mils, r.dpi, plan);
            int64_t sum = 0;
            // 1001 rows of 142857142 mils exceed 32 bits, hence the 64-bit sum.
            for (uint32_t row = 0; row < rows; ++row) sum += plan.rowWidth + extraPassWidth(plan, row);
            EXPECT_EQ(drawingHeight(plan, rows), sum) << r.mils << "/" << r.dpi << ", " << rows << " rows";
        }
    }
    // 1000 mils / 300 dpi: 3 mils a row and 1/3 over, one extra mil in rows
    // 0, 3, 6, so 7 rows are 21 + 3 mils.
    RowPlan plan;
    buildRowPlan(1000, 300, plan);
    EXPECT_EQ(drawingHeight(plan, 7), 24);
}

}  // namespace

namespace {

struct PassText {
    int64_t y;
    int32_t width;
    bool extra;
    bool operator==(const PassText&) const = default;
};

std::vector<std::vector<PassText>> passesOfRows(int32_t mils, int32_t dpi, int rows)
{
    RowPlan plan;
    buildRowPlan(mils, dpi, plan);
    PassSequence sequence = startPassSequence(plan);
    // A row without passes keeps an empty entry, so the index stays the row number.
    std::vector<std::vector<PassText>> result;
    for (int row = 0; row < rows; ++row) {
        RowPasses passes = nextRowPasses(sequence);
        std::vector<PassText> ofRow;
        for (int k = 0; k < passes.count; ++k)
            ofRow.push_back({passes.pass[k].y, passes.pass[k].width, passes.pass[k].extra});
        result.push_back(ofRow);
    }
    return result;
}

TEST(PassSequence, EachRowsPassesInTheOrderOfTheFile)
{
    using Rows = std::vector<std::vector<PassText>>;
    // 300 dpi: a main pass of 3 in every row, an extra mil in rows 0 and 3.
    EXPECT_EQ(passesOfRows(1000, 300, 4),
              (Rows{{{0, 3, false}, {3, 1, true}}, {{4, 3, false}}, {{7, 3, false}}, {{10, 3, false}, {13, 1, true}}}));
    // 2000 dpi: no main pass, and odd rows get no pass at all.
    EXPECT_EQ(passesOfRows(1000, 2000, 4), (Rows{{{0, 1, true}}, {}, {{1, 1, true}}, {}}));
    // 7 dpi: row 0 is hit by all three divisors.
    EXPECT_EQ(passesOfRows(1000, 7, 2), (Rows{{{0, 142, false}, {142, 3, true}}, {{145, 142, false}}}));
    // A negative scale (PLAN_SUBTRACT): the carry is the sequence's own, so
    // a plan used before starts from the first row again.
    RowPlan plan;
    buildRowPlan(-1000, 600, plan);
    // Row 0 is hit twice, so this call leaves a hit in the plan's carry.
    extraPassWidth(plan, 0);
    PassSequence sequence = startPassSequence(plan);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(nextRowPasses(sequence).count, 0) << row;
    EXPECT_EQ(nextRowPasses(sequence).pass[0].width, 1);
}

TEST(PassSequence, EndsAtTheDrawingsHeight)
{
    for (int32_t dpi : {300, 7, 2000, 3001, 1000}) {
        RowPlan plan;
        buildRowPlan(1000, dpi, plan);
        PassSequence sequence = startPassSequence(plan);
        // The passes are dropped; the calls only move the sequence on. At 300 dpi, 500 rows end at
        // 1500 + 167 = 1667.
        for (int row = 0; row < 500; ++row) nextRowPasses(sequence);
        EXPECT_EQ(sequence.nextY, drawingHeight(plan, 500)) << dpi;
        EXPECT_EQ(sequence.nextRow, 500);
    }
}

}  // namespace
