// Keeps a half-written PCB file from surviving an interrupted run.
//
// While armed, a signal that ends the program first removes the staged
// file being written, where it has a name (an unnamed one goes with the
// program), and then ends the program exactly as that signal would have:
// the shell sees the same status. The target itself is only written once
// the staged file is complete, with the signals held off. A signal that
// was ignored when the program started stays ignored.
//
// Also, a write past the file-size limit or into a pipe whose reader has
// gone fails as an ordinary write error (which the conversion reports and
// cleans up after) instead of ending the program.
#pragma once

#include "pcb_file.h"

// Arms the cleanup for `pcb`, just opened; it must stay in place until
// disarmed.
void armInterruptCleanup(const PcbFile& pcb);

// Stops the cleanup and puts back the handling of the two write signals.
void disarmInterruptCleanup();

// While the PCB file's place is being taken (a rename, or the copy over
// the old file), what would end the program (a signal, the break key)
// waits, and takes effect once it is allowed again. Not nested.
void holdOffInterrupts();
void allowInterrupts();
