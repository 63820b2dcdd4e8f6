// One input of the picture fuzzer: its first byte chooses the options
// (halftone, light parts, a size to resample to), the rest is a picture
// file. The decoder and the rule must refuse it or make a sound BMP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The broken rule, in words, or empty when the input was handled soundly.
std::string checkPictureInput(const uint8_t* data, size_t size);
