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

// The counters of one word hold Planes bits, up to 2^Planes - 1 rows.
template <int Planes>
constexpr int64_t COUNTER_MAX = (int64_t{1} << Planes) - 1;

// Adds `rows` to every counter of one word, stopping at the largest value.
template <int Planes>
void addRows(uint64_t* counter, int64_t rows)
{
    if (rows <= 0) return;
    if (rows >= COUNTER_MAX<Planes>) {
        std::fill(counter, counter + Planes, ALL);
        return;
    }
    uint64_t carry = 0;
    for (int bit = 0; bit < Planes; ++bit) {
        uint64_t add = (rows >> bit) & 1 ? ALL : 0;
        uint64_t sum = counter[bit] ^ add ^ carry;
        carry = (counter[bit] & add) | (carry & (counter[bit] ^ add));
        counter[bit] = sum;
    }
    for (int bit = 0; bit < Planes; ++bit) counter[bit] |= carry;
}

// The columns whose counter is below k (k <= the largest value).
template <int Planes>
uint64_t countersBelow(const uint64_t* counter, uint32_t k)
{
    uint64_t below = 0;
    uint64_t equal = ALL;
    for (int bit = Planes - 1; bit >= 0; --bit) {
        uint64_t kBit = (k >> bit) & 1 ? ALL : 0;
        below |= equal & kBit & ~counter[bit];
        equal &= ~(kBit ^ counter[bit]);
    }
    return below;
}

template <int Planes>
uint32_t counterOf(const uint64_t* counter, int column)
{
    uint32_t value = 0;
    for (int bit = 0; bit < Planes; ++bit)
        value |= static_cast<uint32_t>((counter[bit] >> column) & 1) << bit;
    return value;
}

// The narrowest of the runs down that end in the columns `ends`, their
// lengths in `counter`, where it is below the narrowest so far.
template <int Planes>
void narrowDown(const uint64_t* counter, uint64_t ends, RunTally& tally)
{
    if (tally.narrowest <= 1) return;
    for (uint64_t shorter = ends & countersBelow<Planes>(counter, tally.narrowest); shorter != 0;
         shorter &= shorter - 1)
        tally.narrowest = std::min(tally.narrowest, counterOf<Planes>(counter, std::countr_zero(shorter)));
}

template <int Planes>
void catchUp(FeatureMeasure& m, uint32_t index, int64_t throughRow)
{
    addRows<Planes>(m.runLength[index], throughRow - m.countedTo[index]);
    m.countedTo[index] = throughRow;
}

// The runs down that end in this row, in the words where it differs from the
// row before. Counts are gathered in locals: the loop is the measurement's
// busiest.
template <int Planes>
bool measureChangesDown(FeatureMeasure& m, const uint8_t* row)
{
    const int64_t lastRow = m.rowIndex - 1;
    const bool byInstruction = m.countsByInstruction;
    const bool narrowestFound = m.tally.featuresDown.narrowest <= 1 && m.tally.gapsDown.narrowest <= 1;
    uint64_t featuresBelow = 0;
    uint64_t gapsBelow = 0;
    bool changed = false;
    for (uint32_t i = 0; i < m.wordCount; ++i) {
        const uint64_t word = drawnWord(m, row, i);
        const uint64_t differs = word ^ m.previous[i];
        if (differs == 0) continue;
        changed = true;
        uint64_t* counter = m.runLength[i];
        if (m.countedTo[i] + 1 == lastRow) {  // a picture that changes every row
            uint64_t carry = ALL;
            for (int bit = 0; bit < Planes; ++bit) {
                uint64_t next = counter[bit] & carry;
                counter[bit] ^= carry;
                carry = next;
            }
            for (int bit = 0; bit < Planes; ++bit) counter[bit] |= carry;
        } else {
            addRows<Planes>(counter, lastRow - m.countedTo[i]);
        }
        m.countedTo[i] = lastRow;
        const uint64_t featureEnds = differs & m.previous[i];
        const uint64_t gapEnds = differs & word & m.seenDrawn[i];
        const uint64_t below = countersBelow<Planes>(counter, m.limitDown);
        featuresBelow += static_cast<uint64_t>(bitCount(featureEnds & below, byInstruction));
        gapsBelow += static_cast<uint64_t>(bitCount(gapEnds & below, byInstruction));
        if (!narrowestFound) [[unlikely]] {
            narrowDown<Planes>(counter, featureEnds, m.tally.featuresDown);
            narrowDown<Planes>(counter, gapEnds, m.tally.gapsDown);
        }
        // A run that starts in this row has 0 rows through the last one.
        for (int bit = 0; bit < Planes; ++bit) counter[bit] &= ~differs;
        m.previous[i] = word;
        m.seenDrawn[i] |= word;
    }
    m.tally.featuresDown.belowLimit += featuresBelow;
    m.tally.gapsDown.belowLimit += gapsBelow;
    return changed;
}

