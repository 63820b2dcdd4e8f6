// A program's output file written whole through the crash-safe writer
// (pcb_file.h), as quillet writes its PCB file: the name that was looked
// at is the one written, a device or standard output is written through,
// and a regular file is replaced whole or left as it was. For the programs
// that have all their bytes before they write (quillet-picture,
// quillet-to-kicad); each says what happened in its own words.
#pragma once

#include <cstddef>
#include <cstdio>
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
