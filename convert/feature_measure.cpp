#include "feature_measure.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pixel_words.h"

namespace {

constexpr uint64_t ALL = ~uint64_t{0};
constexpr uint32_t SLOTS_READ_ALWAYS = 4;  // the rows kept down at 5 mils and 1000 dots per inch

// The last word may be short: only its bytes are read, and the bits beyond
// the row are clear (paper).
uint64_t lastDrawnWord(const FeatureMeasure& m, const uint8_t* row)
{
    const uint32_t first = (m.wordCount - 1) * 8;
    uint8_t bytes[8] = {};
    std::memcpy(bytes, row + first, m.pixelBytes - first);
    return (loadPixels(bytes) ^ m.drawnFlip) & m.lastWordMask;
}

// The bitmap is taken to lie on paper: an undrawn pixel before and after
// each row, and an undrawn row above and below. The runs of paper around the
// drawing then never end (across) or never begin with a change (down), so
// they are no gaps without being looked for.

// Across, a run is found by the first pixel of the run after it: the run
// above first pixel F (higher bits are earlier pixels) is shorter than the
// limit k when the run's own first pixel lies within F + 1..F + k - 1, in
// this word or the word before. The last run of a row is found by the first
// pixel of the paper after the row.

// Bit L is set when one of bits L+1..L+k-1 of `firsts` is set. `Limit` is
// k when it is known at compile time (the limits of 3 to 5 pixels; 5 mils at
// 1000 dots per inch is 5), which takes no more than two shifts and no loop;
// 0 takes k from `reach`.
template <uint32_t Limit>
uint64_t firstsAbove(const FirstsReach& reach, uint64_t firsts)
{
    uint64_t near = firsts;
    if constexpr (Limit != 0) {
        near |= near >> 1;
        if constexpr (Limit > 3) near |= near >> (Limit - 3);
    } else {
        for (uint32_t step = 0; step < reach.steps; ++step) near |= near >> reach.shifts[step];
    }
    return near >> 1;
}

// What the first pixels of a word reach in the word after: only its last
// first pixel matters (the lowest bit, j), 64 + j bits above the next word's
// bits, so within reach of every bit from 65 + j - k up. The bits from j up
// are those of the word or of its negation.
template <uint32_t Limit>
uint64_t reachIntoNext(const FirstsReach& reach, uint64_t firsts)
{
    const uint32_t intoNext = Limit != 0 ? 65 - Limit : reach.intoNext;
    return (firsts | (0 - firsts)) << intoNext;
}

// The length of the run above the first pixel at bit `first`: up to the
// next first pixel in the word, or into the word before.
uint32_t runLengthAbove(int first, uint64_t firsts, uint64_t fromBefore, uint32_t intoNext)
{
    const uint64_t above = firsts & ((ALL << first) << 1);
    const int runFirst = above != 0 ? std::countr_zero(above)
                                    : 64 + std::countr_zero(fromBefore) - static_cast<int>(intoNext);
    return static_cast<uint32_t>(runFirst - first);
}

// The lengths of the short runs above the first pixels `firsts` of `below`;
// `fromBefore` is what the word before reached. Looked at while something
// shorter than the narrowest so far can still be found (rarely, once a
// picture has shown its finest detail).
[[gnu::noinline]] void narrowerAcross(RunTally& tally, uint64_t below, uint64_t firsts,
                                      uint64_t fromBefore, uint32_t intoNext)
{
    for (; below != 0 && tally.narrowest > 1; below &= below - 1) {
        tally.narrowest =
            std::min(tally.narrowest, runLengthAbove(std::countr_zero(below), firsts, fromBefore, intoNext));
    }
}

// Keeps a place while places are wanted.
void keepPlace(FeatureMeasure& m, PlaceKind kind, PlaceDirection direction, uint32_t column,
               uint32_t row, uint32_t length)
{
    if (m.placeCount >= m.placesWanted) return;
    m.places[m.placeCount++] = FeaturePlace{kind, direction, static_cast<uint8_t>(length), column, row};
}

bool placesOpen(const FeatureMeasure& m) { return m.placeCount < m.placesWanted; }

// The short runs above the first pixels `below` of word `index`, left to
// right, as places; the narrowest are taken along.
[[gnu::noinline]] void keepPlacesAcross(FeatureMeasure& m, uint32_t index, uint64_t word, uint64_t below,
                                        uint64_t firsts, uint64_t fromBefore, uint32_t intoNext)
{
    for (; below != 0; below &= ~(uint64_t{1} << (63 - std::countl_zero(below)))) {
        const int first = 63 - std::countl_zero(below);
        const uint32_t length = runLengthAbove(first, firsts, fromBefore, intoNext);
        const uint32_t runFirst = static_cast<uint32_t>(first) + length;
        // The run above a first pixel is a gap when that pixel is drawn.
        const bool gap = (word >> first & 1) != 0;
        RunTally& tally = gap ? m.tally.gapsAcross : m.tally.featuresAcross;
        tally.narrowest = std::min(tally.narrowest, length);
        keepPlace(m, gap ? PlaceKind::Gap : PlaceKind::Feature, PlaceDirection::Across,
                  64 * index + 63 - runFirst, static_cast<uint32_t>(m.rowIndex), length);
    }
}

// Down, a run that ends in a row (the column differs from the row before) is
// shorter than the limit k when it began within the k - 1 rows before: when
// the column changed in one of them. What changed is kept for those rows,
// one array of words per row, taken in turn.

// The slot of the row that ends at `row` (before it is overwritten) and the
// ones before it are what `narrowerDown` reads.
uint64_t* slotOf(FeatureMeasure& m, int64_t row)
{
    if (m.window == 0) return m.changes[FEATURE_MEASURE_CAP - 1];
    return m.changes[row % m.window];
}

// The latest row before `row`, within the rows kept down, where `column`
// of word `index` changed; -1 for none.
int64_t latestChangeBefore(const FeatureMeasure& m, uint32_t index, uint64_t column, int64_t row)
{
    for (int64_t start = row - 1; start >= row - m.window && start >= 0; --start)
        if ((m.changes[start % m.window][index] & column) != 0) return start;
    return -1;
}

// The lengths of the short runs ending at `row` in the columns `ends` of
// word `index`: from the latest change before `row`.
[[gnu::noinline]] void narrowerDown(FeatureMeasure& m, RunTally& tally, uint32_t index,
                                    uint64_t ends, int64_t row)
{
    for (; ends != 0 && tally.narrowest > 1; ends &= ends - 1) {
        const int64_t start = latestChangeBefore(m, index, ends & (0 - ends), row);
        if (start >= 0) tally.narrowest = std::min(tally.narrowest, static_cast<uint32_t>(row - start));
    }
}

// The short runs ending at `row` in the columns `ends` of word `index`, left
// to right, as places: features where `drawnBefore` has the column drawn.
// The narrowest are taken along.
[[gnu::noinline]] void keepPlacesDown(FeatureMeasure& m, uint32_t index, uint64_t ends, uint64_t drawnBefore,
                                      int64_t row)
{
    for (; ends != 0; ends &= ~(uint64_t{1} << (63 - std::countl_zero(ends)))) {
        const int bit = 63 - std::countl_zero(ends);
        const uint64_t column = uint64_t{1} << bit;
        const int64_t change = latestChangeBefore(m, index, column, row);
        const int64_t start = change >= 0 ? change : std::max<int64_t>(row - m.window, 0);
        const uint32_t length = static_cast<uint32_t>(row - start);
        const bool feature = (drawnBefore & column) != 0;
        RunTally& tally = feature ? m.tally.featuresDown : m.tally.gapsDown;
        tally.narrowest = std::min(tally.narrowest, length);
        keepPlace(m, feature ? PlaceKind::Feature : PlaceKind::Gap, PlaceDirection::Down,
                  64 * index + 63 - static_cast<uint32_t>(bit), static_cast<uint32_t>(start), length);
    }
}

// The repeated rows since the last row looked at changed nothing: their
// slots are cleared before the next one is looked at.
void clearRepeatedRows(FeatureMeasure& m, int64_t row)
{
    if (m.window == 0) return;
    const int64_t from = std::max(m.lastMeasured + 1, row - m.window);
    for (int64_t r = from; r < row; ++r) std::fill(m.changes[r % m.window], m.changes[r % m.window] + m.wordCount, 0);
}

// The columns of word `index` that changed in the rows kept; with
// `FewRows`, there are at most four.
template <bool FewRows>
uint64_t recentChanges(const FeatureMeasure& m, uint32_t index)
{
    uint64_t recent = m.changes[0][index] | m.changes[1][index] | m.changes[2][index] |
                      m.changes[3][index];
    if constexpr (!FewRows)
        for (uint32_t slot = SLOTS_READ_ALWAYS; slot < m.window; ++slot) recent |= m.changes[slot][index];
    return recent;
}

// All ones while places are kept or a run shorter than the narrowest so
// far can be found.
uint64_t lookMask(const FeatureMeasure& m, const RunTally& features, const RunTally& gaps)
{
    return placesOpen(m) || features.narrowest > 1 || gaps.narrowest > 1 ? ALL : 0;
}

// The steps of the row's loop are written apart for reading; GCC would
// leave some of them out of line.
#if defined(__GNUC__) || defined(__clang__)
#define WORD_STEP __attribute__((always_inline))
#else
#define WORD_STEP
#endif

// One row, word by word, across and down at once. The counts and the
// neighbouring words are kept in locals: this loop is the measurement's
// busiest. A `Limit` other than 0 is the usual case: the limit across (3
// to 5 pixels) and at most four rows kept down. Without `Looks` nothing
// narrower is left to look for, and no word needs a second look.
template <bool ByInstruction, uint32_t Limit, bool Looks>
void measureWords(FeatureMeasure& m, const uint8_t* row)
{
    constexpr bool Common = Limit != 0;
    const int64_t rowIndex = m.rowIndex;
    uint64_t* const kept = slotOf(m, rowIndex);
    const uint64_t flip = m.drawnFlip;
    const FirstsReach reach = m.reach;
    // Below a limit of 2 nothing is short.
    const uint64_t acrossMask = Common || m.limitAcross > 1 ? ALL : 0;
    uint64_t lookAcross = lookMask(m, m.tally.featuresAcross, m.tally.gapsAcross);
    uint64_t lookDown = lookMask(m, m.tally.featuresDown, m.tally.gapsDown);
    // Runs below the limit. Apart, not in a struct: in one the compiler
    // adds them up in pairs through memory.
    uint64_t shortAcross = 0;  // features and gaps
    uint64_t shortGapsAcross = 0;
    uint64_t shortDown = 0;
    uint64_t shortFeaturesDown = 0;
    uint64_t wordBefore = 0;  // the paper before the row
    uint64_t fromBefore = 0;  // what the first pixels of the word before reach

    auto across = [&](uint32_t index, uint64_t word) WORD_STEP {
        const uint64_t firsts = word ^ (word >> 1 | wordBefore << 63);
        wordBefore = word;
        if (firsts == 0) {  // inside a long run
            fromBefore = 0;
            return;
        }
        const uint64_t shortRuns = firsts & (firstsAbove<Limit>(reach, firsts) | fromBefore) & acrossMask;
        // The run above a first pixel is a gap when that pixel is drawn.
        shortAcross += bitCount<ByInstruction>(shortRuns);
        shortGapsAcross += bitCount<ByInstruction>(shortRuns & word);
        if (Looks && (shortRuns & lookAcross) != 0) [[unlikely]] {
            if (placesOpen(m)) {
                keepPlacesAcross(m, index, word, shortRuns, firsts, fromBefore, reach.intoNext);
            } else {
                narrowerAcross(m.tally.featuresAcross, shortRuns & ~word, firsts, fromBefore, reach.intoNext);
                narrowerAcross(m.tally.gapsAcross, shortRuns & word, firsts, fromBefore, reach.intoNext);
            }
            lookAcross = lookMask(m, m.tally.featuresAcross, m.tally.gapsAcross);
        }
        fromBefore = reachIntoNext<Limit>(reach, firsts);
    };
    auto down = [&](uint32_t index, uint64_t word) WORD_STEP {
        const uint64_t before = m.previous[index];
        const uint64_t differs = word ^ before;
        if (differs == 0) {
            kept[index] = 0;
            return;
        }
        m.previous[index] = word;
        const uint64_t shortEnds = differs & recentChanges<Common>(m, index);
        shortDown += bitCount<ByInstruction>(shortEnds);
        shortFeaturesDown += bitCount<ByInstruction>(shortEnds & before);
        if (Looks && (shortEnds & lookDown) != 0) [[unlikely]] {
            if (placesOpen(m)) {
                keepPlacesDown(m, index, shortEnds, before, rowIndex);
            } else {
                narrowerDown(m, m.tally.featuresDown, index, shortEnds & before, rowIndex);
                narrowerDown(m, m.tally.gapsDown, index, shortEnds & word, rowIndex);
            }
            lookDown = lookMask(m, m.tally.featuresDown, m.tally.gapsDown);
        }
        kept[index] = differs;
    };
    auto step = [&](uint32_t index, uint64_t word) WORD_STEP {
        down(index, word);
        across(index, word);
    };

    const uint32_t last = m.wordCount - 1;
    uint32_t i = 0;
    // Two words a turn, so that the words before need not be moved along.
    for (; i + 1 < last; i += 2) {
        step(i, loadPixels(row + 8 * i) ^ flip);
        step(i + 1, loadPixels(row + 8 * i + 8) ^ flip);
    }
    if (i < last) step(i, loadPixels(row + 8 * i) ^ flip);
    step(last, lastDrawnWord(m, row));
    across(last + 1, 0);  // the paper after the row

    m.rowFeaturesBelow = shortAcross - shortGapsAcross;
    m.rowGapsBelow = shortGapsAcross;
    m.tally.featuresDown.belowLimit += shortFeaturesDown;
    m.tally.gapsDown.belowLimit += shortDown - shortFeaturesDown;
}

// The row's loop with the bits counted as this processor counts them.
template <uint32_t Limit, bool Looks>
void measureCounted(FeatureMeasure& m, const uint8_t* row)
{
#ifdef QUILLET_CHOOSES_BIT_COUNT
    if (m.countsByInstruction) {
        measureWords<true, Limit, Looks>(m, row);
        return;
    }
#endif
    measureWords<false, Limit, Looks>(m, row);
}

// The usual limits across, each compiled in.
template <bool Looks>
void measureNear(FeatureMeasure& m, const uint8_t* row)
{
    if (m.limitAcross == 3) measureCounted<3, Looks>(m, row);
    else if (m.limitAcross == 4) measureCounted<4, Looks>(m, row);
    else measureCounted<5, Looks>(m, row);
}

// The features that reach the last row end there, at the paper below.
void finishDown(FeatureMeasure& m)
{
    clearRepeatedRows(m, m.rowIndex);
    RunTally& features = m.tally.featuresDown;
    for (uint32_t i = 0; i < m.wordCount; ++i) {
        const uint64_t shortEnds = m.previous[i] & recentChanges<false>(m, i);
        features.belowLimit += static_cast<uint64_t>(std::popcount(shortEnds));
        if (shortEnds != 0 && placesOpen(m)) keepPlacesDown(m, i, shortEnds, shortEnds, m.rowIndex);
        else if (shortEnds != 0 && features.narrowest > 1) narrowerDown(m, features, i, shortEnds, m.rowIndex);
    }
}

}  // namespace

