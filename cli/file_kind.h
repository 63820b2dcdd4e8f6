// What kind of picture file a name holds, told by its first bytes, for the
// note that says how to make a bitmap the conversion reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A description such as "a PNG image" or "a netpbm PPM image (P6)"; empty
// when the bytes are none of PNG, JPEG, GIF, TIFF, netpbm or BMP.
std::string pictureKindOf(const uint8_t* bytes, size_t count);
