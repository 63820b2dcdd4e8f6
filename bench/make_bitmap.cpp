// Writes the bitmaps that the benchmark converts: uncompressed 1-bit BMP
// files, stored bottom-up, made row by row so that even 20000 x 20000
// pixels take only one row of memory.
//
//   quillet-bench-bitmap noise|lettering <width> <height> <file.bmp>
//
// noise:     random dither of a slowly varying grey between 30 and 70 per
//            cent, the worst case of halftoned artwork: a run every pixel
//            or two.
// lettering: lines of block capitals drawn with a 5 x 7 font at 48 pixels
//            per font dot, ink as 0 bits (drawn by the default attribute):
//            a few dozen runs per row.
// The same arguments always give the same file.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/bmp_file.h"

namespace {

struct Random {  // xorshift64*: fast, and the same sequence everywhere
    uint64_t state;
    uint32_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<uint32_t>((state * 0x2545F4914F6CDD1DULL) >> 32);
    }
};

bool writeHeaders(FILE* file, uint32_t width, uint32_t height)
{
    BmpHeaderFields fields;
    fields.width = width;
    fields.height = static_cast<int32_t>(height);
    fields.pixelsPerMetre = 39370;  // 1000 dpi, shown only
    const std::vector<uint8_t> headers = bmpHeaders(fields);
    return std::fwrite(headers.data(), 1, headers.size(), file) == headers.size();
}

void setPixel(std::vector<uint8_t>& row, uint32_t x, bool one)
{
    uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
    if (one) row[x >> 3] |= mask;
    else row[x >> 3] &= static_cast<uint8_t>(~mask);
}

// The grey changes slowly, so it is worked out once per 32 pixels.
void noiseRow(std::vector<uint8_t>& row, uint32_t width, uint32_t y, Random& random)
{
    uint32_t threshold = 0;
    for (uint32_t x = 0; x < width; ++x) {
        if (x % 32 == 0) {
            double grey = 0.5 + 0.1 * std::sin(x * 0.0021 + y * 0.0007) +
                          0.1 * std::cos(y * 0.0033 - x * 0.0009);
            threshold = static_cast<uint32_t>(grey * 4294967296.0);
        }
        setPixel(row, x, random.next() < threshold);
    }
}

// A 5 x 7 font, one string of five '#' or '.' per font row, top row first.
struct Glyph {
    char letter;
    const char* rows[7];
};

const Glyph FONT[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
};

const char* glyphRow(char letter, int fontRow)
{
    for (const Glyph& glyph : FONT)
        if (glyph.letter == letter) return glyph.rows[fontRow];
    return ".....";  // a blank
}

constexpr uint32_t DOT = 48;                   // pixels per font dot
constexpr uint32_t CELL_WIDTH = 6 * DOT;       // five dots and a space
constexpr uint32_t LINE_HEIGHT = 10 * DOT;     // seven dots and the leading
constexpr char TEXT[] = "QUILLET BOARD ART 2021 PCB LOGO TRACK WIRE 10 ";

// Picture row `top` counted from the top; lines of text run down the page,
// each shifted by a few letters so that the columns do not line up.
void letteringRow(std::vector<uint8_t>& row, uint32_t width, uint32_t top)
{
    std::memset(row.data(), 0xFF, row.size());  // paper: 1 bits
    uint32_t line = top / LINE_HEIGHT;
    uint32_t inLine = top % LINE_HEIGHT;
    if (inLine < DOT || inLine >= 8 * DOT) return;  // leading above and below
    int fontRow = static_cast<int>((inLine - DOT) / DOT);
    const uint32_t textLength = sizeof TEXT - 1;
    for (uint32_t x = DOT; x + CELL_WIDTH <= width; x += CELL_WIDTH) {
        uint32_t cell = (x - DOT) / CELL_WIDTH;
        const char* dots = glyphRow(TEXT[(cell + 7 * line) % textLength], fontRow);
        for (uint32_t dot = 0; dot < 5; ++dot) {
            if (dots[dot] != '#') continue;
            for (uint32_t px = x + dot * DOT; px < x + (dot + 1) * DOT; ++px) setPixel(row, px, false);
        }
    }
}

int usage()
{
    std::fprintf(stderr, "usage: quillet-bench-bitmap noise|lettering <width> <height> <file.bmp>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) return usage();
    const std::string kind = argv[1];
    const unsigned long width = std::strtoul(argv[2], nullptr, 10);
    const unsigned long height = std::strtoul(argv[3], nullptr, 10);
    if ((kind != "noise" && kind != "lettering") || width < 1 || width > 65535 || height < 1 ||
        height > 1000000)
        return usage();
    FILE* file = std::fopen(argv[4], "wb");
    if (!file) {
        std::perror(argv[4]);
        return 1;
    }
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    bool ok = writeHeaders(file, w, h);
    std::vector<uint8_t> row(bmpRowStride(w), 0);
    Random random{0x9E3779B97F4A7C15ULL ^ (uint64_t{w} << 32) ^ h};
    for (uint32_t stored = 0; stored < h && ok; ++stored) {
        uint32_t top = h - 1 - stored;  // the bottom row is stored first
        if (kind == "noise") noiseRow(row, w, top, random);
        else letteringRow(row, w, top);
        ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
