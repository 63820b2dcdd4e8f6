// The drawing as a KiCad footprint (.kicad_mod): one filled polygon per
// region of drawn pixels, in the S-expression format that KiCad 6 writes
// (version 20211014) and KiCad 7 to 9 read.
//
// Each pixel is 25.4 / DPI mm across and high, every corner on KiCad's 1 nm
// grid at the nanometre nearest to its exact place, so that rounding never
// adds up along a row or a column. The origin is the centre of the drawn
// pixels' bounding box. The same arguments always give the same bytes: no
// time stamps, no random ids.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "convert_settings.h"
#include "region_outline.h"

// The KiCad layer of the shapes for an Autotrax layer: 1 F.Cu, 2-5 In1.Cu to
// In4.Cu, 6 B.Cu, 7 F.SilkS, 8 B.SilkS; nullptr for a layer that has no
// footprint form (the planes, the board outline, keep-out, multilayer).
const char* footprintLayerOf(int16_t autotraxLayer);

// The mask layer over the outer copper layers: F.Mask for 1, B.Mask for 6;
// nullptr for any other layer.
const char* maskLayerOf(int16_t autotraxLayer);

struct FootprintOptions {
    std::string name;                 // the footprint's name, as written in the file
    const char* layer = "F.Cu";       // the KiCad layer of the shapes
    const char* maskLayer = nullptr;  // the same shapes again here, when set
};

// The largest drawing a footprint holds: KiCad's coordinates are 32-bit
// nanometres.
constexpr int64_t FOOTPRINT_MAX_NM = INT32_MAX;

// Where pixel boundary `index` lies, in nm from the drawing's first
// boundary, at `dpiScaled` / `decimalScale` dots per inch: 25.4 mm x index
// x decimalScale / dpiScaled rounded to the nearest nm (half up). Needs a
// result within FOOTPRINT_MAX_NM (see footprintSpanNm).
int64_t boundaryNm(int64_t index, int32_t dpiScaled, int32_t decimalScale);

// How far `count` pixels reach at that resolution, in nm, worked out in
// floating point so that it can be compared with FOOTPRINT_MAX_NM before
// any boundary is placed.
double footprintSpanNm(int64_t count, int32_t dpiScaled, int32_t decimalScale);

// Reads the bitmap's headers and drawn pixels (readDrawnPixels) and starts
// the walk round their regions (startRegionWalk). Returns CONV_OK, or what
// readDrawnPixels or startRegionWalk returned, or CONV_BAD_BMP when the headers cannot be read,
// CONV_TOO_WIDE or CONV_TOO_TALL when the drawing is larger than a footprint
// holds or has 2^31 rows (checked before the pixels are read).
ConvertResult outlineBitmap(FILE* bitmapFile, const ConvertSettings& settings, RegionWalk& walk);

// Writes the footprint of the regions of `walk` to `out`, at the
// resolutions of `settings`, taking their polygons out one at a time (so
// `walk` has none left afterwards). Returns CONV_OK, CONV_NO_MEMORY
// when a polygon finds no memory, or CONV_WRITE_ERROR when a write fails.
ConvertResult writeFootprint(FILE* out, RegionWalk& walk, const ConvertSettings& settings,
                             const FootprintOptions& options);

// The name as an S-expression string, quotes included: a double quote or a
// backslash behind a backslash, a line end as \n.
std::string quotedName(const std::string& name);
