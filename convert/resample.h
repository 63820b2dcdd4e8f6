// A grey picture resampled to another size, in integers, so that every
// build (native or WebAssembly) gives the same pixels. Each axis on its own:
// - made smaller, every new pixel is the mean of the old pixels under it,
//   each weighted by how much of it lies under the new pixel;
// - made larger (or kept), every new pixel is interpolated linearly between
//   the two old pixels nearest its centre, so that edges stay smooth when
//   the picture is thresholded.
#pragma once

#include <cstdint>

#include "picture_rule.h"

// `picture` at `width` × `height` (both at least 1); the picture itself
// when the size is its own.
GreyPicture resampled(GreyPicture picture, uint32_t width, uint32_t height);

struct PixelSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The pixels that make a picture of `pictureWidth` × `pictureHeight` (its
// pixels, or an SVG's size in any unit, which need not be whole) `inches` wide (or high, `alongWidth` false) at the resolutions, the other
// side in the picture's proportions: each side round(inches × dpi), at
// least 1. A side beyond PICTURE_MAX_SIDE is given as PICTURE_MAX_SIDE + 1,
// for the caller to refuse.
PixelSize pixelsForSize(double pictureWidth, double pictureHeight, double inches, bool alongWidth,
                        double dpiX, double dpiY);
