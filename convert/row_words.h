// Passes over whole rows of 64-pixel words, for the disc measure's
// erosions and dilations: a row shifted by some pixels, alone or ANDed or
// ORed into another, and what the words written hold.
//
// Rows of hundreds of words pass through these many times a row of the
// bitmap, so each is written a vector of words at a time. Where the
// processor has 256-bit vectors (AVX2) and the build targets only the
// x86-64 baseline, a second copy of each loop is built for them and chosen
// once, at run time; both copies are the same code.
#pragma once

#include <cstdint>

enum class Combine { Assign, And, Or };

// What a row's words hold: their OR (0 when all are clear) and their AND
// (all ones when all are set).
struct WordsHeld {
    uint64_t anySet = 0;
    uint64_t allSet = ~uint64_t{0};
};

// Whether this processor runs the wide copy of the loops; false where
// there is none.
bool processorHasWideWords();

// dst[pixel] = src[pixel + shift] (`earlier`: later pixels brought forward)
// or src[pixel - shift], alone (`with` unread, and may be null) or ANDed or
// ORed with with[pixel]; what lies beyond the row's `words` words is
// `outside`, all clear or all set. dst may be src, with, or both: moving
// earlier, each word reads only itself and later words and the row is
// written from its first word; moving later, from its last. Returns what
// dst holds, as far as is needed to know whether it is all clear, all set
// or mixed. `wide` asks for the wide copy, which only a processor that has
// it may run.
template <Combine How>
WordsHeld shiftWords(uint64_t* dst, const uint64_t* src, const uint64_t* with, uint32_t words, uint32_t shift,
                     bool earlier, uint64_t outside, bool wide);

// What `count` words hold, read only as far as is needed to know that
// they are neither all clear nor all set.
WordsHeld wordsHeld(const uint64_t* words, uint32_t count, bool wide);

// Whether any of the uncovered and of the covered words split from a row
// is set (their ORs).
struct WordsSplit {
    uint64_t anyBare = 0;
    uint64_t anyOpened = 0;
};

// A row's `count` words `set` split by a cover: bare[w] = set[w] & ~cover,
// opened[w] = set[w] & cover, the cover covered[w] or, where `covered` is
// null, `coverWord` in every word. bare, opened and set are apart.
WordsSplit splitWordsByCover(uint64_t* bare, uint64_t* opened, const uint64_t* set, const uint64_t* covered,
                             uint64_t coverWord, uint32_t count, bool wide);

// How one row's words stand to another's: whether any differ, and whether
// any bit set in the first is clear in the second.
struct WordsCompared {
    bool differ = false;
    bool beyond = false;
};

// `now` against `before`, `count` words each, read only as far as is
// needed to know both.
WordsCompared compareWords(const uint64_t* now, const uint64_t* before, uint32_t count, bool wide);

// dst[w] = the pixels of bytes 8w..8w+7 (as loadPixels reads them) XOR
// `flip`, for `count` words; reads 8 * count bytes.
void loadPixelWords(uint64_t* dst, const uint8_t* bytes, uint32_t count, uint64_t flip, bool wide);
