// Runs the feature measurement alone over a 1-bit BMP held in memory, for
// counting its instructions without the rest of the conversion:
//
//   valgrind --tool=callgrind --toggle-collect='*measureAllRows*'
//       quillet-bench-measure <bitmap.bmp> [limit across] [limit down] [places]
//
// The limits default to 5 pixels (5 mils at 1000 dots per inch); `places`
// (default 0) is how many places below them to keep. Prints the tally, so
// that builds can be compared by their results as well.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bmp_header.h"
#include "feature_measure.h"

namespace {

// Rows in the order of a conversion with attribute 0: bottom row first.
[[gnu::noinline]] FeatureTally measureAllRows(FeatureMeasure& measure, const std::vector<uint8_t>& file,
                                              const BmpHeaders& headers, uint32_t limitAcross,
                                              uint32_t limitDown, uint32_t places)
{
    const uint32_t width = static_cast<uint32_t>(headers.biWidth);
    const uint32_t stride = ((width + 7) / 8 + 3) & ~uint32_t{3};
    const bool topDown = headers.biHeight < 0;
    const uint32_t rows = topDown ? 0 - static_cast<uint32_t>(headers.biHeight)
                                  : static_cast<uint32_t>(headers.biHeight);
    startFeatureMeasure(measure, width, false, limitAcross, limitDown, places);
    for (uint32_t i = 0; i < rows; ++i) {
        const uint32_t stored = topDown ? rows - 1 - i : i;
        measureRow(measure, file.data() + headers.bfOffBits + size_t{stored} * stride);
    }
    return finishFeatureMeasure(measure);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: quillet-bench-measure <bitmap.bmp> [limit across] [limit down] [places]\n");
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
    const uint32_t limitAcross = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 5;
    const uint32_t limitDown = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 5;
    const uint32_t places = argc > 4 ? static_cast<uint32_t>(std::atoi(argv[4])) : 0;
    auto measure = std::make_unique<FeatureMeasure>();
    const FeatureTally t = measureAllRows(*measure, file, headers, limitAcross, limitDown, places);
    std::printf("%u places kept; ", measure->placeCount);
    std::printf("features across %llu (narrowest %u), gaps across %llu (%u), "
                "features down %llu (%u), gaps down %llu (%u)\n",
                static_cast<unsigned long long>(t.featuresAcross.belowLimit), t.featuresAcross.narrowest,
                static_cast<unsigned long long>(t.gapsAcross.belowLimit), t.gapsAcross.narrowest,
                static_cast<unsigned long long>(t.featuresDown.belowLimit), t.featuresDown.narrowest,
                static_cast<unsigned long long>(t.gapsDown.belowLimit), t.gapsDown.narrowest);
    return 0;
}
