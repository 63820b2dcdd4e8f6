// The PCB file as the program writes it: a regular file is written into a
// temporary file beside it, which replaces it only once it is complete, so
// that the name holds either what it held before or the whole new file.
#pragma once

#include <cstdio>
#include <string>

enum class PcbWriteMode {
    Replace,  // into `temporary`, renamed over `target` at the end
    InPlace,  // into the file itself: no temporary file could be made beside it
    Direct,   // a device, FIFO or terminal: written as it comes
};

struct PcbFile {
    FILE* stream = nullptr;  // what the conversion writes into
    PcbWriteMode mode = PcbWriteMode::Direct;
    std::string target;     // Replace: the file replaced, links resolved
    std::string temporary;  // Replace: the file written
    int spareDescriptor = -1;  // InPlace: kept past the close, to empty the file
};

enum class PcbOpening { Opened, CannotCreate, IsTheBitmap };

// Creates the PCB name when it is new (an empty file, as the run's first
// mark on it) and opens what the conversion writes into, with nothing yet
// written: an existing file keeps its content. A FIFO without a reader
// cannot be created instead of being waited for. IsTheBitmap when the name
// leads to the open bitmap (by any link or alias): nothing is touched then.
// After CannotCreate, errno says why.
PcbOpening openPcbFile(const char* pcbName, FILE* bitmapFile, PcbFile& pcb);

// Flushes and closes the stream; false when anything written may be lost.
bool closePcbStream(PcbFile& pcb);

// Whether the file that a rename would replace is now the open bitmap (a
// link put in its place while the conversion ran).
bool targetIsTheBitmap(const PcbFile& pcb, FILE* bitmapFile);

// The last steps, once the stream is closed; each returns false when it
// failed. Rename puts the complete temporary file in the target's place.
bool renameOverTarget(PcbFile& pcb);
void removeTemporary(PcbFile& pcb);
// Cuts a file written in place back to nothing, through the spare
// descriptor (never by opening its name again).
void emptyInPlace(PcbFile& pcb);
// Lets go of what the steps no longer need.
void releasePcbFile(PcbFile& pcb);
