// The vertical schedule: how many mils of passes each pixel row gets, and
// the passes themselves in the order the file gets them.
//
// Every row gets a main pass of rowWidth = yMilsScaled / yDpiScaled whole
// mils. The fraction left over is spread over the rows by divisors found by
// a greedy expansion into unit fractions 1/d: under PLAN_ADD a row whose
// index is a multiple of some divisors gets one extra pass, as wide as the
// number of those divisors.
//
// Widths, the remainder, hit counts and divisors are 32-bit (with room for
// 32 divisors), so every positive resolution gets the schedule the
// expansion defines and nothing divides by zero; for resolutions whose
// values fit 16 bits the schedule is that of 16-bit fields.
#pragma once

#include <cstdint>

constexpr int16_t PLAN_EXACT = 0;     // the row height is whole
constexpr int16_t PLAN_ADD = 1;       // rowWidth falls short of the height
constexpr int16_t PLAN_SUBTRACT = 2;  // rowWidth exceeds it (negative yMilsScaled)

// Each step of the expansion at least halves a 31-bit remainder.
constexpr int ROW_PLAN_MAX_DIVISORS = 32;

struct RowPlan {
    int32_t rowWidth = 0;
    int16_t kind = PLAN_EXACT;
    int32_t divisors[ROW_PLAN_MAX_DIVISORS] = {};
    int16_t divisorCount = 0;
    // Hits still pending under PLAN_SUBTRACT; 64-bit so that no count of rows
    // can make it overflow.
    int64_t carry = 0;
};

// Works out the plan for yMilsScaled and yDpiScaled (> 0); carry is left 0.
void buildRowPlan(int32_t yMilsScaled, int32_t yDpiScaled, RowPlan& plan);

// The height in mils of all passes of `rowCount` rows: every main pass and
// every extra pass that extraPassWidth would give, worked out without going
// through the rows. Under PLAN_SUBTRACT (not reached from the command line)
// it is an upper bound that stays below 2^31.
int64_t drawingHeight(const RowPlan& plan, uint32_t rowCount);

// The width of the extra pass of row rowIndex (0 for the first converted
// row), 0 for none; rows must be asked in order, since PLAN_SUBTRACT carries
// from row to row. rowIndex is 64-bit: a top-down bitmap may have 2^31 rows.
int32_t extraPassWidth(RowPlan& plan, int64_t rowIndex);

// One pass: the tracks of one row drawn once, centred on y, as wide as width.
struct RowPass {
    int64_t y = 0;
    int32_t width = 0;
    bool extra = false;  // the row's extra pass, which follows its main pass
};

// The passes of one row: the main pass when rowWidth > 0, then the extra
// pass when the schedule gives the row one; count 0 leaves the row undrawn.
struct RowPasses {
    int count = 0;
    RowPass pass[2];
};

// The passes of a drawing, row after row from row 0, each pass at the Y
// that the passes before it reached. The row writer steps it once per row,
// and so does whatever works out what the drawing covers, so both see the
// same passes.
struct PassSequence {
    RowPlan plan;  // its own copy, whose carry the steps update
    int64_t nextRow = 0;
    int64_t nextY = 0;  // Y of the next pass
};

PassSequence startPassSequence(const RowPlan& plan);

// The passes of row nextRow; moves on to the next row.
inline RowPasses nextRowPasses(PassSequence& sequence)
{
    RowPasses row;
    if (sequence.plan.rowWidth > 0) {
        row.pass[0] = RowPass{sequence.nextY, sequence.plan.rowWidth, false};
        row.count = 1;
        sequence.nextY += sequence.plan.rowWidth;
    }
    const int32_t extra = extraPassWidth(sequence.plan, sequence.nextRow);
    if (extra != 0) {
        row.pass[row.count] = RowPass{sequence.nextY, extra, true};
        ++row.count;
        sequence.nextY += extra;
    }
    ++sequence.nextRow;
    return row;
}
