// The quillet-footprint program as a function, so that the native
// executable and the page's engine run the same body.
#pragma once

// Runs quillet-footprint with its command line (argv[0] is the name it was
// invoked by) and returns its exit status: 0 when the footprint is written
// (or the help shown), 1 after the usage text for values missing, 2 when an argument, the bitmap's file or the
// footprint's file is refused, and the conversion's negative result code
// when the bitmap is. Never asks anything.
int footprintProgram(int argc, char** argv);
