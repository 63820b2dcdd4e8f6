// A picture with the tones of a photo, made here so that no photo is kept:
// a sky graded from light to mid grey, a lit ball whose shading runs from
// near white to near black, a dark block with sharp edges, fine stripes and
// a little noise. RGBA, rows top first, opaque.
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> photoLikeRgba(uint32_t width, uint32_t height);
