// The board makers and their verdicts as the page takes them: JSON made by
// the programs' own data and measure, so that no rule of theirs is written
// again in the page.
#pragma once

#include <string>
#include <vector>

#include "fab_measure.h"

// The makers, in the order of BOARD_MAKERS: [{"id", "name", "copper":
// {"line", "gap"}, "silkscreen": {"line", "gap", "coverage"}, "also"}],
// figures in mm (coverage a share), 0 where a maker gives none.
std::string fabsJson();

// Whether board maker `fab` makes the bitmap in the file `bitmapName` as
// quillet draws it with these arguments (resolutions, attribute and layer
// as quillet reads them; `board` "WxH" in mm or empty): {"fab", "name",
// "layerKind", "passes", "rules": [{"kind": "line" | "gap", "minimumMm",
// "narrowestMm" (null when kept), "placeCount", "countStopped", "places":
// [{"column", "row", "width", "xMm", "yMm", "widthMm"}]} | {"kind":
// "coverage", "limit", "judged", "share", "broken"}], "boxShare", "text"}
// with the lines quillet-check would print; "null" when the maker is
// unknown or the bitmap cannot be judged. `places`, when given, gets every
// place the verdict kept of the maker's line and gap rules, as the picture
// shows them, from its top down (left empty on "null").
std::string fabVerdictJson(const char* bitmapName, const char* fab, const char* xResolution,
                           const char* yResolution, const char* attribute, const char* layer, const char* board,
                           std::vector<FabPlace>* places = nullptr);
