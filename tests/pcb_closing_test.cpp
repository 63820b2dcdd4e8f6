// How a run ends for its PCB file: the decision taken once the stream is
// closed, for every way of writing, result, close and late link.

#include <gtest/gtest.h>

#include "pcb_closing.h"

namespace {

using Mode = PcbWriteMode;
using Step = PcbLastStep;

struct ClosingCase {
    Mode mode;
    ConvertResult result;
    bool finished;
    bool targetIsTheBitmap;
    ConvertResult reported;
    Step step;
    bool refusedAsTheBitmap;
};

TEST(PcbClosing, EachWayOfWritingSettlesAsTheNameRequires)
{
    const ClosingCase cases[] = {
        // Beside the file: only a complete, cleanly closed file replaces it.
        {Mode::Replace, CONV_OK, true, false, CONV_OK, Step::Rename, false},
        {Mode::Replace, CONV_OK, false, false, CONV_WRITE_ERROR, Step::RemoveTemporary, false},
        {Mode::Replace, CONV_BAD_BMP, true, false, CONV_BAD_BMP, Step::RemoveTemporary, false},
        {Mode::Replace, CONV_WRITE_ERROR, false, false, CONV_WRITE_ERROR, Step::RemoveTemporary, false},
        {Mode::Replace, CONV_DECLINED, true, false, CONV_DECLINED, Step::RemoveTemporary, false},
        {Mode::Replace, CONV_TOO_TALL, true, false, CONV_TOO_TALL, Step::RemoveTemporary, false},
        // A link to the bitmap put at the target meanwhile: never renamed over.
        {Mode::Replace, CONV_OK, true, true, CONV_OK, Step::RemoveTemporary, true},
        {Mode::Replace, CONV_OK, false, true, CONV_WRITE_ERROR, Step::RemoveTemporary, false},
        // In place: the conversion empties the file on its own failures; a
        // failed close after a complete one is emptied here.
        {Mode::InPlace, CONV_OK, true, false, CONV_OK, Step::Keep, false},
        {Mode::InPlace, CONV_OK, false, false, CONV_WRITE_ERROR, Step::EmptyInPlace, false},
        {Mode::InPlace, CONV_NOT_MONO, false, false, CONV_NOT_MONO, Step::Keep, false},
        // A device or FIFO holds nothing to tidy; a failed close still fails.
        {Mode::Direct, CONV_OK, true, false, CONV_OK, Step::Keep, false},
        {Mode::Direct, CONV_OK, false, false, CONV_WRITE_ERROR, Step::Keep, false},
        {Mode::Direct, CONV_WRITE_ERROR, false, false, CONV_WRITE_ERROR, Step::Keep, false},
    };
    int index = 0;
    for (const ClosingCase& c : cases) {
        PcbClosing closing = decidePcbClosing(c.mode, c.result, c.finished, c.targetIsTheBitmap);
        EXPECT_EQ(closing.result, c.reported) << "case " << index;
        EXPECT_EQ(closing.step, c.step) << "case " << index;
        EXPECT_EQ(closing.isTheBitmap, c.refusedAsTheBitmap) << "case " << index;
        ++index;
    }
}

}  // namespace
