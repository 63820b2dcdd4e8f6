// How a run ends for its PCB file, decided from what happened, before the
// one closing message is printed.
#pragma once

#include "convert_settings.h"
#include "pcb_file.h"

enum class PcbLastStep {
    Rename,           // the complete temporary file replaces the target
    RemoveTemporary,  // the target keeps what it held
    EmptyInPlace,     // a file written in place could not be finished
    Keep,             // nothing left to do
};

struct PcbClosing {
    ConvertResult result;  // the result the run reports
    PcbLastStep step;
    bool isTheBitmap;  // reported as the same-file refusal instead
};

// `finished`: the stream was flushed and closed cleanly; `targetIsTheBitmap`:
// a rename would now replace the open bitmap.
PcbClosing decidePcbClosing(PcbWriteMode mode, ConvertResult result, bool finished,
                            bool targetIsTheBitmap);
