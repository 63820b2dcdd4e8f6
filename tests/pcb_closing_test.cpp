// How a run ends for its PCB file: the step taken once the stream is
// closed, for every way of writing, outcome, close and late link, and the
// result the run then reports.

#include <gtest/gtest.h>

#include "pcb_closing.h"

namespace {

using Mode = PcbWriteMode;
using Step = PcbLastStep;

struct StepCase {
    Mode mode;
    bool complete;
    bool closed;
    bool targetIsTheBitmap;
    Step step;
};

TEST(PcbClosing, OnlyACompleteCleanlyClosedStagedFileTakesTheTargetsPlace)
{
    const StepCase cases[] = {
        {Mode::Staged, true, true, false, Step::Commit},
        {Mode::Staged, true, false, false, Step::Discard},
        {Mode::Staged, false, true, false, Step::Discard},
        {Mode::Staged, false, false, false, Step::Discard},
        // A link to the bitmap put at the target meanwhile: never replaced.
        {Mode::Staged, true, true, true, Step::Discard},
        // A device or FIFO holds nothing to tidy.
        {Mode::Direct, true, true, false, Step::Keep},
        {Mode::Direct, true, false, false, Step::Keep},
        {Mode::Direct, false, true, false, Step::Keep},
    };
    int index = 0;
    for (const StepCase& c : cases) {
        EXPECT_EQ(decidePcbLastStep(c.mode, c.complete, c.closed, c.targetIsTheBitmap), c.step)
            << "case " << index;
        ++index;
    }
}

struct ResultCase {
    ConvertResult result;
    PcbFinish finish;
    ConvertResult reported;
    bool refusedAsTheBitmap;
};

TEST(PcbClosing, AFileNotWrittenOrNotPutInPlaceIsAWriteError)
{
    const ResultCase cases[] = {
        {CONV_OK, {true, false}, CONV_OK, false},
        {CONV_OK, {false, false}, CONV_WRITE_ERROR, false},
        {CONV_OK, {true, true}, CONV_OK, true},
        // A failed conversion keeps its own result, whatever the close did.
        {CONV_BAD_BMP, {true, false}, CONV_BAD_BMP, false},
        {CONV_NOT_MONO, {false, false}, CONV_NOT_MONO, false},
        {CONV_WRITE_ERROR, {false, false}, CONV_WRITE_ERROR, false},
        {CONV_DECLINED, {true, false}, CONV_DECLINED, false},
        {CONV_TOO_TALL, {false, false}, CONV_TOO_TALL, false},
    };
    int index = 0;
    for (const ResultCase& c : cases) {
        PcbClosing closing = decidePcbClosing(c.result, c.finish);
        EXPECT_EQ(closing.result, c.reported) << "case " << index;
        EXPECT_EQ(closing.isTheBitmap, c.refusedAsTheBitmap) << "case " << index;
        ++index;
    }
}

}  // namespace
