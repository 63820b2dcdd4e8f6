/*
 * Builds seven small PNG and BMP files in memory and puts each behind three option bytes, which
 * gives 21 seeds. The samples are computed, not random, so they are the same on each run.
 */
#include "picture_seeds.h"

#include <string>

#include "support/picture_files.h"

std::vector<std::vector<uint8_t>> pictureSeeds() {
    std::vector<std::string> files;
    PngPicture grey{5, 3, PNG_GREY, 8, {}, {}, {}, false};
    for (uint32_t i = 0; i < 15; ++i) grey.samples.push_back(i * 17);
    files.push_back(pngFile(grey));
    PngPicture rgba{3, 2, PNG_RGBA, 16, {}, {}, {}, true};
    // Four channels for each of 3 x 2 pixels; the largest sample, 23 * 2731 = 62813, still fits 16
    // bits.
    for (uint32_t i = 0; i < 24; ++i) rgba.samples.push_back(i * 2731);
    files.push_back(pngFile(rgba));
    PngPicture palette{4, 4, PNG_PALETTE, 2, {}, {0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255}, {0, 128}, false};
    for (uint32_t i = 0; i < 16; ++i) palette.samples.push_back(i % 4);
    files.push_back(pngFile(palette));
    std::vector<uint8_t> pixels;
    for (uint32_t i = 0; i < 4 * 6; ++i) pixels.push_back(uint8_t(i * 11));
    files.push_back(rgbBmpFile(3, 2, pixels));
    files.push_back(rgbBmpFile(3, 2, pixels, 32));
    files.push_back(runLengthBmpFile(8, 5, 3, {3, 1, 0, 3, 0, 1, 2, 0, 0, 0, 0, 2, 1, 1, 2, 2, 0, 1}, {0, 0, 0, 200, 20, 20, 255, 255, 255}));
    files.push_back(runLengthBmpFile(4, 6, 2, {6, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 1}, {0, 0, 0, 90, 90, 90, 255, 255, 255}));
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& file : files) {
        // In checkPictureInput 0x80 keeps the picture's size with threshold 129, 0x05 halftones it
        // at 6 x 3, and 0x37 sets both flags and resamples to 56 x 28.
        for (const uint8_t choice : {uint8_t(0x80), uint8_t(0x05), uint8_t(0x37)}) {
            std::vector<uint8_t> seed = {choice};
            seed.insert(seed.end(), file.begin(), file.end());
            seeds.push_back(seed);
        }
    }
    return seeds;
}
