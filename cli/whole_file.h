// A program's output file written whole through the crash-safe writer
// (pcb_file.h), as quillet writes its PCB file: the name that was looked
// at is the one written, a device or standard output is written through,
// and a regular file is replaced whole or left as it was. For the programs
// beside quillet: those that have all their bytes before they write
// (quillet-picture, quillet-to-kicad) and those that write them as they
// come (quillet-footprint); each says what happened in its own words.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "pcb_file.h"

enum class WholeFileResult {
    Written,
    IsTheInput,        // the name is the input file itself; left as it was
    ChangedSinceSeen,  // the name was taken, or given another file, since it was looked at
    NotCreated,        // it could not be opened or created
    NotWritten,        // the bytes could not be written or put in the name's place
};

struct WholeFileWrite {
    WholeFileResult result = WholeFileResult::Written;
    int error = 0;                // errno of the failure, 0 where none is known
    std::string temporaryFolder;  // NotCreated: the temporary folder, where that is what failed
    PcbFinish finish;             // NotWritten: what became of the file (changed, keptAt, oldKeptAt)
};

// Writes the `size` bytes at `bytes` as the file `name`, `input` being the
// file the program read (never written over); prints nothing, and on
// failure the result says why.
WholeFileWrite writeWholeFile(const char* name, FILE* input, const void* bytes, size_t size);

// The same for content written as it comes: `writeContent` writes it all
// into the stream it is given and returns false, with errno telling why,
// when it could not; the name is then left as it was.
WholeFileWrite writeWholeFileFrom(const char* name, FILE* input, const std::function<bool(FILE*)>& writeContent);
