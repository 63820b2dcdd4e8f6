// The quillet program as a function, so that the native executable and the
// page's engine run the same body.
#pragma once

// Runs quillet with its command line (argv[0] is the name it was invoked
// by) and returns its exit status: 0 on success, 1 after the usage text or
// a declined default resolution, 2 when a resolution, the bitmap or the PCB
// file is refused, and the conversion's negative result code otherwise.
// Sets the process-wide settings (the layer, the skew ratio) from its
// arguments.
int quilletProgram(int argc, char** argv);
