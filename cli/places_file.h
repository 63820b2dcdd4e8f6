// The places below the board makers' minimum, handed to the page: the
// WebAssembly build writes them after the conversion to a file of its
// in-memory file system, where the page's worker reads them
// (web/findings_reader.js). The native program keeps none.
#pragma once

#include <string>

#include "conversion_findings.h"

#ifdef __EMSCRIPTEN__
constexpr bool PLACES_HANDED_OUT = true;
#else
constexpr bool PLACES_HANDED_OUT = false;
#endif

// At the root, away from the folder of the page's files. The program never
// writes over a file there, so a PCB file or bitmap of that name stays as
// it is (and the page's reader finds no places in it).
constexpr char PLACES_FILE[] = "/quillet-places.txt";

// One place a line, in the order found: "feature|gap across|down <column>
// <row> <length>", column and row of the first pixel as an image viewer
// shows the picture. Empty when nothing was measured.
std::string placesText(const ConversionFindings& findings);

// Writes placesText to PLACES_FILE when the rows were measured. Nothing of
// it reaches standard output or standard error: without the file, the page
// shows no places.
void writePlacesFile(const ConversionFindings& findings);
