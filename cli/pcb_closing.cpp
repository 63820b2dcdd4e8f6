#include "pcb_closing.h"

PcbClosing decidePcbClosing(PcbWriteMode mode, ConvertResult result, bool finished,
                            bool targetIsTheBitmap)
{
    // A close that fails after a complete conversion may have lost the end.
    const ConvertResult settled = result == CONV_OK && !finished ? CONV_WRITE_ERROR : result;
    switch (mode) {
    case PcbWriteMode::Replace:
        if (settled == CONV_OK && targetIsTheBitmap) return {settled, PcbLastStep::RemoveTemporary, true};
        return {settled, settled == CONV_OK ? PcbLastStep::Rename : PcbLastStep::RemoveTemporary, false};
    case PcbWriteMode::InPlace:
        // The conversion empties the file itself on its own failures.
        return {settled, settled != result ? PcbLastStep::EmptyInPlace : PcbLastStep::Keep, false};
    case PcbWriteMode::Direct:
    default:
        return {settled, PcbLastStep::Keep, false};
    }
}
