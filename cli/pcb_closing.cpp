#include "pcb_closing.h"

#include <cstring>
#include <string>

PcbClosing decidePcbClosing(ConvertResult result, const PcbFinish& finish)
{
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

void noteWhyNotWritten(const char* pcbName, const PcbClosing& closing)
{
    const PcbFinish& finish = closing.finish;
    if (closing.result != CONV_WRITE_ERROR || finish.written || finish.keptAt.empty()) return;
    const std::string name = pcbName;
    std::string note = "Note: ";
    if (finish.changed) {
        note.append("'").append(name).append(
            "' was removed or given another file while the bitmap was converted, so it was left as it is now");
    } else {
        note.append("the new file could not take the place of '").append(name).append("'");
        if (finish.error != 0) note.append(" (").append(std::strerror(finish.error)).append(")");
        if (finish.oldKeptAt.empty()) note.append(", which holds what it held before");
        else note.append(", which is now empty; its old content is kept as '").append(finish.oldKeptAt).append("'");
    }
    note.append("; the complete new file is kept as '").append(finish.keptAt).append("'.");
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", note.c_str());
}
