/*
 * Judges a rendered PNG against the bitmap it came from. comparePicture first reduces the bitmap
 * to prefix sums and copper extents, then takes PNG pixels back to drawing coordinates and looks
 * at the cells within the tolerance round them: all copper or all clear gives an expectation, a
 * mixture is skipped. The attribute bits are applied in isCopperCell alone, so sums and extents
 * agree on mirroring and polarity.
 */
#include "picture_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <png.h>

namespace {

// Counts of copper cells over rectangles of the cell grid.
struct CellCounts {
    int rows = 0, cols = 0;
    std::vector<long> sums;  // (rows + 1) x (cols + 1) prefix sums

    long at(int k, int c) const { return sums[static_cast<size_t>(k) * (cols + 1) + c]; }

    // Copper cells among rows k0..k1 and columns c0..c1 (inclusive); cells
    // outside the bitmap are never copper.
    long count(int k0, int k1, int c0, int c1) const
    {
        k0 = std::max(k0, 0);
        c0 = std::max(c0, 0);
        k1 = std::min(k1, rows - 1);
        c1 = std::min(c1, cols - 1);
        if (k0 > k1 || c0 > c1) return 0;
        // The ends are inclusive, hence the + 1. Cell (1, 1) alone is at(2, 2) - at(1, 2) - at(2,
        // 1) + at(1, 1).
        return at(k1 + 1, c1 + 1) - at(k0, c1 + 1) - at(k1 + 1, c0) + at(k0, c0);
    }
};

CellCounts countCells(const std::vector<std::string>& rows, int attribute)
{
    CellCounts counts;
    counts.rows = static_cast<int>(rows.size());
    counts.cols = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    // Row 0 and column 0 of the sums stay 0, so the first cells need no special case. Filling row
    // by row has the entries above and to the left ready when they are needed.
    counts.sums.assign(static_cast<size_t>(counts.rows + 1) * (counts.cols + 1), 0);
    for (int k = 0; k < counts.rows; ++k)
        for (int c = 0; c < counts.cols; ++c)
            counts.sums[static_cast<size_t>(k + 1) * (counts.cols + 1) + c + 1] =
                counts.at(k + 1, c) + counts.at(k, c + 1) - counts.at(k, c) +
                (isCopperCell(rows, attribute, k, c) ? 1 : 0);
    return counts;
}

struct CellBox {
    int k0 = 0, k1 = -1, c0 = 0, c1 = -1;
};

CellBox copperExtents(const std::vector<std::string>& rows, int attribute)
{
    CellBox box;
    // With no copper the start stays far beyond the end, and comparePicture then compares nothing.
    box.k0 = box.c0 = 1 << 30;
    for (int k = 0; k < static_cast<int>(rows.size()); ++k)
        for (int c = 0; c < static_cast<int>(rows[0].size()); ++c)
            if (isCopperCell(rows, attribute, k, c)) {
                box.k0 = std::min(box.k0, k);
                box.k1 = std::max(box.k1, k);
                box.c0 = std::min(box.c0, c);
                box.c1 = std::max(box.c1, c);
            }
    return box;
}

// Row k is centred on k*h, hence the 0.5: with h = 2, y = 0.9 is in row 0 and y = 1.1 in row 1.
// floor keeps negative positions outside the bitmap, where a cast alone would move some of them to
// 0.
int rowAt(double y, double h) { return static_cast<int>(std::floor(y / h + 0.5)); }
int columnAt(double x, double w) { return static_cast<int>(std::floor(x / w)); }

}  // namespace

bool isCopperCell(const std::vector<std::string>& rows, int attribute, int k, int c)
{
    const int height = static_cast<int>(rows.size());
    const int width = static_cast<int>(rows[0].size());
    // In a picture of 18 rows, k = 0 reads row 17, or row 0 when attribute 1 is set.
    const int pictureRow = (attribute & 1) ? k : height - 1 - k;
    const int pictureColumn = (attribute & 2) ? width - 1 - c : c;
    const bool bitSet = rows[pictureRow][pictureColumn] == '#';
    // Without attribute 4 the '.' pixels are the copper.
    return bitSet == ((attribute & 4) != 0);
}

