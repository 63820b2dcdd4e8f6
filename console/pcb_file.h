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
//   pass, with the catchable signals held off, and cut to its length; an
//   advisory lock (flock) on the target keeps two runs from mixing it, the
//   room is made sure of first and the old bytes are kept aside until the
//   new ones are all in.
// The staged file is flushed to the disk before it is named or copied, so
// that a power cut after the run finds the new file whole. On Linux it has
// no name until it is complete, so nothing is left behind by a run that is
// killed. The file that takes the new content is the one the name led to
// when the program looked at it: a name that vanished or was given another
// file meanwhile is not replaced, and the new file is kept (`keptAt`).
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
    int folder = -1;  // Staged: the target's folder
    bool stagedBeside = false;  // Staged: the staged file is in `folder`, else in the temporary folder
    bool created = false;       // the run created the name (it was free)
    std::string folderPath;     // Staged: `folder` as a path, for messages
    std::string targetName;     // Staged: the target's name in `folder`, links resolved
    std::string temporary;      // Staged: the staged file's name in `folder`, while it has one
    std::string temporaryPath;  // Windows: the staged file's whole name, for the interrupt cleanup
    // After CannotCreate: the temporary folder, where the staged file could
    // not be made in it (errno then tells why); empty otherwise.
    std::string failedFolder;
};

// What the program saw at the PCB name before it asked, or did not ask,
// whether to overwrite it, so that the file that is replaced is the one it
// asked about, and a free name is created and not taken over.
struct PcbNameSeen {
    bool looked = false;   // false: nothing was seen, whatever is there is written
    bool existed = false;  // something had the name (a dangling link included)
    bool known = false;    // the file it led to is known: `device` and `inode`
    unsigned long long device = 0;
    unsigned long long inode = 0;
};

// Looks at the name now; `existed` is what the overwrite question asks about.
PcbNameSeen lookAtPcbName(const char* pcbName);

enum class PcbOpening {
    Opened,
    CannotCreate,
    IsTheBitmap,
    ChangedSinceSeen,  // the name was taken, or given another file, since it was looked at
};

// Creates the PCB name when it is new (an empty file, as the run's first
// mark on it) and opens what the conversion writes into, with nothing yet
// written: an existing file keeps its content. A FIFO without a reader
// cannot be created instead of being waited for. IsTheBitmap when the name
// leads to the open bitmap (by any link or alias): nothing is touched then.
// A name that is the open file of standard output or error is written
// through that descriptor, so its bytes follow the console text in order.
// From here on the catchable signals that end the program remove the
// staged file first (ending_signals.h). After CannotCreate, errno says why; the file is then as it was, and a name
// the run created is removed again. With `seen` (from lookAtPcbName), a name
// that was free is created without following or replacing anything, and
// ChangedSinceSeen tells that it no longer leads where it did.
PcbOpening openPcbFile(const char* pcbName, FILE* bitmapFile, PcbFile& pcb, const PcbNameSeen& seen = {});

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
    bool changed = false;  // not committed: the name vanished or leads to another file now
    int error = 0;         // errno of the failure that kept the file from being written, 0 for none known
    std::string keptAt = {};  // the complete new file, kept under this path after a failed commit
    std::string oldKeptAt = {};  // the old content, where a failed copy could not put it back
};

// Closes the stream, takes the last step and lets go of everything the PCB
// file held. After a failure the target holds what it held before (but for
// a copy cut short by SIGKILL or a disk that fails again while its old
// bytes are put back: `oldKeptAt` then names them); a complete new file
// that could not take its place is kept and named in `keptAt`.
// `removeCreated`: a name the run created goes again when nothing was
// written to it (the content incomplete, or not put in its place).
PcbFinish finishPcbFile(PcbFile& pcb, FILE* bitmapFile, bool complete, bool removeCreated = false);
