#include "feature_measure.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint64_t ALL = ~uint64_t{0};

// Counting bits is most of the measurement's work; the x86-64 baseline has
// no instruction for it, so it is used where the processor has one.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__POPCNT__)
bool processorCountsBits() { return __builtin_cpu_supports("popcnt"); }
int bitCount(uint64_t word, bool byInstruction)
{
    if (!byInstruction) return std::popcount(word);
    uint64_t count;
    __asm__("popcnt %1, %0" : "=r"(count) : "r"(word) : "cc");
    return static_cast<int>(count);
}
#else
bool processorCountsBits() { return false; }
int bitCount(uint64_t word, bool) { return std::popcount(word); }
#endif

// Pixels 64k..64k+63 with pixel 64k in bit 63: a byte keeps its first pixel
// in its most significant bit, so the bytes need only be read in big-endian
// order for the pixels to lie in order down the word.
uint64_t loadPixels(const uint8_t* bytes)
{
#if defined(__GNUC__) || defined(__clang__)
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
#else
    uint64_t word = 0;
    for (int k = 0; k < 8; ++k) word = word << 8 | bytes[k];
    return word;
#endif
}

uint64_t drawnWord(const FeatureMeasure& m, const uint8_t* row, uint32_t index)
{
    uint32_t first = index * 8;
    if (index + 1 < m.wordCount) return loadPixels(row + first) ^ m.drawnFlip;
    uint8_t bytes[8] = {};
    std::memcpy(bytes, row + first, m.pixelBytes - first);
    return (loadPixels(bytes) ^ m.drawnFlip) & m.lastWordMask;
}

// Across, a run is found by its last pixel: bit L of a word is a run's end
// when the next pixel differs. The run is shorter than k when one of the
// k - 1 pixels from L back towards the row's start (higher bits, then the
// low bits of the word before) is a run's first pixel.

// Bit L is set when one of bits L..L+count-1 of `firsts` is set, taking the
// bits of `earlier`, the word before, above bit 63 (1 <= count <= 63).
uint64_t firstWithin(uint64_t firsts, uint64_t earlier, uint32_t count)
{
    uint64_t near = firsts;
    uint32_t have = 1;
    while (have * 2 <= count) {
        near |= near >> have;
        have *= 2;
    }
    if (have < count) near |= near >> (count - have);
    // Bit j of the word before lies 64 + j bits up; it is within reach of
    // every L from 64 + j - (count - 1) on. No branch: in a dithered
    // picture it would go either way at random.
    int from = 64 + std::countr_zero(earlier) - static_cast<int>(count - 1);
    uint64_t reached = from <= 63 ? ALL << (from & 63) : 0;
    return near | reached;
}

// The runs ending in `ends` that are shorter than k.
uint64_t endsShorterThan(uint64_t ends, uint64_t firsts, uint64_t earlier, uint32_t k)
{
    if (k <= 1) return 0;
    return ends & firstWithin(firsts, earlier, k - 1);
}

// The length of the run that ends at bit `end`: from its first pixel, the
// nearest run first at or above `end`, or else in the word before.
uint32_t runEndingAt(int end, uint64_t firsts, uint64_t earlier, uint32_t cap)
{
    uint64_t atOrAbove = firsts & (ALL << end);
    if (atOrAbove != 0) return static_cast<uint32_t>(std::countr_zero(atOrAbove) - end + 1);
    if (earlier == 0) return cap;
    return static_cast<uint32_t>(64 + std::countr_zero(earlier) - end + 1);
}

struct AcrossTally {
    RunTally features;
    RunTally gaps;
};

// The paper at either end of a row is no gap: where the row begins or ends
// with undrawn pixels, that run is taken back out of the gaps.
struct RowEnds {
    int64_t firstEnd = -1;    // pixel where the first run ends, if undrawn
    int64_t lastEnd = -1;     // pixel where the last run ends (the last bit), if undrawn
    uint32_t firstLength = 0;
    uint32_t lastLength = 0;
};

