/*
 * Draws the test pictures as rows of '.' and '#', starting from a blank canvas. Lettering and
 * noise are drawn at one character per dot or grain, then scaled up by enlarged. A picture depends
 * on its arguments alone, so a case can be repeated exactly.
 */
#include "drawn_bitmaps.h"

#include <cmath>

namespace {

const PixelRows kGlyphQ = {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"};
const PixelRows kGlyphL = {"#....", "#....", "#....", "#....", "#....", "#....", "#####"};

}  // namespace

PixelRows lettering(int dot)
{
    // Width 13 is margin 1, Q 5, gap 1, L 5, margin 1; with dot 2 the result is 26 x 18 pixels.
    PixelRows font(9, std::string(13, '.'));  // one font dot of margin round "Q L"
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c) {
            font[r + 1][c + 1] = kGlyphQ[r][c];
            font[r + 1][c + 7] = kGlyphL[r][c];
        }
    return enlarged(font, dot);
}

PixelRows ring(int size, double outerRadius, double innerRadius)
{
    PixelRows rows(size, std::string(size, '.'));
    const double centre = size / 2.0;
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c) {
            // Adding 0.5 measures from pixel centres: at size 40, columns 19 and 20 both lie 0.5
            // from the centre, which keeps the ring symmetric.
            double d = std::hypot(c + 0.5 - centre, r + 0.5 - centre);
            if (d <= outerRadius && d >= innerRadius) rows[r][c] = '#';
        }
    return rows;
}

PixelRows checkerboard(int columns, int rows, int cell)
{
    PixelRows picture(rows, std::string(columns, '.'));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if ((r / cell + c / cell) % 2 == 0) picture[r][c] = '#';
    return picture;
}

PixelRows grid(int columns, int rows, int pitch)
{
    PixelRows picture(rows, std::string(columns, '.'));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (r % pitch == 0 || c % pitch == 0) picture[r][c] = '#';
    return picture;
}

PixelRows diagonal(int size, int thickness)
{
    PixelRows picture(size, std::string(size, '.'));
    for (int r = 0; r < size; ++r)
        for (int t = 0; t < thickness; ++t) {
            // For size 32 and thickness 8, row 31 asks for columns -4 to 3 and row 0 for 27 to 34;
            // the next test clips both.
            int c = size - 1 - r + t - thickness / 2;
            if (c >= 0 && c < size) picture[r][c] = '#';
        }
    return picture;
}

PixelRows noise(int columns, int rows, int grain, unsigned seed)
{
    // The division drops remainders: 50 columns at grain 4 give 12 cells, so 48 pixels.
    PixelRows cells(rows / grain, std::string(columns / grain, '.'));
    unsigned state = seed;
    for (std::string& row : cells)
        for (char& pixel : row) {
            state = state * 1103515245u + 12345u;  // a plain LCG: the same picture every run
            // Bit 16, because the low bits of such a generator repeat quickly; bit 0 merely
            // alternates.
            if ((state >> 16) & 1) pixel = '#';
        }
    return enlarged(cells, grain);
}

PixelRows enlarged(const PixelRows& rows, int factor)
{
    PixelRows big;
    for (const std::string& row : rows) {
        std::string wide;
        for (char pixel : row) wide.append(factor, pixel);
        for (int k = 0; k < factor; ++k) big.push_back(wide);
    }
    return big;
}
