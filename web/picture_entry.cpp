// The picture rule for the page: RGBA pixels that the browser decoded, made
// the 1-bit BMP by the same library code as quillet-picture. The page puts
// the pixels into the engine's memory, calls quilletPictureBmp, and copies
// the BMP out before the next call.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <vector>

#include "board_makers.h"
#include "convert_settings.h"
#include "picture_rule.h"
#include "resample.h"
#include "size_text.h"

namespace {

std::vector<uint8_t> madeBmp;

}  // namespace

extern "C" {

// Makes the BMP of `width` × `height` RGBA pixels at `rgba`, resampled to
// `outWidth` × `outHeight` (0 × 0 for their own size); returns 0 when it is
// made, else the PictureResult that says why not (the BMP then empty).
EMSCRIPTEN_KEEPALIVE int quilletPictureBmp(const uint8_t* rgba, uint32_t width, uint32_t height, int threshold,
                                           int light, int halftone, double minimumMm, double dpiX, double dpiY,
                                           uint32_t outWidth, uint32_t outHeight) {
    PictureOptions options;
    options.threshold = threshold;
    options.light = light != 0;
    options.halftone = halftone != 0;
    options.minimumMm = minimumMm;
    options.dpiX = dpiX;
    options.dpiY = dpiY;
    options.width = outWidth;
    options.height = outHeight;
    return int(bitmapFromPixels(rgba, width, height, options, madeBmp));
}

// The BMP the last call made, and its length.
EMSCRIPTEN_KEEPALIVE const uint8_t* quilletPictureBmpBytes() { return madeBmp.data(); }
EMSCRIPTEN_KEEPALIVE uint32_t quilletPictureBmpLength() { return uint32_t(madeBmp.size()); }

// The pixels a picture of `width` × `height` (its pixels, or an SVG's CSS
// size) is drawn at for a size of `inches` along its width (or height) at
// the resolutions, as quillet-picture works it out; the width and height go
// to `out[0]` and `out[1]`.
EMSCRIPTEN_KEEPALIVE void quilletPixelsForSize(double width, double height, double inches, int alongWidth,
                                               double dpiX, double dpiY, uint32_t* out) {
    const PixelSize size = pixelsForSize(width, height, inches, alongWidth != 0, dpiX, dpiY);
    out[0] = size.width;
    out[1] = size.height;
}

// A size as typed ("30 mm", "3cm", "1.2in"), read as quillet-picture reads
// its --width and --height, in inches; 0 where it is not a positive size.
EMSCRIPTEN_KEEPALIVE double quilletSizeInches(const char* text) {
    const double inches = sizeInches(text);
    return inches > 0 ? inches : 0;
}

// The halftone's least dot and gap in mm for board maker `fab` on `layer`
// (quillet-picture's --fab and --layer); where the maker is unknown or
// gives no figure for the layer's kind, quillet-picture's own minimum.
// A layer that is none of Autotrax's counts as layer 1, where quillet
// draws it.
EMSCRIPTEN_KEEPALIVE double quilletHalftoneMinimum(const char* fab, int layer) {
    const BoardMaker* maker = boardMakerById(fab ? fab : "");
    const int16_t drawn = layer >= LAYER_FIRST && layer <= LAYER_LAST ? int16_t(layer) : 1;
    const double figure = maker ? halftoneMinimumMm(*maker, layerKindOf(drawn)) : 0;
    return figure > 0 ? figure : PictureOptions{}.minimumMm;
}

}  // extern "C"