RowEnds undrawnRowEnds(const uint64_t* words, uint32_t wordCount)
{
    RowEnds ends;
    if ((words[0] >> 63) == 0) {
        uint32_t i = 0;
        while (i + 1 < wordCount && words[i] == 0) ++i;
        uint32_t length = 64 * i + static_cast<uint32_t>(std::countl_zero(words[i]));
        length = std::min(length, 64 * wordCount);
        ends.firstLength = length;
        ends.firstEnd = length - 1;
    }
    if ((words[wordCount - 1] & 1) == 0) {
        uint32_t i = wordCount - 1;
        while (i > 0 && words[i] == 0) --i;
        uint32_t length = 64 * (wordCount - 1 - i) + static_cast<uint32_t>(std::countr_zero(words[i]));
        length = std::min(length, 64 * wordCount);
        ends.lastLength = length;
        ends.lastEnd = int64_t{64} * wordCount - 1;
    }
    return ends;
}

// Finds the lengths of the runs in `candidates` that are shorter than the
// narrowest so far (rare once a picture has shown its finest detail).
void walkNarrower(uint64_t candidates, uint64_t firsts, uint64_t earlier, int64_t wordStart,
                  const RowEnds& rowEnds, RunTally& tally, uint32_t cap)
{
    for (; candidates != 0; candidates &= candidates - 1) {
        int end = std::countr_zero(candidates);
        int64_t pixel = wordStart + 63 - end;
        if (pixel == rowEnds.firstEnd || pixel == rowEnds.lastEnd) continue;
        tally.narrowest = std::min({tally.narrowest, runEndingAt(end, firsts, earlier, cap), cap});
    }
}

// The features and gaps along one row of words, pixel 0 in bit 63 of the
// first; the bits beyond the row are clear. Narrowest runs are looked for
// only below what `sofar` holds.
AcrossTally tallyAcross(const uint64_t* words, uint32_t wordCount, uint32_t limit, uint32_t cap,
                        const AcrossTally& sofar, bool byInstruction)
{
    AcrossTally tally;
    tally.features.narrowest = sofar.features.narrowest;
    tally.gaps.narrowest = sofar.gaps.narrowest;
    const RowEnds rowEnds = undrawnRowEnds(words, wordCount);
    uint64_t earlier = 0;  // run firsts of the word before the last
    uint64_t last = 0;     // and of the last word
    uint64_t before = ~words[0] >> 63;  // so that pixel 0 begins a run
    for (uint32_t i = 0; i <= wordCount; ++i) {
        uint64_t firsts = 0;
        if (i < wordCount) {
            firsts = words[i] ^ (words[i] >> 1 | before << 63);
            before = words[i] & 1;
        }
        if (i > 0) {
            // The runs that end in word i - 1; the row's last bit ends one.
            const uint64_t word = words[i - 1];
            const uint64_t ends = (last << 1) | (i < wordCount ? firsts >> 63 : 1);
            if (ends == 0) {  // inside a long run
                earlier = last;
                last = firsts;
                continue;
            }
            const uint64_t shortRuns = endsShorterThan(ends, last, earlier, limit);
            tally.features.belowLimit += static_cast<uint64_t>(bitCount(shortRuns & word, byInstruction));
            tally.gaps.belowLimit += static_cast<uint64_t>(bitCount(shortRuns & ~word, byInstruction));
            const int64_t wordStart = int64_t{64} * (i - 1);
            if (tally.features.narrowest > 1)
                walkNarrower(endsShorterThan(ends & word, last, earlier, tally.features.narrowest),
                             last, earlier, wordStart, RowEnds{}, tally.features, cap);
            if (tally.gaps.narrowest > 1)
                walkNarrower(endsShorterThan(ends & ~word, last, earlier, tally.gaps.narrowest),
                             last, earlier, wordStart, rowEnds, tally.gaps, cap);
        }
        earlier = last;
        last = firsts;
    }
    if (rowEnds.firstEnd >= 0 && std::min(rowEnds.firstLength, cap) < limit) --tally.gaps.belowLimit;
    if (rowEnds.lastEnd >= 0 && rowEnds.lastEnd != rowEnds.firstEnd &&
        std::min(rowEnds.lastLength, cap) < limit)
        --tally.gaps.belowLimit;
    return tally;
}

