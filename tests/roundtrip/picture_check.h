// Comparing pcb-rnd's rendering with the bitmap the test drew, scaled by
// the resolution and mirrored as the attribute says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "png_mask.h"

struct DrawingSettings {
    double xDpi = 1000, yDpi = 1000;
    int attribute = 0;  // 1 mirror top/bottom, 2 mirror left/right, 4 copper on the 1 bits
    double skew = 0.0;  // Y rises by skew x X
};

// Mils around an edge within which a rendered pixel is not compared.
struct Tolerance {
    double edgeX = 0;  // around the left and right edges of shapes
    double edgeY = 0;  // around their top and bottom edges
    double seamY = 0;  // around every boundary between two pixel rows, 0 for none
};

// Where pcb-rnd put our coordinates: pcbX = X + offsetX, pcbY = flipY - Y,
// and the extents of what it drew there (pcb-rnd coordinates, mils). Its
// plain PNG export paints the board margin round the extents black, over
// the outermost pixel or two of the drawing; the layer export used here
// does not, but the outermost pixels stay out of the comparison all the same.
struct Placement {
    double offsetX = 0, flipY = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct PictureComparison {
    long compared = 0;        // rendered pixels that were compared
    long comparedCopper = 0;  // of those, the ones expected to be copper
    long mismatches = 0;
    std::string firstMismatch;
};

// In the exactly scaled drawing, pixel column c spans X c*w to (c+1)*w
// (w = 1000 / xDpi mils) and the row converted k-th is centred on Y k*h
// (h = 1000 / yDpi), spanning k*h - h/2 to k*h + h/2: tracks are centred on
// the Y of their row. Rows are converted bottom row first, or top row first
// when mirrored top/bottom. Only the area of the drawing's copper extents is
// compared, and of that only what lies two PNG pixels or more inside the
// extents that pcb-rnd drew.
// `verdicts`, when given, gets one byte per PNG pixel (PixelVerdict).
enum PixelVerdict : uint8_t { NotCompared, SameClear, SameCopper, Missing, Surplus };
PictureComparison comparePicture(const std::vector<std::string>& rows,
                                 const DrawingSettings& drawing, const Tolerance& tolerance,
                                 const Placement& placement, const PngMask& png, int pngDpi,
                                 std::vector<uint8_t>* verdicts = nullptr);

// The verdicts as a picture: grey copper, white clear, pale blue not
// compared, red missing copper, black surplus copper.
void writeVerdictPng(const std::vector<uint8_t>& verdicts, int width, int height,
                     const std::string& path);

// The bitmap's pixel that becomes the drawing's cell at converted row k and
// column c, and whether it is copper.
bool isCopperCell(const std::vector<std::string>& rows, int attribute, int k, int c);
