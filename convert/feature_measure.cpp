#include "feature_measure.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint64_t ALL = ~uint64_t{0};

// Pixels 64k..64k+63 with pixel 64k in bit 63: a byte keeps its first pixel
// in its most significant bit, so the bytes need only be put in big-endian
// order for the pixels to lie in order down the word.
uint64_t loadPixels(const uint8_t* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

uint64_t drawnWord(const FeatureMeasure& m, const uint8_t* row, uint32_t index)
{
    uint32_t first = index * 8;
    if (index + 1 < m.wordCount) return loadPixels(row + first) ^ m.drawnFlip;
    uint8_t bytes[8] = {};
    std::memcpy(bytes, row + first, m.pixelBytes - first);
    return (loadPixels(bytes) ^ m.drawnFlip) & m.lastWordMask;
}

void tallyRun(RunTally& tally, uint32_t length, uint32_t limit)
{
    length = std::min(length, FEATURE_MEASURE_CAP);
    if (length < limit) ++tally.belowLimit;
    tally.narrowest = std::min(tally.narrowest, length);
}

// Bit j is set where bits j..j+k-1 of `word` are all set (1 <= k <= 64);
// two windows of the largest power of two up to k overlap to cover k.
uint64_t erode(uint64_t word, uint32_t k)
{
    uint32_t have = 1;
    while (have * 2 <= k) {
        word &= word >> have;
        have *= 2;
    }
    return have == k ? word : word & (word >> (k - have));
}

int runCount(uint64_t word) { return std::popcount(word & ~(word >> 1)); }

// Runs of set bits of `word` shorter than k, for runs that touch neither
// end of the word (so at most 62 long).
int runsShorterThan(uint64_t word, uint32_t k)
{
    if (k <= 1) return 0;
    if (k > 62) return runCount(word);
    return runCount(word) - runCount(erode(word, k));
}

void walkRuns(uint64_t word, RunTally& tally)
{
    while (word != 0) {
        int top = std::countl_zero(word);
        int length = std::countl_one(word << top);
        tally.narrowest = std::min(tally.narrowest, static_cast<uint32_t>(length));
        if (top + length >= 64) return;
        word &= ALL >> (top + length);
    }
}

// The runs of set bits along a row of words, pixel 0 in bit 63 of the first.
// The runs that touch the row's ends are counted only when `edgeRunsCount`.
// With `invert` the clear bits are followed instead; the pixels beyond the
// row, clear in the words, then lengthen the run at the row's end.
RunTally tallyAcross(const uint64_t* words, uint32_t wordCount, bool invert, bool edgeRunsCount,
                     uint32_t limit)
{
    RunTally tally;
    uint32_t openLength = 0;  // the run reaching the end of the words so far
    bool openCounts = edgeRunsCount;
    const uint64_t flip = invert ? ALL : 0;
    for (uint32_t i = 0; i < wordCount; ++i) {
        uint64_t word = words[i] ^ flip;
        if (word == ALL) {
            openLength += 64;
            continue;
        }
        int lead = std::countl_one(word);
        uint32_t closed = openLength + static_cast<uint32_t>(lead);
        if (closed > 0 && openCounts) tallyRun(tally, closed, limit);
        word &= ALL >> lead;
        int trail = std::countr_one(word);
        openLength = static_cast<uint32_t>(trail);
        openCounts = true;
        word &= ALL << trail;
        if (word == 0) continue;
        tally.belowLimit += static_cast<uint64_t>(runsShorterThan(word, limit));
        if (tally.narrowest > 1 && runsShorterThan(word, tally.narrowest) > 0) walkRuns(word, tally);
    }
    if (openLength > 0 && edgeRunsCount) tallyRun(tally, openLength, limit);
    return tally;
}

// Adds `rows` to every counter of one word, stopping at the cap.
void addRows(uint64_t* counter, int64_t rows)
{
    if (rows <= 0) return;
    if (rows >= FEATURE_MEASURE_CAP) {
        std::fill(counter, counter + FEATURE_COUNTER_BITS, ALL);
        return;
    }
    uint64_t carry = 0;
    for (int bit = 0; bit < FEATURE_COUNTER_BITS; ++bit) {
        uint64_t add = (rows >> bit) & 1 ? ALL : 0;
        uint64_t sum = counter[bit] ^ add ^ carry;
        carry = (counter[bit] & add) | (carry & (counter[bit] ^ add));
        counter[bit] = sum;
        if (carry == 0 && (rows >> (bit + 1)) == 0) return;
    }
    for (int bit = 0; bit < FEATURE_COUNTER_BITS; ++bit) counter[bit] |= carry;
}

// The columns whose counter is below k (k <= the cap).
uint64_t countersBelow(const uint64_t* counter, uint32_t k)
{
    uint64_t below = 0;
    uint64_t equal = ALL;
    for (int bit = FEATURE_COUNTER_BITS - 1; bit >= 0; --bit) {
        if ((k >> bit) & 1) {
            below |= equal & ~counter[bit];
            equal &= counter[bit];
        } else {
            equal &= ~counter[bit];
        }
    }
    return below;
}

uint32_t counterOf(const uint64_t* counter, int column)
{
    uint32_t value = 0;
    for (int bit = 0; bit < FEATURE_COUNTER_BITS; ++bit)
        value |= static_cast<uint32_t>((counter[bit] >> column) & 1) << bit;
    return value;
}

// The runs down that end in the columns `ends`, their lengths in `counter`;
// `below` are the columns whose runs are shorter than the limit.
void tallyDown(const uint64_t* counter, uint64_t ends, uint64_t below, RunTally& tally)
{
    if (ends == 0) return;
    tally.belowLimit += static_cast<uint64_t>(std::popcount(ends & below));
    if (tally.narrowest <= 1) return;
    for (uint64_t shorter = ends & countersBelow(counter, tally.narrowest); shorter != 0;
         shorter &= shorter - 1)
        tally.narrowest = std::min(tally.narrowest, counterOf(counter, std::countr_zero(shorter)));
}

void catchUp(FeatureMeasure& m, uint32_t index, int64_t throughRow)
{
    addRows(m.runLength[index], throughRow - m.countedTo[index]);
    m.countedTo[index] = throughRow;
}

// Word `index` of the current row differs from the row before in `changed`.
void measureChangeDown(FeatureMeasure& m, uint32_t index, uint64_t word, uint64_t changed)
{
    const int64_t lastRow = m.rowIndex - 1;
    catchUp(m, index, lastRow);
    uint64_t* counter = m.runLength[index];
    uint64_t below = countersBelow(counter, m.limitDown);
    tallyDown(counter, changed & m.previous[index], below, m.tally.featuresDown);
    tallyDown(counter, changed & word & m.seenDrawn[index], below, m.tally.gapsDown);
    // A run that starts in this row has 0 rows through the last one.
    for (int bit = 0; bit < FEATURE_COUNTER_BITS; ++bit) counter[bit] &= ~changed;
    m.previous[index] = word;
    m.seenDrawn[index] |= word;
}

void addTally(RunTally& total, const RunTally& row)
{
    total.belowLimit += row.belowLimit;
    total.narrowest = std::min(total.narrowest, row.narrowest);
}

}  // namespace

