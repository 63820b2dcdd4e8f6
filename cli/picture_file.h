// A picture file (PNG, JPEG, GIF or BMP) decoded to the RGBA pixels the
// picture rule takes, without colour-space conversion: gamma and colour
// profiles are not applied, as the page does not apply them either.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct DecodedPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // un-premultiplied, 4 bytes a pixel, rows top first
};

enum class PictureReading {
    Read,
    CannotRead,   // the file could not be read (errno says why)
    NotAPicture,  // not a PNG, JPEG, GIF or BMP this program decodes; `why` says more
    TooLarge,     // more pixels than the picture rule takes
};

// Decodes the whole of `file` into `picture`; on failure `picture` is
// left empty and `why` holds the decoder's reason where it gave one.
PictureReading readPictureFile(FILE* file, DecodedPicture& picture, std::string& why);

// The same for a picture file's bytes in memory, with TooLarge past
// `maxPixels` (at most PICTURE_MAX_PIXELS); never CannotRead.
PictureReading decodePictureBytes(const std::vector<uint8_t>& bytes, DecodedPicture& picture, std::string& why,
                                  uint64_t maxPixels);
