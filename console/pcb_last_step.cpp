#include "pcb_file.h"

PcbLastStep decidePcbLastStep(PcbWriteMode mode, bool complete, bool closed, bool targetIsTheBitmap)
{
    if (mode == PcbWriteMode::Direct) return PcbLastStep::Keep;
    // Only a complete, cleanly closed file takes the target's place, and
    // never the bitmap's.
    return complete && closed && !targetIsTheBitmap ? PcbLastStep::Commit : PcbLastStep::Discard;
}
