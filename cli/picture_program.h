// The quillet-picture program as a function, so that the native executable
// and the page's engine run the same body.
#pragma once

// Runs quillet-picture with its command line (argv[0] is the name it was
// invoked by) and returns its exit status: 0 when the BMP was written, 1
// after a bad command line (with the usage text), 2 when the picture cannot
// be read, is no picture or cannot be made at that size, 3 when the BMP
// cannot be written. After any failure OUT is as it was.
int pictureProgram(int argc, char** argv);
