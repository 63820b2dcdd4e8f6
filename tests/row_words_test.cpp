// The word loops of the disc measure's erosions and dilations against a
// plain shift of one pixel at a time, on both copies of the loops where the
// processor runs the wide one.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "row_words.h"

namespace {

constexpr uint64_t ALL = ~uint64_t{0};

bool pixelAt(const std::vector<uint64_t>& row, int64_t p) { return (row[p / 64] >> (63 - p % 64)) & 1; }

// The plain shift: each pixel read from its source pixel, the outside
// beyond the row.
std::vector<uint64_t> plainShift(Combine how, const std::vector<uint64_t>& src, const std::vector<uint64_t>& with,
                                 uint32_t shift, bool earlier, uint64_t outside)
{
    const int64_t pixels = static_cast<int64_t>(src.size()) * 64;
    std::vector<uint64_t> out(src.size(), 0);
    for (int64_t p = 0; p < pixels; ++p) {
        const int64_t from = earlier ? p + shift : p - static_cast<int64_t>(shift);
        bool bit = from >= 0 && from < pixels ? pixelAt(src, from) : outside != 0;
        if (how == Combine::And) bit = bit && pixelAt(with, p);
        if (how == Combine::Or) bit = bit || pixelAt(with, p);
        if (bit) out[p / 64] |= uint64_t{1} << (63 - p % 64);
    }
    return out;
}

// Random words, sparse, dense, or with runs of clear and set words, so
// that shifts meet every kind of neighbour; or (kinds 4 and 5) all clear or
// all set, so that rows shifted into them come out all clear or all set.
std::vector<uint64_t> randomWords(std::mt19937_64& rng, uint32_t count, int kind)
{
    std::vector<uint64_t> words(count);
    for (uint64_t& w : words) {
        const uint64_t a = rng(), b = rng();
        const uint64_t runs = a % 3 == 0 ? 0 : a % 3 == 1 ? ALL : b;
        w = kind == 0 ? a : kind == 1 ? a & b & rng() : kind == 2 ? a | b | rng() : kind == 3 ? runs
                          : kind == 4 ? 0 : ALL;
    }
    return words;
}

WordsHeld shiftBy(Combine how, uint64_t* dst, const uint64_t* src, const uint64_t* with, uint32_t words,
                  uint32_t shift, bool earlier, uint64_t outside, bool wide)
{
    if (how == Combine::And) return shiftWords<Combine::And>(dst, src, with, words, shift, earlier, outside, wide);
    if (how == Combine::Or) return shiftWords<Combine::Or>(dst, src, with, words, shift, earlier, outside, wide);
    return shiftWords<Combine::Assign>(dst, src, with, words, shift, earlier, outside, wide);
}

// Where the row written lies: its own words, or over the source, or over
// the words it is combined with, or over both (a row grown in place).
enum class Overlap { None, OverWith, OverSource, OverBoth };

std::vector<bool> paths()
{
    std::vector<bool> wide = {false};
    if (processorHasWideWords()) wide.push_back(true);
    return wide;
}

TEST(FabRowWords, ShiftsMatchAPixelAtATime)
{
    std::mt19937_64 rng(315);
    // Rows of 64 words and more have what they hold read back after the
    // shift rather than gathered through it.
    const std::vector<uint32_t> counts = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 17, 40, 63, 64, 65, 100};
    const std::vector<Combine> hows = {Combine::Assign, Combine::And, Combine::Or};
    const std::vector<Overlap> overlaps = {Overlap::None, Overlap::OverWith, Overlap::OverSource, Overlap::OverBoth};
    int cases = 0;
    for (bool wide : paths())
        for (uint32_t count : counts) {
            std::vector<uint32_t> shifts = {0, 1, 5, 63, 64, 65, 127, 128, 129, 200, 255};
            for (uint32_t s : {count * 64 - 1, count * 64, count * 64 + 3}) shifts.push_back(s);
            for (uint32_t shift : shifts)
                for (bool earlier : {true, false})
                    for (uint64_t outside : {uint64_t{0}, ALL})
                        for (Combine how : hows)
                            for (Overlap overlap : overlaps) {
                                const int kind = static_cast<int>(rng() % 6);
                                const std::vector<uint64_t> src = randomWords(rng, count, kind);
                                const std::vector<uint64_t> with =
                                    overlap == Overlap::OverBoth ? src : randomWords(rng, count, kind);
                                const std::vector<uint64_t> expected =
                                    plainShift(how, src, with, shift, earlier, outside);
                                // The row written, in a vector of its own size so that a word
                                // read or written beyond it is caught by the sanitizers.
                                std::vector<uint64_t> dst(count, 0x0123456789ABCDEFu);
                                std::vector<uint64_t> ownSrc = src, ownWith = with;
                                const uint64_t* s = ownSrc.data();
                                const uint64_t* w = ownWith.data();
                                if (overlap == Overlap::OverWith) dst = with, w = dst.data();
                                if (overlap == Overlap::OverSource) dst = src, s = dst.data();
                                if (overlap == Overlap::OverBoth) dst = src, s = w = dst.data();
                                // A row shifted alone reads nothing to combine with: the
                                // measure passes none.
                                if (how == Combine::Assign && overlap == Overlap::None) w = nullptr;
                                const WordsHeld held =
                                    shiftBy(how, dst.data(), s, w, count, shift, earlier, outside, wide);
                                SCOPED_TRACE("wide " + std::to_string(wide) + " words " + std::to_string(count) +
                                             " shift " + std::to_string(shift) + " earlier " +
                                             std::to_string(earlier) + " outside " + std::to_string(outside != 0) +
                                             " combine " + std::to_string(static_cast<int>(how)) + " overlap " +
                                             std::to_string(static_cast<int>(overlap)));
                                ASSERT_EQ(dst, expected);
                                uint64_t any = 0, all = ALL;
                                for (uint64_t word : expected) any |= word, all &= word;
                                EXPECT_EQ(held.anySet != 0, any != 0);
                                EXPECT_EQ(held.allSet == ALL, all == ALL);
                                ++cases;
                            }
        }
    EXPECT_GT(cases, 8000 * static_cast<int>(paths().size()));
}

