// What the conversion needs of a stdio stream beyond the standard library:
// 64-bit positions and cutting a written file back to nothing.
#pragma once

#include <cstdint>
#include <cstdio>

// Returns the length in bytes of the file behind the stream, or -1 when it
// has none (a pipe or a terminal) or the length cannot be read.
int64_t streamLength(FILE* stream);

// Moves the stream to the byte offset from the file's start.
// Returns false when the seek failed.
bool seekStream(FILE* stream, int64_t offset);

// Drops everything written to the stream so far and leaves its file with
// length 0. Returns false when the file could not be cut (a device such as
// /dev/full, which holds nothing anyway) or must not be: standard output or
// error, whose file holds the console's text too.
bool truncateStream(FILE* stream);
