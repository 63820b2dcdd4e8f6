// A picture of RGBA pixels as the 1-bit BMP that quillet converts, by one
// rule that the command line and the page share:
//   - the picture is laid on white: c' = (c·α + 255·(255 − α) + 127) div 255,
//     per channel, from un-premultiplied 8-bit values;
//   - its luma is L = (19595·R' + 38470·G' + 7471·B' + 32768) >> 16;
//   - it is resampled to the size asked for (resample.h), as luma;
//   - a pixel is drawn where L < threshold, or where L ≥ threshold when the
//     light parts are drawn; or the picture is screened (halftone.h).
// The BMP has a 40-byte header, rows bottom-up, palette entry 0 black and
// entry 1 white, the drawn pixels stored as 0, and the resolution as pixels
// per metre, round(dpi / 0.0254).
#pragma once

#include <cstdint>
#include <vector>

// One byte per pixel, rows top first, no padding.
struct GreyPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// The largest picture the rule makes, in pixels: quillet's widest row, and
// a total that keeps the luma and the BMP within a few hundred megabytes.
constexpr uint32_t PICTURE_MAX_SIDE = 65535;
constexpr uint64_t PICTURE_MAX_PIXELS = uint64_t(1) << 28;

// The channel value `c` laid on white under opacity `alpha`.
uint8_t onWhite(uint8_t c, uint8_t alpha);

// The luma of one un-premultiplied RGBA pixel laid on white.
uint8_t lumaOnWhite(uint8_t r, uint8_t g, uint8_t b, uint8_t alpha);

// The luma of `width` × `height` RGBA pixels (4 bytes each, rows top first).
GreyPicture lumaPicture(const uint8_t* rgba, uint32_t width, uint32_t height);

// 1 where the luma is drawn by `threshold` (clamped to 1..255), else 0.
std::vector<uint8_t> thresholded(const GreyPicture& luma, int threshold, bool light);

// The BMP's bytes of `drawn` (1 = drawn, rows top first) at the resolutions
// in dots per inch; a resolution that is not a positive finite number is
// stored as 0.
std::vector<uint8_t> pictureBmp(const std::vector<uint8_t>& drawn, uint32_t width, uint32_t height,
                                double dpiX, double dpiY);

struct PictureOptions {
    int threshold = 128;
    bool light = false;       // the light parts are drawn (or inked, in a halftone)
    bool halftone = false;    // screened instead of thresholded
    double minimumMm = 0.15;  // the halftone's smallest dot and gap
    double dpiX = 1000;
    double dpiY = 1000;
    uint32_t width = 0;   // the size it is resampled to; 0 for the picture's own
    uint32_t height = 0;
};

enum class PictureResult {
    Made,
    Empty,        // no pixels, or a size of 0 on one side only
    TooLarge,     // more than PICTURE_MAX_SIDE or PICTURE_MAX_PIXELS
    BadDpi,       // a resolution that is not a positive finite number
    BadMinimum,   // a halftone minimum that is not a positive finite number
};

// The BMP of `width` × `height` RGBA pixels by the rule, into `bmp`; on
// failure the result says why and `bmp` is left empty.
PictureResult bitmapFromPixels(const uint8_t* rgba, uint32_t width, uint32_t height,
                               const PictureOptions& options, std::vector<uint8_t>& bmp);
