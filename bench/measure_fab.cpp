// Runs the disc measure alone over a 1-bit BMP held in memory, for timing
// it and counting its instructions without the rest of the conversion:
//
//   quillet-bench-fab <bitmap.bmp> [feature pixels] [gap pixels] [drawn bit]
//
// The discs default to 5 pixels (0.127 mm at 1000 dots per inch); the drawn
// bit to 1 (0 for the bitmaps quillet draws with its default attribute). Prints
// the places found and the time the measure took, so that builds can be
// compared by their results as well.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bitmap_in_memory.h"
#include "fab_measure.h"

namespace {

[[gnu::noinline]] FabTally measureAllRows(FabMeasure& measure, const BitmapInMemory& bitmap, bool zeroBitsDrawn,
                                          DiscPixels feature, DiscPixels gap)
{
    if (!startFabMeasure(measure, bitmap.width, zeroBitsDrawn, feature, gap, 0)) return {};
    for (uint32_t i = 0; i < bitmap.rows; ++i) measureFabRow(measure, bitmap.row(i));
    return finishFabMeasure(measure);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: quillet-bench-fab <bitmap.bmp> [feature pixels] [gap pixels] [drawn bit]\n");
        return 2;
    }
    BitmapInMemory bitmap;
    if (!readBitmapInMemory(argv[1], bitmap)) return 1;
    const uint32_t feature = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 5;
    const uint32_t gap = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 5;
    const bool zeroBitsDrawn = argc > 4 && std::atoi(argv[4]) == 0;
    auto measure = std::make_unique<FabMeasure>();
    const auto start = std::chrono::steady_clock::now();
    const FabTally t = measureAllRows(*measure, bitmap, zeroBitsDrawn, {feature, feature}, {gap, gap});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("thin features %llu, narrow gaps %llu, drawn pixels %llu; %.3f s\n",
                static_cast<unsigned long long>(t.features.places), static_cast<unsigned long long>(t.gaps.places),
                static_cast<unsigned long long>(t.drawnPixels), seconds);
    return 0;
}
