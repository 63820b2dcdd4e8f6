// The quillet program as a function, so that the native executable and the
// page's engine run the same body.
#pragma once

#include <cstdint>
#include <vector>

#include "conversion_findings.h"
#include "convert_settings.h"
#include "notes.h"

// What a run decided, for a front end that shows it (the page's engine):
// filled in as the run goes; `converted` only once the file is complete.
struct QuilletRun {
    // Asked for: places below the minimum to keep, and who is told of the
    // passes as they are written.
    uint32_t placesWanted = 0;
    const PassObserver* passObserver = nullptr;
    NoteContext noteContext;  // how the bitmap came to be, for the notes

    std::vector<Note> notes;  // every note printed, in order

    bool skewIgnored = false;   // the skew ratio typed was out of range
    bool askedDefault = false;  // the conversion asked whether to take the default resolution
    bool settingsRead = false;  // the resolutions were taken: `settings`, `attribute`
    ConvertSettings settings;
    int16_t attribute = 0;
    ConversionFindings findings;  // once the conversion ran
    bool converted = false;
};

// Runs quillet with its command line (argv[0] is the name it was invoked
// by) and returns its exit status: 0 on success, 1 after the usage text or
// a declined default resolution, 2 when a resolution, the bitmap or the PCB
// file is refused, and the conversion's negative result code otherwise.
// Sets the process-wide settings (the layer, the skew ratio) from its
// arguments. With `run`, also tells what it decided there.
int quilletProgram(int argc, char** argv, QuilletRun* run = nullptr);
