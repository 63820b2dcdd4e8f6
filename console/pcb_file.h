// The PCB file as the program writes it. The new content of a regular file
// is first written whole into a file of its own (staged), and only then put
// in the target's place, so that the name holds either what it held before
// or the whole new file:
// - beside the target, where the folder takes new files: renamed over it,
//   with the target's owner, group, mode and extended attributes (ACLs
//   included);
// - where a rename cannot keep the file as it was (more than one hard link,
//   an owner, mode or attribute that cannot be given, a rename refused, a
//   folder that takes no new files: then staged in the temporary folder),
//   the complete staged file is copied over the target's content in one
//   pass, with the catchable signals held off, and cut to its length.
// On Linux the staged file has no name until it is complete, so nothing is
// left behind by a run that is killed.
#pragma once

#include <cstdio>
#include <string>

enum class PcbWriteMode {
    Staged,  // a regular file: written into `stream`, then put in its place
    Direct,  // a device, FIFO, terminal or standard stream: written as it comes
};

struct PcbFile {
    FILE* stream = nullptr;  // what the conversion writes into
    PcbWriteMode mode = PcbWriteMode::Direct;
    int target = -1;  // Staged: the target, open for writing from the start
    int folder = -1;  // Staged: the target's folder, -1 when it takes no new files
    std::string targetName;  // Staged: the target's name in `folder`, links resolved
    std::string temporary;   // Staged: the staged file's name in `folder`, while it has one
    std::string temporaryPath;  // the same as a whole path, for the signal cleanup
};

enum class PcbOpening { Opened, CannotCreate, IsTheBitmap };

// Creates the PCB name when it is new (an empty file, as the run's first
// mark on it) and opens what the conversion writes into, with nothing yet
// written: an existing file keeps its content. A FIFO without a reader
// cannot be created instead of being waited for. IsTheBitmap when the name
// leads to the open bitmap (by any link or alias): nothing is touched then.
// A name that is the open file of standard output or error is written
// through that descriptor, so its bytes follow the console text in order.
// After CannotCreate, errno says why; the file is then as it was.
PcbOpening openPcbFile(const char* pcbName, FILE* bitmapFile, PcbFile& pcb);

// What the name needs once the stream is closed.
enum class PcbLastStep {
    Commit,   // the complete staged file takes the target's place
    Discard,  // the target keeps what it held
    Keep,     // written directly: nothing left to do
};

// `complete`: the conversion succeeded; `closed`: the stream was flushed
// and closed cleanly; `targetIsTheBitmap`: committing would now replace the
// open bitmap (a link put in the target's place while the conversion ran).
PcbLastStep decidePcbLastStep(PcbWriteMode mode, bool complete, bool closed, bool targetIsTheBitmap);

struct PcbFinish {
    bool written;      // false when the close or the commit failed
    bool isTheBitmap;  // not committed: the target is now the bitmap
};

// Closes the stream, takes the last step and lets go of everything the PCB
// file held. After a failure the target holds what it held before, but for
// a copy over it that fails halfway (a disk error), which leaves it empty.
PcbFinish finishPcbFile(PcbFile& pcb, FILE* bitmapFile, bool complete);
