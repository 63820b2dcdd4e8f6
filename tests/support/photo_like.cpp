/*
 * Computes a test picture pixel by pixel from formulas in relative coordinates, so the scene
 * scales with the size asked for. Each pixel gets a grey from sky, block and stripes, which the
 * ball replaces where it covers them; then noise, clamping and a slight warm tint follow.
 */
#include "support/photo_like.h"

#include <algorithm>
#include <cmath>
#include <random>

std::vector<uint8_t> photoLikeRgba(uint32_t width, uint32_t height) {
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    // The fixed seed makes repeated runs draw the same noise sequence.
    std::mt19937 random(2024);
    const double ballX = 0.38 * width, ballY = 0.55 * height, ballR = 0.3 * std::min(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            double grey = 235 - 110 * v;                                    // the sky
            if (u > 0.68 && u < 0.9 && v > 0.2 && v < 0.75) grey = 40;     // the block
            grey += 12 * std::sin(u * 90) * (v > 0.8 ? 1 : 0);              // stripes on the ground
            const double dx = (x - ballX) / ballR, dy = (y - ballY) / ballR;
            if (dx * dx + dy * dy < 1) {
                // Height of the unit sphere above this point, which completes the surface normal
                // (dx, dy, dz).
                const double dz = std::sqrt(1 - dx * dx - dy * dy);
                const double lit = std::max(0.0, (-0.5 * dx - 0.6 * dy + 0.62 * dz));  // light from the top left
                grey = 15 + 235 * lit;
            }
            grey += std::normal_distribution<double>(0, 4)(random);
            // Noise can push the grey outside a byte, so it is clamped before narrowing.
            const uint8_t g = uint8_t(std::clamp(std::lround(grey), 0L, 255L));
            uint8_t* p = rgba.data() + (size_t(y) * width + x) * 4;
            // Red is raised and blue lowered by 10, each held in range: a grey of 250 gives 255,
            // 250, 240.
            p[0] = uint8_t(std::min(255, g + 10));
            p[1] = g;
            p[2] = uint8_t(std::max(0, g - 10));
            p[3] = 255;
        }
    }
    return rgba;
}
