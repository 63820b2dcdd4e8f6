/*
 * Turns a grey picture into round dots on paper and round holes in copper, at most one to a cell.
 * The cell size comes from screenGeometry; halftoned then goes over the grid in three passes: it
 * averages the ink of each cell, sorts the cells into kinds, and draws them. Each pass leaves its
 * result in an array with one entry per cell, row by row, for the next to read. Sizes are worked
 * out in millimetres, so that dots stay round when the two resolutions differ.
 */
#include "halftone.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double MM_PER_INCH = 25.4;

enum class CellKind : uint8_t { Paper, Dot, Hole, Copper };

// A hole's cell counts as copper because its edges are copper; only its middle is paper.
bool copperGround(CellKind kind) { return kind == CellKind::Hole || kind == CellKind::Copper; }

// The diameter of a circle of `area`.
double diameterOf(double area) { return std::sqrt(4 * area / PI); }

}  // namespace

ScreenGeometry screenGeometry(double minimumMm, double dpiX, double dpiY) {
    const double pixelX = MM_PER_INCH / dpiX;
    const double pixelY = MM_PER_INCH / dpiY;
    ScreenGeometry geometry;
    geometry.leastMm = minimumMm + 2 * std::max(pixelX, pixelY);
    // At 600 dpi a pixel is 0.0423 mm, so a minimum of 0.2 mm gives a least of 0.2847 mm and a
    // cell of 26.9 pixels, rounded up to 27.
    const double cellMm = 4 * geometry.leastMm;
    // A cell wider than any picture is cut to just that, so that the count
    // fits its 32 bits: no such cell fits in a picture, which stays paper.
    const auto cellPixels = [](double pixels) {
        return uint32_t(std::clamp(std::ceil(pixels), 1.0, double(PICTURE_MAX_SIDE) + 1));
    };
    geometry.cellWidth = cellPixels(cellMm / pixelX);
    geometry.cellHeight = cellPixels(cellMm / pixelY);
    return geometry;
}

std::vector<uint8_t> halftoned(const GreyPicture& luma, double minimumMm, double dpiX, double dpiY, bool light) {
    std::vector<uint8_t> drawn(luma.pixels.size(), 0);
    const ScreenGeometry screen = screenGeometry(minimumMm, dpiX, dpiY);
    const uint32_t across = luma.width / screen.cellWidth;
    const uint32_t down = luma.height / screen.cellHeight;
    if (across == 0 || down == 0) return drawn;
    // An odd pixel left over goes to the right, and below to the bottom. The strips are never
    // written again, so they keep the 0 that `drawn` starts with.
    const uint32_t left = (luma.width - across * screen.cellWidth) / 2;
    const uint32_t top = (luma.height - down * screen.cellHeight) / 2;

    // Each cell's share of ink, from the sum of its pixels.
    const double pixelX = MM_PER_INCH / dpiX;
    const double pixelY = MM_PER_INCH / dpiY;
    const double cellWidthMm = screen.cellWidth * pixelX;
    const double cellHeightMm = screen.cellHeight * pixelY;
    const double cellArea = cellWidthMm * cellHeightMm;
    const double side = std::min(cellWidthMm, cellHeightMm);
    std::vector<double> ink(size_t(across) * down, 0);
    for (uint32_t cy = 0; cy < down; ++cy) {
        for (uint32_t cx = 0; cx < across; ++cx) {
            uint64_t sum = 0;
            for (uint32_t y = 0; y < screen.cellHeight; ++y) {
                const uint8_t* row = luma.pixels.data() + size_t(top + cy * screen.cellHeight + y) * luma.width +
                                     left + cx * screen.cellWidth;
                for (uint32_t x = 0; x < screen.cellWidth; ++x) sum += light ? row[x] : 255u - row[x];
            }
            // Starting the product with 255.0 keeps it in floating point, where a large cell
            // cannot overflow 32 bits.
            ink[size_t(cy) * across + cx] = double(sum) / (255.0 * screen.cellWidth * screen.cellHeight);
        }
    }

    // Paper or copper ground first, since the ground of the neighbours
    // decides how far a dot or hole may reach towards its cell's edge.
    const double least = screen.leastMm;
    // With a cell four leasts wide this is about pi / 64, or 0.049. Tones below half of it,
    // 0.0245, become plain ground; a tone of 0.03 gets the least dot.
    const double leastShare = PI * least * least / 4 / cellArea;
    std::vector<CellKind> kind(ink.size());
    for (size_t i = 0; i < ink.size(); ++i) {
        if (ink[i] <= 0.5) kind[i] = ink[i] < leastShare / 2 ? CellKind::Paper : CellKind::Dot;
        else kind[i] = 1 - ink[i] < leastShare / 2 ? CellKind::Copper : CellKind::Hole;
    }
    const auto groundAt = [&](int64_t cx, int64_t cy) {  // beyond the grid: paper
        // At column or row 0 the caller's unsigned `cx - 1` wraps to 4294967295, which the upper
        // bounds catch.
        if (cx < 0 || cy < 0 || cx >= int64_t(across) || cy >= int64_t(down)) return false;
        return copperGround(kind[size_t(cy) * across + size_t(cx)]);
    };

    for (uint32_t cy = 0; cy < down; ++cy) {
        for (uint32_t cx = 0; cx < across; ++cx) {
            const size_t i = size_t(cy) * across + cx;
            const bool copper = copperGround(kind[i]);
            const bool meetsOther = groundAt(cx - 1, cy) != copper || groundAt(cx + 1, cy) != copper ||
                                    groundAt(cx, cy - 1) != copper || groundAt(cx, cy + 1) != copper;
            const uint32_t x0 = left + cx * screen.cellWidth;
            const uint32_t y0 = top + cy * screen.cellHeight;
            double diameter = 0;
            if (kind[i] == CellKind::Dot || kind[i] == CellKind::Hole) {
                const double share = kind[i] == CellKind::Dot ? ink[i] : 1 - ink[i];
                // Between like cells each side gives half the gap; at a change of ground the cell
                // gives all of it. For a side of four leasts, half ink asks for 3.19 leasts and is
                // cut to 3, or to 2 at such a change.
                const double widest = meetsOther ? side - 2 * least : side - least;
                // The inner max keeps the upper bound from falling below the lower, which
                // std::clamp requires.
                diameter = std::clamp(diameterOf(share * cellArea), least, std::max(least, widest));
                if (widest < least) diameter = 0;
            }
            const double radiusSquared = diameter * diameter / 4;
            const double middleX = screen.cellWidth / 2.0;
            const double middleY = screen.cellHeight / 2.0;
            for (uint32_t y = 0; y < screen.cellHeight; ++y) {
                uint8_t* row = drawn.data() + size_t(y0 + y) * luma.width + x0;
                const double dy = (y + 0.5 - middleY) * pixelY;
                for (uint32_t x = 0; x < screen.cellWidth; ++x) {
                    const double dx = (x + 0.5 - middleX) * pixelX;
                    // Without the test for a diameter above 0, the centre pixel of a cell with odd
                    // sides, at distance 0, would count as inside and speckle plain ground.
                    const bool inside = diameter > 0 && dx * dx + dy * dy <= radiusSquared;
                    row[x] = uint8_t(copper ? !inside : inside);
                }
            }
        }
    }
    return drawn;
}
