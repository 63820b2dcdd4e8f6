// pcb-rnd's PNG export read back as "drawn or not" per pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngMask {
    int width = 0, height = 0;
    std::vector<uint8_t> drawn;  // row by row from the top; 1 where not white background
    bool at(int x, int y) const { return drawn[static_cast<size_t>(y) * width + x] != 0; }
};

// Throws when the file is not a readable PNG.
PngMask readPngMask(const std::string& path);
