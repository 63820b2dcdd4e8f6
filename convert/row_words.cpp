#include "row_words.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pixel_words.h"

// The wide copy is built where the compiler can build a function for AVX2
// beside the baseline and ask the processor for it. Not for Windows: GCC
// there cannot align the stack to the 32 bytes that spilled AVX registers
// need. QUILLET_BASELINE_WORDS leaves it out, for the tests that run the
// measure on the baseline copy alone.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__AVX2__) && \
    !defined(_WIN32) && !defined(QUILLET_BASELINE_WORDS)
#define QUILLET_CHOOSES_WIDE_WORDS 1
#endif

namespace {

constexpr uint64_t ALL = ~uint64_t{0};

#if defined(__GNUC__) || defined(__clang__)
// Vectors of `Lanes` words, which the compiler keeps in vector registers
// (SSE2 on the x86-64 baseline, AVX2 in the wide copy, SIMD128 or pairs of
// scalar registers elsewhere).
template <uint32_t Lanes>
struct WordVector {
    typedef uint64_t Type __attribute__((vector_size(8 * Lanes)));
};
#define QUILLET_ALWAYS_INLINE [[gnu::always_inline]] inline
// Two vectors a step in the loops over a row, for fewer steps of the loop's
// own counting and branching.
#define QUILLET_UNROLL_TWICE _Pragma("GCC unroll 2")
#else
// Without vector types a "vector" is a single word: the same loops, a word
// at a time.
template <uint32_t Lanes>
struct WordVector {
    static_assert(Lanes == 1);
    typedef uint64_t Type;
};
#define QUILLET_ALWAYS_INLINE inline
#define QUILLET_UNROLL_TWICE
#endif

// The helpers take and give vectors by reference: they are always inlined,
// and a vector passed by value would be passed as the baseline passes it.
template <typename V>
QUILLET_ALWAYS_INLINE void load(V& v, const uint64_t* words)
{
    std::memcpy(&v, words, sizeof v);
}

// Word `w` of dst, and the words after it in a vector, become `v` combined
// with `with`; with `Gather`, what dst holds is gathered in `any` and
// `all`, a vector or a word of each.
template <Combine How, bool Gather, typename V>
QUILLET_ALWAYS_INLINE void put(uint64_t* dst, const uint64_t* with, size_t w, const V& v, V& any, V& all)
{
    V out = v;
    if constexpr (How != Combine::Assign) {
        V other;
        load(other, with + w);
        if constexpr (How == Combine::And) out &= other;
        if constexpr (How == Combine::Or) out |= other;
    }
    std::memcpy(dst + w, &out, sizeof out);
    if constexpr (Gather) {
        any |= out;
        all &= out;
    }
}

// The source words from `from` on, shifted by `bits` (1..63) towards the
// row's start, the word after each bringing its first bits; or (`Earlier`
// false) towards its end, the word before each bringing its last.
template <bool Earlier, typename V>
QUILLET_ALWAYS_INLINE void shifted(V& v, const uint64_t* from, size_t bits)
{
    V next;
    load(v, from);
    load(next, Earlier ? from + 1 : from - 1);
    if constexpr (Earlier) v = v << bits | next >> (64 - bits);
    else v = v >> bits | next << (64 - bits);
}

// What a vector of `any` and one of `all` hold between them.
template <uint32_t Lanes, typename V>
QUILLET_ALWAYS_INLINE WordsHeld lanesHeld(const V& any, const V& all)
{
    uint64_t lanes[Lanes];
    WordsHeld held;
    std::memcpy(lanes, &any, sizeof lanes);
    for (uint64_t lane : lanes) held.anySet |= lane;
    std::memcpy(lanes, &all, sizeof lanes);
    for (uint64_t lane : lanes) held.allSet &= lane;
    return held;
}

// What `count` words hold, a block of words at a time; between blocks,
// whether they are mixed already, which most rows are after a few blocks
// of their margin and first pixels.
template <uint32_t Lanes>
QUILLET_ALWAYS_INLINE WordsHeld heldLoop(const uint64_t* words, size_t count)
{
    using V = typename WordVector<Lanes>::Type;
    constexpr size_t BLOCK = 16;
    V any{};
    V all = ~any;
    size_t w = 0;
    for (; w + BLOCK <= count; w += BLOCK) {
        for (size_t i = 0; i < BLOCK; i += Lanes) {
            V x;
            load(x, words + w + i);
            any |= x;
            all &= x;
        }
        const WordsHeld held = lanesHeld<Lanes>(any, all);
        if (held.anySet != 0 && held.allSet != ALL) return held;
    }
    for (; w + Lanes <= count; w += Lanes) {
        V x;
        load(x, words + w);
        any |= x;
        all &= x;
    }
    WordsHeld held = lanesHeld<Lanes>(any, all);
    for (; w < count; ++w) {
        held.anySet |= words[w];
        held.allSet &= words[w];
    }
    return held;
}

// The loops of shiftWords for vectors of `Lanes` words. Each vector's
// source words are loaded before it is stored, so that in place, moving
// earlier from the first word, no word is read after it was written (and
// moving later, from the last). The source's neighbour words are read as a
// second load, one word on, rather than carried across in a register,
// which vectors could only do by shuffling. Words the vectors leave over
// and the row's ends, where the outside comes in, are done a word at a
// time.
//
// What dst holds is gathered word by word as it is written (`Gather`), or,
// on a row of many words, read back after it, only as far as is needed to
// know that it is mixed: a row of many words mixed at all is mostly so
// within its first few blocks, which costs less to read again than
// gathering costs through the whole row.
template <uint32_t Lanes, Combine How, bool Gather>
QUILLET_ALWAYS_INLINE WordsHeld shiftLoops(uint64_t* dst, const uint64_t* src, const uint64_t* with, uint32_t words,
                                           uint32_t shift, bool earlier, uint64_t outside)
{
    using V = typename WordVector<Lanes>::Type;
    const size_t whole = std::min(shift / 64, words), bits = shift % 64;
    // The words whose first source lies in the row.
    const size_t inside = words - whole;
    V v, anyV{};
    V allV = ~anyV;
    uint64_t any = 0, all = ALL;
    if (earlier) {
        // dst[w] from src[w + whole] and the word after it.
        const uint64_t* from = src + whole;
        size_t w = 0;
        if (bits == 0) {
            QUILLET_UNROLL_TWICE
            for (; w + Lanes <= inside; w += Lanes) {
                load(v, from + w);
                put<How, Gather>(dst, with, w, v, anyV, allV);
            }
            for (; w < inside; ++w) put<How, Gather>(dst, with, w, from[w], any, all);
        } else if (inside > 0) {
            // All but the last word inside read the word after their own.
            const size_t last = inside - 1;
            QUILLET_UNROLL_TWICE
            for (; w + Lanes <= last; w += Lanes) {
                shifted<true>(v, from + w, bits);
                put<How, Gather>(dst, with, w, v, anyV, allV);
            }
            for (; w < last; ++w)
                put<How, Gather>(dst, with, w, from[w] << bits | from[w + 1] >> (64 - bits), any, all);
            put<How, Gather>(dst, with, last, from[last] << bits | outside >> (64 - bits), any, all);
        }
        for (w = inside; w < words; ++w) put<How, Gather>(dst, with, w, outside, any, all);
    } else {
        // dst[whole + i] from src[i] and the word before it; i from the
        // row's last word down, `end` the first done.
        size_t end = inside;
        if (bits == 0) {
            QUILLET_UNROLL_TWICE
            for (; end >= Lanes; end -= Lanes) {
                load(v, src + end - Lanes);
                put<How, Gather>(dst, with, whole + end - Lanes, v, anyV, allV);
            }
            for (; end > 0; --end) put<How, Gather>(dst, with, whole + end - 1, src[end - 1], any, all);
        } else if (inside > 0) {
            // All but the first word inside read the word before their own.
            QUILLET_UNROLL_TWICE
            for (; end >= 1 + Lanes; end -= Lanes) {
                shifted<false>(v, src + end - Lanes, bits);
                put<How, Gather>(dst, with, whole + end - Lanes, v, anyV, allV);
            }
            for (; end > 1; --end) {
                const uint64_t word = src[end - 1] >> bits | src[end - 2] << (64 - bits);
                put<How, Gather>(dst, with, whole + end - 1, word, any, all);
            }
            put<How, Gather>(dst, with, whole, src[0] >> bits | outside << (64 - bits), any, all);
        }
        for (size_t w = whole; w-- > 0;) put<How, Gather>(dst, with, w, outside, any, all);
    }
    if constexpr (!Gather) return heldLoop<Lanes>(dst, words);
    const WordsHeld held = lanesHeld<Lanes>(anyV, allV);
    return {held.anySet | any, held.allSet & all};
}

// Rows of this many words or more have what they hold read back after a
// shift rather than gathered through it.
constexpr uint32_t READ_BACK_WORDS = 64;

// bare[w] = set[w] & ~cover and opened[w] = set[w] & cover, the cover
// covered[w] or, with `ReadCover` false, `coverWord`.
template <uint32_t Lanes, bool ReadCover>
QUILLET_ALWAYS_INLINE WordsSplit splitLoop(uint64_t* bare, uint64_t* opened, const uint64_t* set,
                                           const uint64_t* covered, uint64_t coverWord, size_t count)
{
    using V = typename WordVector<Lanes>::Type;
    V anyBare{}, anyOpened{};
    V cover = anyBare + coverWord;  // in every lane
    size_t w = 0;
    for (; w + Lanes <= count; w += Lanes) {
        V pixels;
        load(pixels, set + w);
        if constexpr (ReadCover) load(cover, covered + w);
        const V b = pixels & ~cover, o = pixels & cover;
        std::memcpy(bare + w, &b, sizeof b);
        std::memcpy(opened + w, &o, sizeof o);
        anyBare |= b;
        anyOpened |= o;
    }
    const WordsHeld bareHeld = lanesHeld<Lanes>(anyBare, anyBare);
    const WordsHeld openedHeld = lanesHeld<Lanes>(anyOpened, anyOpened);
    WordsSplit split{bareHeld.anySet, openedHeld.anySet};
    for (; w < count; ++w) {
        const uint64_t c = ReadCover ? covered[w] : coverWord;
        bare[w] = set[w] & ~c;
        opened[w] = set[w] & c;
        split.anyBare |= bare[w];
        split.anyOpened |= opened[w];
    }
    return split;
}

// How `count` words `now` stand to `before`, a block of words at a time;
// between blocks, whether a bit of `now` is clear in `before` already,
// which tells both answers.
template <uint32_t Lanes>
QUILLET_ALWAYS_INLINE WordsCompared compareLoop(const uint64_t* now, const uint64_t* before, size_t count)
{
    using V = typename WordVector<Lanes>::Type;
    constexpr size_t BLOCK = 16;
    V differ{}, beyond{};
    size_t w = 0;
    for (; w + BLOCK <= count; w += BLOCK) {
        for (size_t i = 0; i < BLOCK; i += Lanes) {
            V n, b;
            load(n, now + w + i);
            load(b, before + w + i);
            differ |= n ^ b;
            beyond |= n & ~b;
        }
        if (lanesHeld<Lanes>(beyond, beyond).anySet != 0) return {true, true};
    }
    for (; w + Lanes <= count; w += Lanes) {
        V n, b;
        load(n, now + w);
        load(b, before + w);
        differ |= n ^ b;
        beyond |= n & ~b;
    }
    uint64_t anyDiffer = lanesHeld<Lanes>(differ, differ).anySet, anyBeyond = lanesHeld<Lanes>(beyond, beyond).anySet;
    for (; w < count; ++w) {
        anyDiffer |= now[w] ^ before[w];
        anyBeyond |= now[w] & ~before[w];
    }
    return {anyDiffer != 0, anyBeyond != 0};
}

// A bitmap row's whole words in pixel order, a plain loop that the compiler
// makes vector steps of where it can turn the bytes of vectors of words
// around (a byte shuffle: AVX2, not the SSE2 baseline).
QUILLET_ALWAYS_INLINE void pixelLoop(uint64_t* dst, const uint8_t* bytes, size_t count, uint64_t flip)
{
    for (size_t w = 0; w < count; ++w) dst[w] = loadPixels(bytes + w * 8) ^ flip;
}

#if defined(__GNUC__) || defined(__clang__)
constexpr uint32_t BASELINE_LANES = 2;
#else
constexpr uint32_t BASELINE_LANES = 1;
#endif

// Each loop built twice: for the baseline, and for AVX2 where it is chosen.
template <Combine How>
WordsHeld shiftBaseline(uint64_t* dst, const uint64_t* src, const uint64_t* with, uint32_t words, uint32_t shift,
                        bool earlier, uint64_t outside)
{
    constexpr uint32_t L = BASELINE_LANES;
    if (words >= READ_BACK_WORDS) return shiftLoops<L, How, false>(dst, src, with, words, shift, earlier, outside);
    return shiftLoops<L, How, true>(dst, src, with, words, shift, earlier, outside);
}

WordsHeld heldBaseline(const uint64_t* words, uint32_t count) { return heldLoop<BASELINE_LANES>(words, count); }

template <bool ReadCover>
WordsSplit splitBaseline(uint64_t* bare, uint64_t* opened, const uint64_t* set, const uint64_t* covered,
                         uint64_t coverWord, uint32_t count)
{
    return splitLoop<BASELINE_LANES, ReadCover>(bare, opened, set, covered, coverWord, count);
}

WordsCompared compareBaseline(const uint64_t* now, const uint64_t* before, uint32_t count)
{
    return compareLoop<BASELINE_LANES>(now, before, count);
}

void pixelsBaseline(uint64_t* dst, const uint8_t* bytes, uint32_t count, uint64_t flip)
{
    pixelLoop(dst, bytes, count, flip);
}

#ifdef QUILLET_CHOOSES_WIDE_WORDS
template <Combine How>
[[gnu::target("avx2")]] WordsHeld shiftWide(uint64_t* dst, const uint64_t* src, const uint64_t* with, uint32_t words,
                                            uint32_t shift, bool earlier, uint64_t outside)
{
    if (words >= READ_BACK_WORDS) return shiftLoops<4, How, false>(dst, src, with, words, shift, earlier, outside);
    return shiftLoops<4, How, true>(dst, src, with, words, shift, earlier, outside);
}

template <bool ReadCover>
[[gnu::target("avx2")]] WordsSplit splitWide(uint64_t* bare, uint64_t* opened, const uint64_t* set,
                                             const uint64_t* covered, uint64_t coverWord, uint32_t count)
{
    return splitLoop<4, ReadCover>(bare, opened, set, covered, coverWord, count);
}

[[gnu::target("avx2")]] WordsCompared compareWide(const uint64_t* now, const uint64_t* before, uint32_t count)
{
    return compareLoop<4>(now, before, count);
}

[[gnu::target("avx2")]] void pixelsWide(uint64_t* dst, const uint8_t* bytes, uint32_t count, uint64_t flip)
{
    pixelLoop(dst, bytes, count, flip);
}

[[gnu::target("avx2")]] WordsHeld heldWide(const uint64_t* words, uint32_t count) { return heldLoop<4>(words, count); }
#endif

}  // namespace