template <int Planes>
void finishDown(FeatureMeasure& m)
{
    for (uint32_t i = 0; i < m.wordCount; ++i) {
        if (m.previous[i] == 0) continue;
        catchUp<Planes>(m, i, m.rowIndex - 1);
        const uint64_t below = countersBelow<Planes>(m.runLength[i], m.limitDown);
        m.tally.featuresDown.belowLimit +=
            static_cast<uint64_t>(bitCount(m.previous[i] & below, m.countsByInstruction));
        narrowDown<Planes>(m.runLength[i], m.previous[i], m.tally.featuresDown);
    }
}

// The counters are as wide as the limits need: most of the work down is
// done once per bit of them.
template <template <int> class Step, typename... Args>
auto withPlanes(int planes, Args&&... args)
{
    switch (planes) {
    case 1: return Step<1>::run(args...);
    case 2: return Step<2>::run(args...);
    case 3: return Step<3>::run(args...);  // 5 mils at 1000 dots per inch
    case 4: return Step<4>::run(args...);
    case 5: return Step<5>::run(args...);
    default: return Step<FEATURE_COUNTER_BITS>::run(args...);
    }
}

template <int Planes>
struct ChangesDown {
    static bool run(FeatureMeasure& m, const uint8_t* row) { return measureChangesDown<Planes>(m, row); }
};

template <int Planes>
struct FinishDown {
    static void run(FeatureMeasure& m) { finishDown<Planes>(m); }
};

void addTally(RunTally& total, const RunTally& row)
{
    total.belowLimit += row.belowLimit;
    total.narrowest = std::min(total.narrowest, row.narrowest);
}

}  // namespace

uint32_t featureMeasureCap(uint32_t limitAcross, uint32_t limitDown)
{
    uint32_t limit = std::min(std::max({limitAcross, limitDown, 1u}), FEATURE_MEASURE_CAP);
    return (1u << std::bit_width(limit)) - 1;
}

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
    m.cap = featureMeasureCap(limitAcross, limitDown);
    m.planes = std::bit_width(m.cap);
    m.countsByInstruction = processorCountsBits();
    m.rowIndex = 0;
    m.bytesKept = false;
    m.tally = FeatureTally{};
    m.tally.measuredUpTo = m.cap;
    for (RunTally* tally : {&m.tally.featuresAcross, &m.tally.gapsAcross, &m.tally.featuresDown,
                            &m.tally.gapsDown})
        tally->narrowest = m.cap;
    m.rowFeatures = RunTally{0, m.cap};
    m.rowGaps = RunTally{0, m.cap};
    std::fill(m.previous, m.previous + m.wordCount, 0);
    std::fill(m.seenDrawn, m.seenDrawn + m.wordCount, 0);
    for (uint32_t i = 0; i < m.wordCount; ++i)
        std::fill(m.runLength[i], m.runLength[i] + FEATURE_COUNTER_BITS, 0);
    // Before the first row every column has an empty run.
    std::fill(m.countedTo, m.countedTo + m.wordCount, -1);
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
    if (withPlanes<ChangesDown>(m.planes, m, row)) {
        AcrossTally sofar{m.tally.featuresAcross, m.tally.gapsAcross};
        AcrossTally across = tallyAcross(m.previous, m.wordCount, m.limitAcross, m.cap, sofar,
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
    withPlanes<FinishDown>(m.planes, m);
    return m.tally;
}
