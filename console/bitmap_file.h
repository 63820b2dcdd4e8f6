// Opening the bitmap to convert.
#pragma once

#include <cstdio>

// Opens a regular file for binary reading; nullptr for anything else (a
// directory, a FIFO, a device), with errno saying why. A FIFO is refused
// without waiting for a writer: a stream that cannot be measured and read
// twice cannot be converted.
FILE* openBitmapFile(const char* name);