PictureComparison comparePicture(const std::vector<std::string>& rows,
                                 const DrawingSettings& drawing, const Tolerance& tolerance,
                                 const Placement& placement, const PngMask& png, int pngDpi,
                                 std::vector<uint8_t>* verdicts)
{
    const double w = 1000.0 / drawing.xDpi;
    const double h = 1000.0 / drawing.yDpi;
    const double milsPerPngPixel = 1000.0 / pngDpi;
    const CellCounts counts = countCells(rows, drawing.attribute);
    const CellBox box = copperExtents(rows, drawing.attribute);

    const double inset = 2 * milsPerPngPixel;

    PictureComparison result;
    if (verdicts) verdicts->assign(static_cast<size_t>(png.width) * png.height, NotCompared);
    for (int j = 0; j < png.height; ++j)
        for (int i = 0; i < png.width; ++i) {
            const double pcbX = (i + 0.5) * milsPerPngPixel, pcbY = (j + 0.5) * milsPerPngPixel;
            if (pcbX < placement.left + inset || pcbX > placement.right - inset ||
                pcbY < placement.top + inset || pcbY > placement.bottom - inset)
                continue;
            const double x = pcbX - placement.offsetX;
            // Undoes the skew before rows are looked up: at skew 0.25 and x = 40 the drawing
            // stands 10 mils higher, so 10 are taken off.
            const double y = placement.flipY - pcbY - x * drawing.skew;
            if (x < box.c0 * w || x > (box.c1 + 1) * w || y < box.k0 * h - h / 2 ||
                y > box.k1 * h + h / 2)
                continue;
            const int c0 = columnAt(x - tolerance.edgeX, w), c1 = columnAt(x + tolerance.edgeX, w);
            const int k0 = rowAt(y - tolerance.edgeY, h), k1 = rowAt(y + tolerance.edgeY, h);
            const long copper = counts.count(k0, k1, c0, c1);
            // Cells outside the bitmap are included here, while count() finds no copper there. A
            // window that holds copper and crosses the bitmap's edge is therefore a mixture and is
            // skipped.
            const long cells = static_cast<long>(k1 - k0 + 1) * (c1 - c0 + 1);
            if (copper != 0 && copper != cells) continue;  // near an edge of a shape
            // t is whole at a row boundary: with h = 2, y = 1.3 gives 0.15, which is 0.3 mils from
            // the boundary at 1.
            const double t = y / h - 0.5;
            if (tolerance.seamY > 0 && std::fabs(t - std::round(t)) * h < tolerance.seamY) continue;

            const bool expected = copper == cells;
            ++result.compared;
            if (expected) ++result.comparedCopper;
            const bool drawn = png.at(i, j);
            if (verdicts)
                (*verdicts)[static_cast<size_t>(j) * png.width + i] =
                    drawn == expected ? (expected ? SameCopper : SameClear) : (expected ? Missing : Surplus);
            if (drawn == expected) continue;
            // Mismatches are all counted, but only the first is described.
            if (result.mismatches++ == 0) {
                char text[200];
                std::snprintf(text, sizeof text,
                              "PNG pixel (%d, %d) = X %.2f, Y %.2f mils (row %d, column %d): "
                              "expected %s",
                              i, j, x, y, rowAt(y, h), columnAt(x, w),
                              expected ? "copper" : "no copper");
                result.firstMismatch = text;
            }
        }
    return result;
}

void writeVerdictPng(const std::vector<uint8_t>& verdicts, int width, int height,
                     const std::string& path)
{
    // Indexed by PixelVerdict, so the colours must stay in the order of that enum.
    static const uint8_t colours[][3] = {
        {200, 220, 255}, {255, 255, 255}, {150, 150, 150}, {255, 0, 0}, {0, 0, 0}};
    std::vector<uint8_t> rgb;
    for (uint8_t v : verdicts) rgb.insert(rgb.end(), colours[v], colours[v] + 3);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // Stride 0 means tightly packed rows, so verdicts must hold width x height entries.
    png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
}
