/*
 * Takes one output file through opening, writing and finishing. writeWholeFile wraps bytes already
 * in memory as a callback for writeWholeFileFrom, which opens the file, lets the callback fill the
 * stream and then finishes it even after a failed write, so that finishPcbFile learns of the
 * failure through `complete`.
 */
#include "whole_file.h"

#include <cerrno>

#include "interrupt_cleanup.h"

WholeFileWrite writeWholeFile(const char* name, FILE* input, const void* bytes, size_t size)
{
    return writeWholeFileFrom(name, input,
                              [&](FILE* stream) { return std::fwrite(bytes, 1, size, stream) == size; });
}

WholeFileWrite writeWholeFileFrom(const char* name, FILE* input, const std::function<bool(FILE*)>& writeContent)
{
    WholeFileWrite write;
    PcbFile file;
    const PcbOpening opening = openPcbFile(name, input, file, lookAtPcbName(name));
    write.error = errno;
    if (opening != PcbOpening::Opened) {
        write.result = opening == PcbOpening::IsTheBitmap        ? WholeFileResult::IsTheInput
                       : opening == PcbOpening::ChangedSinceSeen ? WholeFileResult::ChangedSinceSeen
                                                                 : WholeFileResult::NotCreated;
        write.temporaryFolder = file.failedFolder;
        return write;
    }
    // A write past the file-size limit or into a closed pipe fails as an
    // error instead of ending the program, and a signal leaves no staged file.
    armInterruptCleanup(file);
    const bool complete = writeContent(file.stream);
    // Read before finishPcbFile can change errno; after a failed write this error is the one
    // reported, not that of the finish.
    const int writeError = complete ? 0 : errno;
    write.finish = finishPcbFile(file, input, complete, true);
    disarmInterruptCleanup();
    write.error = complete ? write.finish.error : writeError;
    if (write.finish.isTheBitmap) write.result = WholeFileResult::IsTheInput;
    else if (!complete || !write.finish.written) write.result = WholeFileResult::NotWritten;
    return write;
}
