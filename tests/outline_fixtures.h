// Lopsided pictures for the region outlines and the footprint, each with a
// shape that a slip in mirroring, row order, corner joins or hole bridging
// would change: drawn as pixel rows, top row first, '#' for a 1 bit.
#pragma once

#include <string>
#include <vector>

struct OutlineFixture {
    std::string name;
    std::vector<std::string> rows;
};

// The F, a ring, a letter with two holes, pixels touching only at corners,
// a hole whose corners all touch the outside, a region in a hole of another,
// one pixel, a full bitmap, a small icon and pseudo-random pixels.
const std::vector<OutlineFixture>& outlineFixtures();
