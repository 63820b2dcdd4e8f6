// The picture rule for the page: RGBA pixels that the browser decoded, made
// the 1-bit BMP by the same library code as quillet-picture. The page puts
// the pixels into the engine's memory, calls quilletPictureBmp, and copies
// the BMP out before the next call.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <vector>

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

}  // extern "C"