// A row of the measure's widest (a bitmap 20,000 pixels wide and its
// margins), shifted in place by the lengths of a disc's rows.
TEST(FabRowWords, AWideRowGrownInPlaceMatchesAPixelAtATime)
{
    std::mt19937_64 rng(20000);
    for (bool wide : paths())
        for (uint32_t shift : {1u, 2u, 4u, 7u, 70u, 130u})
            for (bool earlier : {true, false}) {
                std::vector<uint64_t> row = randomWords(rng, 315, 3);
                const std::vector<uint64_t> expected = plainShift(earlier ? Combine::And : Combine::Or, row, row,
                                                                  shift, earlier, earlier ? 0 : ALL);
                const WordsHeld held =
                    earlier ? shiftWords<Combine::And>(row.data(), row.data(), row.data(), 315, shift, true, 0, wide)
                            : shiftWords<Combine::Or>(row.data(), row.data(), row.data(), 315, shift, false, ALL, wide);
                EXPECT_EQ(row, expected) << "wide " << wide << " shift " << shift << " earlier " << earlier;
                uint64_t any = 0, all = ALL;
                for (uint64_t word : expected) any |= word, all &= word;
                EXPECT_EQ(held.anySet != 0, any != 0);
                EXPECT_EQ(held.allSet == ALL, all == ALL);
            }
}

// Whether a row is all clear, all set or mixed, with the one word that
// differs at every place in rows of every length.
TEST(FabRowWords, WhatARowHoldsIsToldWhereverItsOneOddWordLies)
{
    for (bool wide : paths())
        for (uint32_t count = 1; count <= 40; ++count)
            for (uint64_t fill : {uint64_t{0}, ALL}) {
                const std::vector<uint64_t> even(count, fill);
                const WordsHeld plain = wordsHeld(even.data(), count, wide);
                EXPECT_EQ(plain.anySet != 0, fill != 0);
                EXPECT_EQ(plain.allSet == ALL, fill == ALL);
                for (uint32_t odd = 0; odd < count; ++odd)
                    for (uint64_t other : {~fill, uint64_t{0x8000000000000001u}}) {
                        std::vector<uint64_t> row = even;
                        row[odd] = other;
                        const WordsHeld held = wordsHeld(row.data(), count, wide);
                        const bool others = count > 1;  // words of `fill` beside the odd one
                        const bool anySet = other != 0 || (others && fill != 0);
                        const bool allSet = other == ALL && (!others || fill == ALL);
                        SCOPED_TRACE(std::to_string(count) + " words, odd word " + std::to_string(odd) +
                                     " wide " + std::to_string(wide));
                        EXPECT_EQ(held.anySet != 0, anySet);
                        EXPECT_EQ(held.allSet == ALL, allSet);
                    }
            }
}

