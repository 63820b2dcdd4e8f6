/*
 * Finishes the PCB file first, then decides the reported result from what happened.
 */
#include "pcb_closing.h"

PcbClosing decidePcbClosing(ConvertResult result, const PcbFinish& finish)
{
    // An earlier failure stays the reported result, whatever became of the file.
    if (result == CONV_OK && !finish.written) return {CONV_WRITE_ERROR, false};
    return {result, result == CONV_OK && finish.isTheBitmap};
}

PcbClosing closePcbFile(PcbFile& pcb, FILE* bitmapFile, ConvertResult result)
{
    PcbFinish finish = finishPcbFile(pcb, bitmapFile, result == CONV_OK);
    PcbClosing closing = decidePcbClosing(result, finish);
    closing.finish = finish;
    return closing;
}
