// A grey picture as a clustered-dot screen that a board maker can make:
// every dot and every gap at least the minimum.
//
// The screen is a square grid of cells, at 0° (cells along the rows), each
// cell four times the minimum plus two pixels to spare (`ScreenGeometry`). A
// cell's tone is the mean ink of its pixels. Up to half ink, a cell is paper
// with one round dot in its middle whose area is the tone's share of the
// cell; past half, it is copper with one round hole in its middle, whose
// area is the paper's share. A dot or hole is at least the minimum across
// and leaves at least the minimum to the next one; where a dot's cell meets
// a copper cell (or a hole's cell meets paper, or the picture's edge), it
// leaves the minimum to its own cell's edge. Tones too light for the least
// dot become paper, tones too dark for the least hole become copper. The
// cells are centred on the picture; the strip of less than a cell left at
// each edge is paper.
#pragma once

#include <cstdint>
#include <vector>

#include "picture_rule.h"

struct ScreenGeometry {
    uint32_t cellWidth = 0;   // pixels
    uint32_t cellHeight = 0;  // pixels
    double leastMm = 0;       // the least dot, hole, gap or web: the minimum and two pixels
};

// The screen's cells and least feature for a minimum at the resolutions.
ScreenGeometry screenGeometry(double minimumMm, double dpiX, double dpiY);

// 1 where the screened picture is drawn, else 0, rows top first; ink is the
// dark (or, with `light`, the light) of the luma.
std::vector<uint8_t> halftoned(const GreyPicture& luma, double minimumMm, double dpiX, double dpiY, bool light);
