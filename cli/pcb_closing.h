// How a run ends for its PCB file: the file is closed and settled, and the
// result the run reports is decided from what happened, before the one
// closing message is printed.
#pragma once

#include <cstdio>

#include "convert_settings.h"
#include "pcb_file.h"

struct PcbClosing {
    ConvertResult result;  // the result the run reports
    bool isTheBitmap;      // reported as the same-file refusal instead
    PcbFinish finish = {};  // what became of the file, for the note after a failure (notes.h)
};

// A complete conversion whose file could not be closed or put in place
// failed as a write does.
PcbClosing decidePcbClosing(ConvertResult result, const PcbFinish& finish);

// Finishes the PCB file after the conversion's `result`.
PcbClosing closePcbFile(PcbFile& pcb, FILE* bitmapFile, ConvertResult result);
