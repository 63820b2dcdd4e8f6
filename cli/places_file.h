// The places below the board makers' minimum, handed to the page: the
// WebAssembly build writes them after the conversion to a file of its
// in-memory file system, where the page's worker reads them
// (web/findings_reader.js). The native program keeps none.
#pragma once

#include <cstdint>
#include <vector>

#include "conversion_findings.h"

#ifdef __EMSCRIPTEN__
constexpr bool PLACES_HANDED_OUT = true;
#else
constexpr bool PLACES_HANDED_OUT = false;
#endif

// At the root, away from the folder of the page's files. The program never
// writes over a file there, so a PCB file or bitmap of that name stays as
// it is (and the page's reader finds no places in it).
constexpr char PLACES_FILE[] = "/quillet-places";

// The file's first 8 bytes, by which the reader knows it.
constexpr char PLACES_MAGIC[] = "QPLACES\n";

// PLACES_MAGIC, then for each place in the order found four 32-bit words,
// least significant byte first: the column and row of the leftmost pixel of
// its top row as an image viewer shows the picture, its width in pixels,
// and 1 for a gap plus 2 for a width measured down. Binary, so that the worker reads it without a loop over text.
// Empty when nothing was measured.
std::vector<uint8_t> placesBytes(const ConversionFindings& findings);

// Writes placesBytes to PLACES_FILE when the rows were measured. Nothing of
// it reaches standard output or standard error: without the file, the page
// shows no places.
void writePlacesFile(const ConversionFindings& findings);
