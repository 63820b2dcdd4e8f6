/*
 * Builds one shared table of named pixel pictures: hand-drawn ones as literal rows, and two noise
 * ones computed from fixed seeds, so each run tests the same pixels and a failure can be repeated.
 */
#include "outline_fixtures.h"

#include "bmp_fixture.h"

namespace {

// The picture depends on all four arguments. Neither size may be negative, since the cast to
// size_t would make it huge; a percent of 0 draws nothing, 100 or more everything.
std::vector<std::string> randomPixels(int columns, int rows, unsigned seed, unsigned percent)
{
    std::vector<std::string> picture(static_cast<size_t>(rows), std::string(static_cast<size_t>(columns), '.'));
    unsigned state = seed;
    // Pixels take their numbers in row order from one running state, so swapping the loops would
    // change the noise.
    for (std::string& row : picture)
        for (char& pixel : row) {
            // Unsigned arithmetic wraps, which serves as the generator's modulus. The low bits
            // repeat soonest, so the test below drops 16 of them. Seed 7 gives 3429651764, shifted
            // 52332, remainder 32: below 35, so noise-sparse starts with '#'.
            state = state * 1103515245u + 12345u;
            if ((state >> 16) % 100 < percent) pixel = '#';
        }
    return picture;
}

}  // namespace

const std::vector<OutlineFixture>& outlineFixtures()
{
    // Built once, at the first call, and kept until the program ends, so callers may hold
    // references to its entries.
    static const std::vector<OutlineFixture> fixtures = {
        {"letter-f", LETTER_F},
        {"ring", {".####..",
                  "##..##.",
                  "#....#.",
                  "##..###",
                  ".####.."}},
        {"two-holes", {"####..",
                       "#..#..",
                       "#####.",
                       "#...##",
                       "#....#",
                       "######"}},
        {"corners", {"#...#.",
                     ".#.#..",
                     "..#...",
                     ".#.##.",
                     "#....#"}},
        // Every corner of the hole is a point where two drawn pixels meet.
        {"pinched-hole", {".##...",
                          "#..#..",
                          "#..#.#",
                          ".##.#."}},
        {"island-in-hole", {"#######",
                            "#.....#",
                            "#.###.#",
                            "#.#.#.#",
                            "#.###.#",
                            "#......",
                            "#######"}},
        {"one-pixel", {"...",
                       ".#.",
                       "..."}},
        {"full", {"#####",
                  "#####",
                  "#####"}},
        {"icon", {"..####....",
                  ".#....#...",
                  "#.#..#.#..",
                  "#......#.#",
                  "#.#..#.#.#",
                  "#..##..#..",
                  ".#....#...",
                  "..####...#"}},
        {"noise-sparse", randomPixels(23, 17, 7, 35)},
        {"noise-dense", randomPixels(19, 21, 11, 65)},
    };
    return fixtures;
}
