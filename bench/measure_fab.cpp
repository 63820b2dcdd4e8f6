// Runs the disc measure alone over a 1-bit BMP held in memory, for timing
// it and counting its instructions without the rest of the conversion:
//
//   quillet-bench-fab <bitmap.bmp> [feature pixels] [gap pixels]
//
// The discs default to 5 pixels (0.127 mm at 1000 dots per inch). Prints
// the places found and the time the measure took, so that builds can be
// compared by their results as well.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bmp_header.h"
#include "fab_measure.h"

namespace {

// Rows in the order of a conversion with attribute 0: bottom row first.
[[gnu::noinline]] FabTally measureAllRows(FabMeasure& measure, const std::vector<uint8_t>& file,
                                          const BmpHeaders& headers, DiscPixels feature, DiscPixels gap)
{
    const uint32_t width = static_cast<uint32_t>(headers.biWidth);
    const uint32_t stride = ((width + 7) / 8 + 3) & ~uint32_t{3};
    const bool topDown = headers.biHeight < 0;
    const uint32_t rows = topDown ? 0 - static_cast<uint32_t>(headers.biHeight)
                                  : static_cast<uint32_t>(headers.biHeight);
    if (!startFabMeasure(measure, width, false, feature, gap, 0)) return {};
    for (uint32_t i = 0; i < rows; ++i) {
        const uint32_t stored = topDown ? rows - 1 - i : i;
        measureFabRow(measure, file.data() + headers.bfOffBits + size_t{stored} * stride);
    }
    return finishFabMeasure(measure);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: quillet-bench-fab <bitmap.bmp> [feature pixels] [gap pixels]\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<uint8_t> file;
    uint8_t buffer[1 << 16];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) file.insert(file.end(), buffer, buffer + got);
    std::fclose(in);
    BmpHeaders headers;
    if (!parseBmpHeaders(file.data(), file.size(), headers) || validateBmpHeaders(headers) != CONV_OK) {
        std::fprintf(stderr, "%s: not a 1-bit BMP that the program converts\n", argv[1]);
        return 1;
    }
    const uint64_t rows = headers.biHeight < 0 ? 0 - int64_t{headers.biHeight} : headers.biHeight;
    const uint64_t stride = ((uint64_t(headers.biWidth) + 7) / 8 + 3) & ~uint64_t{3};
    if (headers.biWidth <= 0 || headers.biWidth > 65535 || rows == 0 ||
        headers.bfOffBits + stride * rows > file.size()) {
        std::fprintf(stderr, "%s: the rows do not fit the file\n", argv[1]);
        return 1;
    }
    const uint32_t feature = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 5;
    const uint32_t gap = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 5;
    auto measure = std::make_unique<FabMeasure>();
    const auto start = std::chrono::steady_clock::now();
    const FabTally t = measureAllRows(*measure, file, headers, {feature, feature}, {gap, gap});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("thin features %llu, narrow gaps %llu, drawn pixels %llu; %.3f s\n",
                static_cast<unsigned long long>(t.features.places), static_cast<unsigned long long>(t.gaps.places),
                static_cast<unsigned long long>(t.drawnPixels), seconds);
    return 0;
}
