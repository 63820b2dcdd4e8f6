// Keeps a half-written PCB file from surviving an interrupted run.
//
// While armed, a signal that ends the program (Ctrl-C, a kill, a hang-up,
// Ctrl-\) first cuts the PCB file back to length 0 and then ends the program
// exactly as that signal would have: the shell sees the same status. A
// signal that was ignored when the program started stays ignored.
//
// Also, a write past the file-size limit fails as an ordinary write error
// (which the conversion reports and cleans up after) instead of ending the
// program with the partial file left behind.
#pragma once

#include <cstdio>

// Arms the cleanup for pcbFile, an open stream that the program created.
void armInterruptCleanup(FILE* pcbFile);

// Puts back the signal handling that was in place before arming.
void disarmInterruptCleanup();
