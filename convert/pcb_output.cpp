#include "pcb_output.h"

#include <cstring>

bool pcbFlush(PcbOutput& out)
{
    if (!out.failed && out.used > 0 && std::fwrite(out.buffer, 1, out.used, out.file) != out.used)
        out.failed = true;
    // After a failure the rest is dropped: the conversion stops at its next
    // check and empties the file.
    out.used = 0;
    return !out.failed;
}

void pcbPut(PcbOutput& out, const char* bytes, size_t count)
{
    char* at = pcbReserve(out);
    std::memcpy(at, bytes, count);
    out.used += count;
}
