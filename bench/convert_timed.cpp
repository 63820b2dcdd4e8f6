// Times one whole conversion, with the disc measure that quillet's notes
// ask for or without it, so that the benchmark can tell what the measure
// adds to a conversion as the user waits for it:
//
//   quillet-bench-convert measure|plain <bitmap.bmp> <out.pcb> [dpi [attribute [skew]]]
//
// The resolution defaults to 1000 dots per inch on both axes, the
// attribute to 0, the skew to 0; the layer is top copper, measured at its
// generic minimum of 5 mils, as quillet measures it. Writes the PCB file and
// flushes it to the disk, as quillet does before it gives the file its
// name, and prints the seconds that took.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "convert_bitmap.h"

namespace {

uint8_t styleFor(int attribute)
{
    uint8_t style = 0;
    if (attribute & 1) style |= STYLE_FLIP_ROWS;
    if (attribute & 2) style |= STYLE_REVERSE_ROW;
    if (!(attribute & 4)) style |= STYLE_TRACK_ZERO;
    return style;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || (std::strcmp(argv[1], "measure") != 0 && std::strcmp(argv[1], "plain") != 0)) {
        std::fprintf(stderr,
                     "usage: quillet-bench-convert measure|plain <bitmap.bmp> <out.pcb> [dpi [attribute [skew]]]\n");
        return 2;
    }
    const bool measured = std::strcmp(argv[1], "measure") == 0;
    const int dpi = argc > 4 ? std::atoi(argv[4]) : 1000;
    ConvertSettings settings;
    settings.style = styleFor(argc > 5 ? std::atoi(argv[5]) : 0);
    settings.xDpiScaled = settings.yDpiScaled = dpi;
    settings.xMilsScaled = settings.yMilsScaled = 1000;
    skewRatio = argc > 6 ? std::atof(argv[6]) : 0.0;
    FILE* bitmap = std::fopen(argv[2], "rb");
    FILE* pcb = std::fopen(argv[3], "wb");
    if (!bitmap || !pcb) {
        std::fprintf(stderr, "quillet-bench-convert: cannot open %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    auto findings = std::make_unique<ConversionFindings>();
    findings->minimumMils = 5;
    // The dialogue and the header report go to standard output; the
    // benchmark sends it away.
    const auto start = std::chrono::steady_clock::now();
    const ConvertResult result = convertBitmap(bitmap, pcb, settings, measured ? findings.get() : nullptr);
    const bool flushed = std::fflush(pcb) == 0 && fdatasync(fileno(pcb)) == 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fclose(pcb);
    std::fclose(bitmap);
    if (result != CONV_OK || !flushed) {
        std::fprintf(stderr, "quillet-bench-convert: the conversion failed (%d)\n", static_cast<int>(result));
        return 1;
    }
    std::fprintf(stderr, "%.6f\n", seconds);
    return 0;
}