void startFeatureMeasure(FeatureMeasure& m, uint32_t width, bool zeroBitsDrawn,
                         uint32_t limitAcross, uint32_t limitDown, uint32_t placesWanted)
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
    const uint32_t reach = m.limitAcross > 2 ? m.limitAcross - 2 : 0;  // within the run after its first
    m.reach = FirstsReach{};
    for (uint32_t spread = 0; spread < reach;) {
        const uint32_t shift = std::min(spread + 1, reach - spread);
        m.reach.shifts[m.reach.steps++] = shift;
        spread += shift;
    }
    m.reach.intoNext = m.limitAcross > 1 ? 65 - m.limitAcross : 63;
    m.countsByInstruction = processorCountsBits();
    m.rowIndex = 0;
    m.lastMeasured = -1;
    m.bytesKept = false;
    m.tally = FeatureTally{};
    m.tally.featuresAcross.narrowest = m.tally.gapsAcross.narrowest = m.capAcross;
    m.tally.featuresDown.narrowest = m.tally.gapsDown.narrowest = m.capDown;
    m.rowFeaturesBelow = 0;
    m.rowGapsBelow = 0;
    m.placesWanted = std::min(placesWanted, FEATURE_PLACES_KEPT);
    m.placeCount = m.lastRowPlaces = m.lastRowPlacesEnd = 0;
    std::fill(m.previous, m.previous + m.wordCount, 0);
    for (uint32_t slot = 0; slot < std::max(m.window, SLOTS_READ_ALWAYS); ++slot)
        std::fill(m.changes[slot], m.changes[slot] + m.wordCount, 0);
}