bool processorHasWideWords()
{
#ifdef QUILLET_CHOOSES_WIDE_WORDS
    __builtin_cpu_init();  // may be asked before the library's own constructor has run
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

template <Combine How>
WordsHeld shiftWords(uint64_t* dst, const uint64_t* src, const uint64_t* with, uint32_t words, uint32_t shift,
                     bool earlier, uint64_t outside, bool wide)
{
#ifdef QUILLET_CHOOSES_WIDE_WORDS
    if (wide) return shiftWide<How>(dst, src, with, words, shift, earlier, outside);
#else
    (void)wide;
#endif
    return shiftBaseline<How>(dst, src, with, words, shift, earlier, outside);
}

template WordsHeld shiftWords<Combine::Assign>(uint64_t*, const uint64_t*, const uint64_t*, uint32_t, uint32_t, bool,
                                               uint64_t, bool);
template WordsHeld shiftWords<Combine::And>(uint64_t*, const uint64_t*, const uint64_t*, uint32_t, uint32_t, bool,
                                            uint64_t, bool);
template WordsHeld shiftWords<Combine::Or>(uint64_t*, const uint64_t*, const uint64_t*, uint32_t, uint32_t, bool,
                                           uint64_t, bool);

WordsHeld wordsHeld(const uint64_t* words, uint32_t count, bool wide)
{
#ifdef QUILLET_CHOOSES_WIDE_WORDS
    if (wide) return heldWide(words, count);
#else
    (void)wide;
#endif
    return heldBaseline(words, count);
}

WordsSplit splitWordsByCover(uint64_t* bare, uint64_t* opened, const uint64_t* set, const uint64_t* covered,
                             uint64_t coverWord, uint32_t count, bool wide)
{
#ifdef QUILLET_CHOOSES_WIDE_WORDS
    if (wide) {
        return covered ? splitWide<true>(bare, opened, set, covered, 0, count)
                       : splitWide<false>(bare, opened, set, nullptr, coverWord, count);
    }
#else
    (void)wide;
#endif
    return covered ? splitBaseline<true>(bare, opened, set, covered, 0, count)
                   : splitBaseline<false>(bare, opened, set, nullptr, coverWord, count);
}

WordsCompared compareWords(const uint64_t* now, const uint64_t* before, uint32_t count, bool wide)
{
#ifdef QUILLET_CHOOSES_WIDE_WORDS
    if (wide) return compareWide(now, before, count);
#else
    (void)wide;
#endif
    return compareBaseline(now, before, count);
}

void loadPixelWords(uint64_t* dst, const uint8_t* bytes, uint32_t count, uint64_t flip, bool wide)
{
#ifdef QUILLET_CHOOSES_WIDE_WORDS
    if (wide) return pixelsWide(dst, bytes, count, flip);
#else
    (void)wide;
#endif
    pixelsBaseline(dst, bytes, count, flip);
}