void startFeatureMeasure(FeatureMeasure& m, uint32_t width, bool zeroBitsDrawn,
                         uint32_t limitAcross, uint32_t limitDown)
{
    m.width = width;
    m.wordCount = (width + 63) / 64;
    m.pixelBytes = (width + 7) / 8;
    uint32_t inLastWord = width - (m.wordCount - 1) * 64;
    m.lastWordMask = inLastWord == 64 ? ALL : ~(ALL >> inLastWord);
    m.drawnFlip = zeroBitsDrawn ? ALL : 0;
    m.limitAcross = std::min(limitAcross, FEATURE_MEASURE_CAP);
    m.limitDown = std::min(limitDown, FEATURE_MEASURE_CAP);
    m.rowIndex = 0;
    m.tally = FeatureTally{};
    m.rowFeatures = RunTally{};
    m.rowGaps = RunTally{};
    std::fill(m.previous, m.previous + m.wordCount, 0);
    std::fill(m.seenDrawn, m.seenDrawn + m.wordCount, 0);
    for (uint32_t i = 0; i < m.wordCount; ++i)
        std::fill(m.runLength[i], m.runLength[i] + FEATURE_COUNTER_BITS, 0);
    // Before the first row every column has an empty run.
    std::fill(m.countedTo, m.countedTo + m.wordCount, -1);
}

void measureRow(FeatureMeasure& m, const uint8_t* row)
{
    // Artwork repeats rows far more often than it changes them.
    if (m.rowIndex > 0 && std::memcmp(row, m.previousBytes, m.pixelBytes) == 0) {
        addTally(m.tally.featuresAcross, m.rowFeatures);
        addTally(m.tally.gapsAcross, m.rowGaps);
        ++m.rowIndex;
        return;
    }
    std::memcpy(m.previousBytes, row, m.pixelBytes);
    bool changed = false;
    for (uint32_t i = 0; i < m.wordCount; ++i) {
        uint64_t word = drawnWord(m, row, i);
        uint64_t differs = word ^ m.previous[i];
        if (differs == 0) continue;
        measureChangeDown(m, i, word, differs);
        changed = true;
    }
    // A row like the one before has the same runs across.
    if (changed) {
        m.rowFeatures = tallyAcross(m.previous, m.wordCount, false, true, m.limitAcross);
        m.rowGaps = tallyAcross(m.previous, m.wordCount, true, false, m.limitAcross);
    }
    addTally(m.tally.featuresAcross, m.rowFeatures);
    addTally(m.tally.gapsAcross, m.rowGaps);
    ++m.rowIndex;
}

FeatureTally finishFeatureMeasure(FeatureMeasure& m)
{
    for (uint32_t i = 0; i < m.wordCount; ++i) {
        if (m.previous[i] == 0) continue;
        catchUp(m, i, m.rowIndex - 1);
        tallyDown(m.runLength[i], m.previous[i], countersBelow(m.runLength[i], m.limitDown),
                  m.tally.featuresDown);
    }
    return m.tally;
}