void measureRow(FeatureMeasure& m, const uint8_t* row, RowChange change)
{
    // Artwork repeats rows far more often than it changes them.
    const bool callerKnows = change != RowChange::Unknown;
    if (!callerKnows)
        change = m.bytesKept && std::memcmp(row, m.previousBytes, m.pixelBytes) == 0
                     ? RowChange::Same
                     : RowChange::Different;
    if (change != RowChange::Same || m.rowIndex == 0) {
        // Kept only for callers that cannot tell; the others save the copy.
        m.bytesKept = !callerKnows;
        if (m.bytesKept) std::memcpy(m.previousBytes, row, m.pixelBytes);
        clearRepeatedRows(m, m.rowIndex);
        const bool near = m.limitAcross >= 3 && m.limitAcross <= 5 && m.window <= SLOTS_READ_ALWAYS;
        const FeatureTally& t = m.tally;
        const bool looks =
            (lookMask(m, t.featuresAcross, t.gapsAcross) | lookMask(m, t.featuresDown, t.gapsDown)) != 0;
        m.lastRowPlaces = m.placeCount;
        if (!near) measureCounted<0, true>(m, row);
        else if (looks) measureNear<true>(m, row);
        else measureNear<false>(m, row);
        m.lastRowPlacesEnd = m.placeCount;
        m.lastMeasured = m.rowIndex;
    } else if (placesOpen(m)) {
        // Its places across are those of the row before, in this row.
        for (uint32_t k = m.lastRowPlaces; k < m.lastRowPlacesEnd; ++k) {
            const FeaturePlace& place = m.places[k];
            if (place.direction == PlaceDirection::Across)
                keepPlace(m, place.kind, place.direction, place.column, static_cast<uint32_t>(m.rowIndex),
                          place.length);
        }
    }
    // A row like the one before has the same runs across.
    m.tally.featuresAcross.belowLimit += m.rowFeaturesBelow;
    m.tally.gapsAcross.belowLimit += m.rowGapsBelow;
    ++m.rowIndex;
}

FeatureTally finishFeatureMeasure(FeatureMeasure& m)
{
    finishDown(m);
    return m.tally;
}

FeaturePlace placeAsShown(FeaturePlace place, uint32_t rowCount, bool bottomFirst)
{
    if (!bottomFirst) return place;
    // Measured from the bottom up, a run down ends at its top row.
    const uint32_t last = place.row + (place.direction == PlaceDirection::Down ? place.length - 1u : 0u);
    place.row = rowCount - 1 - last;
    return place;
}