// Down, a run that ends in a row (the column differs from the row before)
// is shorter than the limit k when it began within the k - 1 rows before:
// when the column changed in one of them. Each word keeps what changed in
// each of those rows, in slots taken in turn; a word's slots are brought up
// to date only when the word changes, rows without a change being cleared
// then.

void clearQuietRows(FeatureMeasure& m, uint32_t index, int64_t row)
{
    const int64_t quiet = row - 1 - m.lastChange[index];
    if (quiet <= 0 || m.window == 0) return;
    if (quiet >= m.window) {
        for (uint32_t slot = 0; slot < m.window; ++slot) m.changes[index][slot] = 0;
        return;
    }
    for (int64_t r = m.lastChange[index] + 1; r < row; ++r) m.changes[index][r % m.window] = 0;
}

uint64_t recentChanges(const FeatureMeasure& m, uint32_t index)
{
    const uint64_t* slots = m.changes[index];
    // The few rows of the usual limits (4 at 5 mils and 1000 dots per
    // inch) without a loop.
    switch (m.window) {
    case 0: return 0;
    case 1: return slots[0];
    case 2: return slots[0] | slots[1];
    case 3: return slots[0] | slots[1] | slots[2];
    case 4: return slots[0] | slots[1] | slots[2] | slots[3];
    case 5: return slots[0] | slots[1] | slots[2] | slots[3] | slots[4];
    default: break;
    }
    uint64_t recent = 0;
    for (uint32_t slot = 0; slot < m.window; ++slot) recent |= slots[slot];
    return recent;
}

// The runs ending at `row` in the columns `ends` that are shorter than the
// limit: their lengths, from the latest change before `row`.
void narrowDown(const FeatureMeasure& m, uint32_t index, uint64_t ends, int64_t row, RunTally& tally)
{
    for (; ends != 0; ends &= ends - 1) {
        const uint64_t column = ends & (0 - ends);
        for (int64_t start = row - 1; start >= row - m.window && start >= 0; --start) {
            if ((m.changes[index][start % m.window] & column) == 0) continue;
            tally.narrowest = std::min(tally.narrowest, static_cast<uint32_t>(row - start));
            break;
        }
    }
}

// The runs down that end at `row` in the columns `featureEnds` and
// `gapEnds` of word `index`; its slots are up to date.
void tallyEndsDown(FeatureMeasure& m, uint32_t index, uint64_t featureEnds, uint64_t gapEnds,
                   int64_t row, uint64_t& featuresBelow, uint64_t& gapsBelow)
{
    const uint64_t recent = recentChanges(m, index);
    const bool byInstruction = m.countsByInstruction;
    featuresBelow += static_cast<uint64_t>(bitCount(featureEnds & recent, byInstruction));
    gapsBelow += static_cast<uint64_t>(bitCount(gapEnds & recent, byInstruction));
    RunTally& features = m.tally.featuresDown;
    RunTally& gaps = m.tally.gapsDown;
    // A run that is not short counts as the cap.
    if (featureEnds != 0) features.narrowest = std::min(features.narrowest, m.capDown);
    if (gapEnds != 0) gaps.narrowest = std::min(gaps.narrowest, m.capDown);
    if (features.narrowest > 1 && (featureEnds & recent) != 0) [[unlikely]]
        narrowDown(m, index, featureEnds & recent, row, features);
    if (gaps.narrowest > 1 && (gapEnds & recent) != 0) [[unlikely]]
        narrowDown(m, index, gapEnds & recent, row, gaps);
}

