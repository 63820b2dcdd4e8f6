/*
 * Takes one input through decodePictureBytes and bitmapFromPixels and stops at the first result
 * that breaks a rule, returned as a sentence. A refusal by the decoder passes if it left the
 * picture empty. Pixels go on to the converter after their size and count are checked, since it
 * gets them as a bare pointer.
 */
#include "picture_one_input.h"

#include <vector>

#include "picture_file.h"
#include "picture_rule.h"

namespace {

constexpr uint64_t FUZZ_MAX_PIXELS = uint64_t(1) << 20;

}  // namespace

std::string checkPictureInput(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    const uint8_t choice = data[0];
    const std::vector<uint8_t> bytes(data + 1, data + size);
    DecodedPicture picture;
    std::string why;
    // A few bytes may claim a picture of hundreds of megapixels, which the
    // program takes by design; here they are kept to what stays quick.
    const PictureReading reading = decodePictureBytes(bytes, picture, why, FUZZ_MAX_PIXELS);
    if (reading == PictureReading::CannotRead) return "a picture in memory could not be read";
    if (reading != PictureReading::Read) {
        return picture.rgba.empty() && picture.width == 0 ? std::string() : "a refused picture left pixels behind";
    }
    if (picture.width == 0 || picture.height == 0 || picture.width > PICTURE_MAX_SIDE ||
        picture.height > PICTURE_MAX_SIDE || uint64_t(picture.width) * picture.height > FUZZ_MAX_PIXELS)
        return "a decoded picture of a size the rule does not take";
    if (picture.rgba.size() != size_t(picture.width) * picture.height * 4) return "the pixels do not fill the picture";

    PictureOptions options;
    options.halftone = choice & 1;
    options.light = choice & 2;
    // The high four bits give 1 to 241 in steps of 16: 0x37 gives 1 + 3 * 16 = 49.
    options.threshold = 1 + (choice >> 4) * 16;
    // Bit 2 counts here and also switches resampling on below, so resampled inputs get 0.10 or
    // 0.20 and the others 0.05 or 0.15.
    options.minimumMm = 0.05 + 0.05 * ((choice >> 2) & 3);
    if (choice & 4) {  // resampled, kept small so that each input stays quick
        options.width = 1 + choice % 97;
        options.height = 1 + (choice >> 1) % 61;
    }
    std::vector<uint8_t> bmp;
    if (bitmapFromPixels(picture.rgba.data(), picture.width, picture.height, options, bmp) != PictureResult::Made)
        return "a decoded picture was not made a BMP";
    const uint32_t width = options.width ? options.width : picture.width;
    const uint32_t height = options.height ? options.height : picture.height;
    // 62 bytes of headers and palette, then rows of whole 32-bit words: 33 pixels take 2 words, 8
    // bytes.
    if (bmp.size() != 62 + size_t(width + 31) / 32 * 4 * height) return "the BMP's length does not fit its size";
    return {};
}