// A row's pixels that no disc covers and those one does, split by a cover
// of words or by a cover all clear or all set.
TEST(FabRowWords, SplitByACoverMatchesAWordAtATime)
{
    std::mt19937_64 rng(437);
    for (bool wide : paths())
        for (uint32_t count : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 31u, 313u})
            for (int cover = 0; cover < 3; ++cover) {  // words, all clear, all set
                const std::vector<uint64_t> set = randomWords(rng, count, 0);
                const std::vector<uint64_t> covered = randomWords(rng, count, 3);
                const uint64_t coverWord = cover == 2 ? ALL : 0;
                std::vector<uint64_t> bare(count, 1), opened(count, 2);
                const uint64_t* coverWords = cover == 0 ? covered.data() : nullptr;
                const WordsSplit split =
                    splitWordsByCover(bare.data(), opened.data(), set.data(), coverWords, coverWord, count, wide);
                std::vector<uint64_t> expectBare(count), expectOpened(count);
                uint64_t anyBare = 0, anyOpened = 0;
                for (uint32_t w = 0; w < count; ++w) {
                    const uint64_t c = cover == 0 ? covered[w] : coverWord;
                    expectBare[w] = set[w] & ~c, expectOpened[w] = set[w] & c;
                    anyBare |= expectBare[w], anyOpened |= expectOpened[w];
                }
                SCOPED_TRACE(std::to_string(count) + " words, cover " + std::to_string(cover) + " wide " +
                             std::to_string(wide));
                EXPECT_EQ(bare, expectBare);
                EXPECT_EQ(opened, expectOpened);
                EXPECT_EQ(split.anyBare, anyBare);
                EXPECT_EQ(split.anyOpened, anyOpened);
            }
}

// One row against another: the same, within it, or with one pixel beyond
// it or one missing, at every place of rows of every length.
TEST(FabRowWords, ComparingRowsMatchesAWordAtATime)
{
    std::mt19937_64 rng(774);
    for (bool wide : paths())
        for (uint32_t count : {1u, 2u, 3u, 4u, 5u, 8u, 15u, 16u, 17u, 33u, 40u, 315u}) {
            const std::vector<uint64_t> before = randomWords(rng, count, 0);
            std::vector<std::vector<uint64_t>> nows = {before};
            std::vector<uint64_t> within = before;
            for (uint64_t& w : within) w &= rng();
            nows.push_back(within);
            for (uint32_t place = 0; place < count * 64; place += count > 40 ? 61 : 1) {
                std::vector<uint64_t> now = before;
                now[place / 64] ^= uint64_t{1} << (63 - place % 64);  // one pixel more or less
                nows.push_back(now);
            }
            for (const std::vector<uint64_t>& now : nows) {
                bool differ = false, beyond = false;
                for (uint32_t w = 0; w < count; ++w) {
                    differ = differ || now[w] != before[w];
                    beyond = beyond || (now[w] & ~before[w]) != 0;
                }
                const WordsCompared compared = compareWords(now.data(), before.data(), count, wide);
                SCOPED_TRACE(std::to_string(count) + " words, wide " + std::to_string(wide));
                EXPECT_EQ(compared.differ, differ);
                EXPECT_EQ(compared.beyond, beyond);
            }
        }
}

// A bitmap row's bytes as words of pixels, the first pixel in each word's
// top bit, against the pixels read one at a time; the bytes in a buffer of
// their own size, so that a byte read beyond them is caught by the
// sanitizers.
TEST(FabRowWords, PixelWordsMatchThePixelsOneAtATime)
{
    std::mt19937_64 rng(8);
    for (bool wide : paths())
        for (uint32_t count : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 31u, 313u})
            for (uint64_t flip : {uint64_t{0}, ALL}) {
                std::vector<uint8_t> bytes(size_t{count} * 8);
                for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
                std::vector<uint64_t> expected(count, 0);
                for (uint32_t p = 0; p < count * 64; ++p) {
                    const bool drawn = ((bytes[p / 8] >> (7 - p % 8)) & 1) != (flip != 0);
                    if (drawn) expected[p / 64] |= uint64_t{1} << (63 - p % 64);
                }
                std::vector<uint64_t> words(count, 0x0123456789ABCDEFu);
                loadPixelWords(words.data(), bytes.data(), count, flip, wide);
                EXPECT_EQ(words, expected) << count << " words, flip " << (flip != 0) << " wide " << wide;
            }
}

}  // namespace