// The runs down that end in this row, in the words where it differs from
// the row before. Counts are gathered in locals: the loop is the
// measurement's busiest.
bool measureChangesDown(FeatureMeasure& m, const uint8_t* row)
{
    const int64_t rowIndex = m.rowIndex;
    const uint32_t slot = m.window > 0 ? static_cast<uint32_t>(rowIndex % m.window) : 0;
    uint64_t featuresBelow = 0;
    uint64_t gapsBelow = 0;
    bool changed = false;
    for (uint32_t i = 0; i < m.wordCount; ++i) {
        const uint64_t word = drawnWord(m, row, i);
        const uint64_t differs = word ^ m.previous[i];
        if (differs == 0) continue;
        changed = true;
        clearQuietRows(m, i, rowIndex);
        tallyEndsDown(m, i, differs & m.previous[i], differs & word & m.seenDrawn[i], rowIndex,
                      featuresBelow, gapsBelow);
        if (m.window > 0) m.changes[i][slot] = differs;
        m.lastChange[i] = rowIndex;
        m.previous[i] = word;
        m.seenDrawn[i] |= word;
    }
    m.tally.featuresDown.belowLimit += featuresBelow;
    m.tally.gapsDown.belowLimit += gapsBelow;
    return changed;
}

// The features that reach the last row end there; the paper below the
// drawing is no gap.
void finishDown(FeatureMeasure& m)
{
    uint64_t featuresBelow = 0;
    uint64_t gapsBelow = 0;
    for (uint32_t i = 0; i < m.wordCount; ++i) {
        if (m.previous[i] == 0) continue;
        clearQuietRows(m, i, m.rowIndex);
        tallyEndsDown(m, i, m.previous[i], 0, m.rowIndex, featuresBelow, gapsBelow);
    }
    m.tally.featuresDown.belowLimit += featuresBelow;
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
    m.capAcross = std::max(m.limitAcross, 1u);
    m.capDown = std::max(m.limitDown, 1u);
    m.window = m.capDown - 1;
    m.countsByInstruction = processorCountsBits();
    m.rowIndex = 0;
    m.bytesKept = false;
    m.tally = FeatureTally{};
    m.tally.featuresAcross.narrowest = m.tally.gapsAcross.narrowest = m.capAcross;
    m.tally.featuresDown.narrowest = m.tally.gapsDown.narrowest = m.capDown;
    m.rowFeatures = RunTally{0, m.capAcross};
    m.rowGaps = RunTally{0, m.capAcross};
    std::fill(m.previous, m.previous + m.wordCount, 0);
    std::fill(m.seenDrawn, m.seenDrawn + m.wordCount, 0);
    for (uint32_t i = 0; i < m.wordCount; ++i) std::fill(m.changes[i], m.changes[i] + m.window, 0);
    std::fill(m.lastChange, m.lastChange + m.wordCount, -1);
}

void measureRow(FeatureMeasure& m, const uint8_t* row, RowChange change)
{
    // Artwork repeats rows far more often than it changes them.
    const bool callerKnows = change != RowChange::Unknown;
    if (!callerKnows)
        change = m.bytesKept && std::memcmp(row, m.previousBytes, m.pixelBytes) == 0
                     ? RowChange::Same
                     : RowChange::Different;
    if (change == RowChange::Same && m.rowIndex > 0) {
        addTally(m.tally.featuresAcross, m.rowFeatures);
        addTally(m.tally.gapsAcross, m.rowGaps);
        ++m.rowIndex;
        return;
    }
    // Kept only for callers that cannot tell; the others save the copy.
    m.bytesKept = !callerKnows;
    if (m.bytesKept) std::memcpy(m.previousBytes, row, m.pixelBytes);
    // A row like the one before has the same runs across.
    if (measureChangesDown(m, row)) {
        AcrossTally sofar{m.tally.featuresAcross, m.tally.gapsAcross};
        AcrossTally across = tallyAcross(m.previous, m.wordCount, m.limitAcross, m.capAcross, sofar,
                                         m.countsByInstruction);
        m.rowFeatures = across.features;
        m.rowGaps = across.gaps;
    }
    addTally(m.tally.featuresAcross, m.rowFeatures);
    addTally(m.tally.gapsAcross, m.rowGaps);
    ++m.rowIndex;
}

FeatureTally finishFeatureMeasure(FeatureMeasure& m)
{
    finishDown(m);
    return m.tally;
}
