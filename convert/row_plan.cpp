#include "row_plan.h"

// a / b rounded up, for a, b > 0.
static int32_t divideRoundingUp(int32_t a, int32_t b) { return a / b + (a % b != 0 ? 1 : 0); }

void buildRowPlan(int32_t yMilsScaled, int32_t yDpiScaled, RowPlan& plan)
{
    const int32_t mils = yMilsScaled;
    const int32_t dpi = yDpiScaled;
    plan = RowPlan{};
    plan.rowWidth = mils / dpi;
    // |product| <= |mils|, so it cannot overflow.
    const int32_t product = dpi * plan.rowWidth;
    int32_t remainder;
    if (mils > product) {
        plan.kind = PLAN_ADD;
        remainder = mils - product;
    } else if (mils < product) {
        plan.kind = PLAN_SUBTRACT;
        remainder = product - mils;
    } else {
        plan.kind = PLAN_EXACT;
        return;
    }
    // 0 < remainder < dpi, and each step keeps it positive while at least
    // halving it, so 31 steps at most end on a remainder that divides dpi.
    int j = 0;
    plan.divisors[0] = divideRoundingUp(dpi, remainder);
    while (dpi % remainder != 0) {
        remainder -= dpi / plan.divisors[j];
        plan.divisors[j + 1] = divideRoundingUp(dpi, remainder);
        ++j;
    }
    plan.divisorCount = static_cast<int16_t>(j + 1);
}

int64_t drawingHeight(const RowPlan& plan, uint32_t rowCount)
{
    const int64_t rows = rowCount;
    int64_t height = plan.rowWidth > 0 ? rows * plan.rowWidth : 0;
    switch (plan.kind) {
    case PLAN_ADD:
        // Rows 0, d, 2d... below rowCount each get one mil more per divisor d.
        for (int j = 0; j < plan.divisorCount; ++j) height += (rows + plan.divisors[j] - 1) / plan.divisors[j];
        return height;
    case PLAN_SUBTRACT:
        // At most one extra mil per row, and none in row 0, which every
        // divisor divides.
        return height + (rows > 0 ? rows - 1 : 0);
    default:
        return height;
    }
}

int32_t extraPassWidth(RowPlan& plan, int64_t rowIndex)
{
    int64_t hitCount = 0;
    for (int j = 0; j < plan.divisorCount; ++j) {
        if (rowIndex % plan.divisors[j] == 0) ++hitCount;
    }
    switch (plan.kind) {
    case PLAN_ADD:
        return static_cast<int32_t>(hitCount);
    case PLAN_SUBTRACT:
        hitCount += plan.carry;
        if (hitCount == 0) return 1;
        plan.carry = hitCount - 1;
        return 0;
    default:
        return 0;
    }
}

PassSequence startPassSequence(const RowPlan& plan)
{
    PassSequence sequence;
    sequence.plan = plan;
    sequence.plan.carry = 0;
    return sequence;
}
