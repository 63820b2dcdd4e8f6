#include "fab_measure.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "pixel_words.h"
#include "row_words.h"

namespace {

constexpr uint64_t ALL = ~uint64_t{0};
constexpr uint8_t MIXED = 0;
constexpr uint8_t CLEAR = 1;
constexpr uint8_t SET = 2;

void fillRow(FabRowBits& row, uint8_t fill)
{
    row.fill = fill;
    std::fill(row.words.begin(), row.words.end(), fill == SET ? ALL : 0);
}

// A row of the steps' own (fits, covered, eroded, dilated, opened) all
// clear or all set is told by its fill alone: its words are not read then,
// and are written whole when it next becomes mixed.
void markRow(FabRowBits& row, uint8_t fill) { row.fill = fill; }

// `to` becomes `from`, its words only where they are read.
void copyRow(FabRowBits& to, const FabRowBits& from)
{
    to.fill = from.fill;
    if (from.fill == MIXED) std::copy(from.words.begin(), from.words.end(), to.words.begin());
}

// What a row holds beyond its words: the paper or the set around it.
uint64_t beyond(const FabKindMeasure& k) { return k.outsideSet ? ALL : 0; }

uint8_t fillFrom(uint64_t anySet, uint64_t allSet)
{
    if (anySet == 0) return CLEAR;
    return allSet == ALL ? SET : MIXED;
}

// Whether the word loops run their wide copy: asked of the processor once.
bool wideWords()
{
    static const bool wide = processorHasWideWords();
    return wide;
}

uint8_t fillOf(const FabRowBits& row)
{
    const WordsHeld held = wordsHeld(row.words.data(), static_cast<uint32_t>(row.words.size()), wideWords());
    return fillFrom(held.anySet, held.allSet);
}

// dst[pixel] = src[pixel + shift] (`earlier`: later pixels brought
// forward) or src[pixel - shift], alone or ANDed or ORed with with[pixel];
// what lies beyond the row is `outside`. dst may be src and with (see
// shiftWords). Returns the fill of dst.
template <Combine How>
uint8_t shiftInto(uint64_t* dst, const uint64_t* src, const uint64_t* with, uint32_t words, uint32_t shift,
                  bool earlier, uint64_t outside)
{
    const WordsHeld held = shiftWords<How>(dst, src, with, words, shift, earlier, outside, wideWords());
    return fillFrom(held.anySet, held.allSet);
}

// Each pixel set where the `length` pixels from it are set (erode) or where
// one of the `length` pixels up to it is (dilate), grown from what `row`
// holds, the same for `fromLength` pixels.
void growRuns(FabRowBits& row, uint32_t fromLength, uint32_t length, bool erode, uint64_t outside)
{
    uint32_t have = fromLength;
    const uint32_t words = static_cast<uint32_t>(row.words.size());
    while (have < length && row.fill == MIXED) {  // all set or all clear stays so beside its like
        const uint32_t step = std::min(have, length - have);
        uint64_t* w = row.words.data();
        row.fill = erode ? shiftInto<Combine::And>(w, w, w, words, step, true, outside)
                         : shiftInto<Combine::Or>(w, w, w, words, step, false, outside);
        have += step;
    }
}

// `to` becomes `from` (grown for `fromLength` pixels) grown for `length`,
// as growRuns grows it; its first step reads `from` itself, so that it need
// not be copied first.
void growInto(FabRowBits& to, const FabRowBits& from, uint32_t fromLength, uint32_t length, bool erode,
              uint64_t outside)
{
    if (from.fill != MIXED || fromLength >= length) return copyRow(to, from);
    const uint32_t step = std::min(fromLength, length - fromLength);
    const uint32_t words = static_cast<uint32_t>(from.words.size());
    const uint64_t* f = from.words.data();
    to.fill = erode ? shiftInto<Combine::And>(to.words.data(), f, f, words, step, true, outside)
                    : shiftInto<Combine::Or>(to.words.data(), f, f, words, step, false, outside);
    growRuns(to, fromLength + step, length, erode, outside);
}

// Where row `row` lives in a ring of `count` rows. A step skipped for a
// repeated row turns every ring by one (`skew`), which is the step's whole
// work when everything the disc sees repeats.
size_t slot(const FabKindMeasure& k, int64_t row, size_t count)
{
    const int64_t n = static_cast<int64_t>(count);
    return static_cast<size_t>(((row + k.skew) % n + n) % n);
}

// A word's set bits, counted as this processor counts them.
template <bool ByInstruction>
inline uint64_t setBits(uint64_t word)
{
    return ByInstruction ? bitCount<true>(word) : countBits(word);
}

inline uint32_t findRoot(FabPatch* patches, uint32_t p)
{
    while (patches[p].parent != p) {
        patches[p].parent = patches[patches[p].parent].parent;
        p = patches[p].parent;
    }
    return p;
}

// Whether `a` is narrower than `b` for the disc: widths as shares of the
// disc on their own axes; of two equal shares, the one down is narrower, so
// that the order does not hang on the order the pixels come in.
bool narrower(const FabPlace& a, const FabPlace& b, DiscPixels disc)
{
    const uint64_t aAxis = a.direction == PlaceDirection::Across ? disc.across : disc.down;
    const uint64_t bAxis = b.direction == PlaceDirection::Across ? disc.across : disc.down;
    const uint64_t aShare = uint64_t{a.width} * bAxis, bShare = uint64_t{b.width} * aAxis;
    if (aShare != bShare) return aShare < bShare;
    return a.direction == PlaceDirection::Down && b.direction == PlaceDirection::Across;
}

// The first place is the earlier of the two first pixels.
bool earlierPixel(const FabPlace& a, const FabPlace& b)
{
    return a.row != b.row ? a.row < b.row : a.column < b.column;
}

void addSums(FabWidthSums& into, const FabWidthSums& from)
{
    into.acrossPixels += from.acrossPixels;
    into.acrossSum += from.acrossSum;
    into.downPixels += from.downPixels;
    into.downSum += from.downSum;
}

// The pixels of a patch not yet complete.
uint64_t pixelsOf(const FabPatch& patch) { return patch.widths.acrossPixels + patch.widths.downPixels; }

// Joins the patch whose root is `from` into the one whose root is `into`.
// Rare beside the runs that join a patch, so kept out of their loop.
[[gnu::noinline]] void mergePatch(FabPatch& into, const FabPatch& from)
{
    if (earlierPixel(from.place, into.place)) {
        into.place.row = from.place.row;
        into.place.column = from.place.column;
    }
    const FabPlace& a = from.place;
    FabPlace& b = into.place;
    if (a.lastRow > b.lastRow || (a.lastRow == b.lastRow && a.lastColumn < b.lastColumn)) {
        b.lastRow = a.lastRow;
        b.lastColumn = a.lastColumn;
    }
    addSums(into.widths, from.widths);
    into.besideCovered = into.besideCovered || from.besideCovered;
}

// Adds run `run` of row `row` to the patch whose root is `patch`, a patch
// of the rows before: its first pixel stays the patch's, and the run holds
// its last unless a run before it in the row already does.
inline void addRun(FabPatch& patch, const FabRun& run, uint32_t row, bool besideCovered)
{
    FabPlace& place = patch.place;
    if (place.lastRow < row || run.first < place.lastColumn) {
        place.lastRow = row;
        place.lastColumn = run.first;
    }
    addSums(patch.widths, run.widths);
    patch.besideCovered |= besideCovered;
}

// A patch of run `run` alone, in room that no run reaches any more where
// there is such room.
[[gnu::noinline]] uint32_t newPatch(FabKindMeasure& k, const FabRun& run, uint32_t row, bool besideCovered)
{
    uint32_t p = static_cast<uint32_t>(k.patches.size());
    if (k.freePatches.empty()) {
        k.patches.emplace_back();
    } else {
        p = k.freePatches.back();
        k.freePatches.pop_back();
    }
    FabPatch& patch = k.patches[p];
    patch.parent = p;
    patch.continued = UINT32_MAX;
    patch.place = FabPlace{};
    patch.place.kind = k.kind;
    patch.place.row = patch.place.lastRow = row;
    patch.place.column = patch.place.lastColumn = run.first;
    patch.widths = run.widths;
    patch.besideCovered = besideCovered;
    return p;
}

// Whether words from..to of `words` have a set bit among bits from..to.
bool anyInWords(const uint64_t* words, uint32_t from, uint32_t to)
{
    for (uint32_t w = from / 64; w <= to / 64; ++w) {
        uint64_t word = words[w];
        if (w == from / 64) word &= ALL >> (from % 64);
        if (w == to / 64) word &= ALL << (63 - to % 64);
        if (word) return true;
    }
    return false;
}

// Whether `words` or `orWords` have a set bit among pixels first - 1 ..
// last + 1 of the bitmap (its margin of `margin` words before them). Asked
// for every run, so the case of one word is kept inline, both rows read
// with one mask.
inline bool anyNear(const uint64_t* words, const uint64_t* orWords, uint32_t margin, uint32_t first, uint32_t last)
{
    const uint32_t from = margin * 64 + first - 1, to = margin * 64 + last + 1;  // the margin is clear
    if (from / 64 == to / 64)
        return ((words[from / 64] | orWords[from / 64]) & (ALL >> (from % 64)) & (ALL << (63 - to % 64))) != 0;
    return anyInWords(words, from, to) || anyInWords(orWords, from, to);
}

// The words of a row of the steps' own, its clear words where its fill
// says it is clear (its words are not kept then).
const uint64_t* wordsOf(const FabKindMeasure& k, const FabRowBits& row)
{
    return row.fill == CLEAR ? k.clearWords.data() : row.words.data();
}

// The patch's width: the mean of its pixels' widths on the axis most of
// them were measured on, to the nearest pixel, so that the few pixels of a
// line's rounded end or of its joint with a wider shape leave the line's
// own width.
FabPlace withWidth(const FabPatch& patch, DiscPixels disc)
{
    FabPlace place = patch.place;
    place.pixels = pixelsOf(patch);
    const FabWidthSums& w = patch.widths;
    const bool across = w.acrossPixels >= w.downPixels;
    const uint64_t pixels = across ? w.acrossPixels : w.downPixels;
    const uint64_t sum = across ? w.acrossSum : w.downSum;
    const uint32_t cap = (across ? disc.across : disc.down) - 1;
    place.direction = across ? PlaceDirection::Across : PlaceDirection::Down;
    place.width = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>((sum + pixels / 2) / pixels, 1), cap));
    return place;
}

// The set bits just before pixel `from` of `here`, counted a word at a
// time as far as `wanted` of them.
[[gnu::noinline]] uint32_t onesBefore(const uint64_t* here, uint32_t from, uint32_t wanted)
{
    for (uint32_t ones = 0;;) {
        // The bits of pixel from - 1's word up to it, that pixel lowest.
        const uint32_t bits = (from - 1) % 64 + 1;
        const uint32_t n = static_cast<uint32_t>(std::countr_one(here[(from - 1) / 64] >> (64 - bits)));
        ones += n;
        if (n < bits || ones >= wanted) return ones;
        from -= bits;
    }
}

// The set bits just after pixel `to` of `here`, likewise.
[[gnu::noinline]] uint32_t onesAfter(const uint64_t* here, uint32_t to, uint32_t wanted)
{
    for (uint32_t ones = 0;;) {
        // The bits of pixel to + 1's word from it on, that pixel highest.
        const uint32_t skipped = (to + 1) % 64;
        const uint32_t n = static_cast<uint32_t>(std::countl_one(here[(to + 1) / 64] << skipped));
        ones += n;
        if (n < 64 - skipped || ones >= wanted) return ones;
        to += 64 - skipped;
    }
}

// What the runs of a row read, gathered once for the row, and what it
// holds of the word of the row its last run was in. A local of the row's
// loop, so that these stay in registers across the runs' stores.
struct RowAround {
    const uint64_t* const* window;  // the rows from down - 1 above the row to down - 1 below it
    const uint64_t* here;           // the row: window[reach]
    const uint64_t* opened;         // what a disc covers in the row
    const uint64_t* lastOpened;     // and in the row before
    uint64_t* above;                // the word's pixels whose i rows above are all set
    uint64_t* below;                // and below
    uint64_t* runDown;              // the word's pixels by their run down reaching each length
    uint64_t* runDownAt;            // which word (by `taken`) each length of runDown is for
    const uint32_t* acrossFrom;     // FabKindMeasure::acrossFrom
    uint32_t reach = 0, down = 0, across = 0;
    uint32_t word = UINT32_MAX;  // the word taken
    uint64_t taken = 0;          // words taken in the row
    uint64_t nearCovered = 0;    // the word's pixels beside or on what a disc covers
};

// The set's run across through bits first..last of the row (all set), as
// far as the disc reaches. Every pixel of a run of uncovered pixels lies in
// the same run of the set, so this is each one's run across. The margins
// are wider than the disc, so the count stops before either end of the row.
inline uint32_t runAcross(const RowAround& r, uint32_t first, uint32_t last)
{
    const uint32_t cap = r.across;
    uint32_t across = last - first + 1;
    if (across >= cap) return cap;
    across += onesBefore(r.here, first, cap - across);
    if (across < cap) across += onesAfter(r.here, last, cap - across);
    return std::min(across, cap);
}

// Takes word `w` of the rows around the row: `above[i]` the pixels whose i
// rows above are all set, `below[i]` likewise below, i up to `down - 1`;
// the runs down worked out for the word before are forgotten. And the
// word's pixels beside or on a pixel a disc covers in the row or the row
// before.
void takeWord(RowAround& r, uint32_t w)
{
    const uint32_t reach = r.reach;
    r.above[0] = r.below[0] = ALL;
    for (uint32_t i = 1; i <= reach; ++i) {
        r.above[i] = r.above[i - 1] & r.window[reach - i][w];
        r.below[i] = r.below[i - 1] & r.window[reach + i][w];
    }
    // The margins are clear, so the words beside are in the row.
    const uint64_t covered = r.opened[w] | r.lastOpened[w];
    r.nearCovered = covered | covered << 1 | covered >> 1 | (r.opened[w - 1] | r.lastOpened[w - 1]) << 63 |
                    (r.opened[w + 1] | r.lastOpened[w + 1]) >> 63;
    r.word = w;
    ++r.taken;
}

// The pixels of the word taken whose run down (as far as the disc reaches)
// is `length` or more: some i set rows above them and length - 1 - i
// below. Worked out once per word and length: the runs of a word share it.
[[gnu::noinline]] uint64_t workOutRunDown(RowAround& r, uint32_t length)
{
    uint64_t any = 0;
    for (uint32_t i = 0; i < length; ++i) any |= r.above[i] & r.below[length - 1 - i];
    r.runDown[length] = any;
    r.runDownAt[length] = r.taken;
    return any;
}

inline uint64_t runDownAtLeast(RowAround& r, uint32_t length)
{
    return r.runDownAt[length] == r.taken ? r.runDown[length] : workOutRunDown(r, length);
}

// Adds the widths of the run's `pixels` pixels in `mask` of the word
// taken, whose run across is `across`: each pixel's width is its run
// across or down, each as far as the disc reaches, whichever is the
// narrower as a share of the disc (across when they are even). A pixel
// takes its run across where its run down is at least the run's
// `acrossFrom`.
template <bool ByInstruction>
inline void addWordWidths(RowAround& r, uint64_t mask, uint32_t pixels, uint32_t across, FabRun& run)
{
    const uint32_t down = r.down;
    const uint32_t acrossFrom = r.acrossFrom[across];
    const uint64_t takesAcross = acrossFrom <= 1 ? mask : acrossFrom <= down ? runDownAtLeast(r, acrossFrom) & mask : 0;
    const uint64_t takesDown = mask & ~takesAcross;
    const uint32_t downPixels = takesDown ? static_cast<uint32_t>(setBits<ByInstruction>(takesDown)) : 0;
    const uint32_t acrossPixels = pixels - downPixels;
    run.widths.acrossPixels += acrossPixels;
    run.widths.acrossSum += acrossPixels * std::min(across, r.across - 1);
    if (!takesDown) return;
    run.widths.downPixels += downPixels;
    // A run down of d counts as min(d, down - 1): one for each length
    // 1..down - 1 it reaches.
    if (down > 1) run.widths.downSum += downPixels;
    for (uint32_t d = 2; d < down; ++d) {
        const uint64_t reaching = runDownAtLeast(r, d) & takesDown;
        if (!reaching) break;
        run.widths.downSum += setBits<ByInstruction>(reaching);
    }
}

// runAcross for a run within one word, the set bits beside it in that
// word counted at once.
inline uint32_t runAcrossInWord(const RowAround& r, uint32_t first, uint32_t last)
{
    const uint32_t cap = r.across;
    uint32_t across = last - first + 1;
    if (across >= cap) return cap;
    const uint64_t word = r.here[first / 64];
    const uint32_t f = first % 64, l = last % 64;
    const uint32_t before = f ? static_cast<uint32_t>(std::countr_one(word >> (64 - f))) : 0;
    const uint32_t after = l < 63 ? static_cast<uint32_t>(std::countl_one(word << (l + 1))) : 0;
    across += before + after;
    // Beyond the word where the set goes on to its edge.
    if (across < cap && before == f) across += onesBefore(r.here, first - f, cap - across);
    if (across < cap && after == 63 - l) across += onesAfter(r.here, last + after, cap - across);
    return std::min(across, cap);
}

// addWordWidths for a run over pixels first..last of several words (bits
// of the row, its margin included).
template <bool ByInstruction>
[[gnu::noinline]] void addRunWidths(RowAround& r, uint32_t first, uint32_t last, uint32_t across, FabRun& run)
{
    for (uint32_t w = first / 64; w <= last / 64; ++w) {
        uint64_t mask = ALL;
        if (w == first / 64) mask &= ALL >> (first % 64);
        if (w == last / 64) mask &= ALL << (63 - last % 64);
        if (w != r.word) takeWord(r, w);
        const uint32_t pixels = std::min(last, w * 64 + 63) - std::max(first, w * 64) + 1;
        addWordWidths<ByInstruction>(r, mask, pixels, across, run);
    }
}

void completePlace(FabMeasure& m, FabKindMeasure& k, const FabPlace& place)
{
    if (!k.active) return;
    FabKindTally& tally = k.kind == PlaceKind::Feature ? m.tally.features : m.tally.gaps;
    if (tally.places == 0 || narrower(place, tally.narrowest, k.disc)) tally.narrowest = place;
    uint32_t& axis = place.direction == PlaceDirection::Across ? tally.narrowestAcross : tally.narrowestDown;
    if (axis == 0 || place.width < axis) axis = place.width;
    ++tally.places;
    if (m.places.size() < m.placesWanted) m.places.push_back(place);
    // Art that has this many places needs mending everywhere; measuring on
    // would only cost time.
    if (tally.places >= FAB_PLACES_COUNTED) {
        tally.stopped = true;
        k.active = false;
    }
}

// Word `w` of a row with its pixels' neighbours across: each pixel set
// where it or one beside it is.
uint64_t widened(const uint64_t* words, uint32_t w)
{
    return words[w] | words[w] << 1 | words[w] >> 1 | words[w - 1] << 63 | words[w + 1] >> 63;
}

// Marks the patches of the runs of the row before that touch a pixel a
// disc covers in the row (`opened`), a word's pixels beside or on one
// worked out once for the runs in it.
void markBesideOpened(FabKindMeasure& k, const uint64_t* opened, FabPatch* patches)
{
    const uint32_t offset = k.margin * 64;
    uint32_t word = UINT32_MAX;
    uint64_t near = 0;
    for (const FabRun& run : k.lastRuns) {
        const uint32_t first = run.first + offset, last = run.last + offset;
        bool beside;
        if (first / 64 == last / 64) {
            if (first / 64 != word) {
                word = first / 64;
                near = widened(opened, word);
            }
            beside = (near & (ALL >> (first % 64)) & (ALL << (63 - last % 64))) != 0;
        } else {
            beside = anyNear(opened, k.clearWords.data(), k.margin, run.first, run.last);
        }
        if (beside) patches[findRoot(patches, run.patch)].besideCovered = true;
    }
}

// The runs of `row` join the patches of the row before; the patches no run
// continues are complete. A patch's sums are kept at its root only; the
// room of patches no run reaches any more is used again, so that memory
// stays by the row.
template <bool ByInstruction>
void joinRuns(FabMeasure& m, FabKindMeasure& k, int64_t row, const FabRowBits& bare)
{
    RowAround r;
    r.reach = k.disc.down - 1;
    r.down = k.disc.down;
    r.across = k.disc.across;
    std::vector<const uint64_t*>& window = k.window;
    window.resize(2 * r.reach + 1);
    for (uint32_t i = 0; i <= 2 * r.reach; ++i)
        window[i] = k.rows[slot(k, row - r.reach + i, k.rows.size())].words.data();
    r.window = window.data();
    r.here = window[r.reach];
    r.opened = wordsOf(k, k.opened);
    r.lastOpened = wordsOf(k, k.lastOpened);
    r.above = k.above.data();
    r.below = k.below.data();
    r.runDown = k.runDown.data();
    std::fill(k.runDownAt.begin(), k.runDownAt.end(), 0);
    r.runDownAt = k.runDownAt.data();
    r.acrossFrom = k.acrossFrom.data();
    const uint32_t offset = k.margin * 64, thisRow = static_cast<uint32_t>(row);
    FabRun* above = k.lastRuns.data();
    FabRun* const aboveEnd = above + k.lastRuns.size();
    FabPatch* patches = k.patches.data();
    // The runs of the row's uncovered pixels, each found, measured and
    // joined in one pass; a run across words is one. The margin after the
    // bitmap's words is clear, so a run ends there.
    k.runs.clear();
    const uint64_t* bareWords = bare.words.data();
    const uint32_t endWord = k.margin + m.bitmapWords;
    // A row told clear by its fill has no words to read.
    uint32_t w = bare.fill == CLEAR ? endWord : k.margin;
    uint64_t word = bare.fill == CLEAR ? 0 : bareWords[w];
    for (;;) {
        while (!word && ++w < endWord) word = bareWords[w];
        if (!word) break;
        const uint32_t start = static_cast<uint32_t>(std::countl_zero(word));
        const uint32_t ones = static_cast<uint32_t>(std::countl_one(word << start));
        const uint32_t first = w * 64 + start;
        uint32_t last = first + ones - 1;
        if (start + ones < 64) {
            word &= ALL >> (start + ones);
        } else {
            for (;;) {
                const uint64_t next = bareWords[++w];
                const uint32_t more = static_cast<uint32_t>(std::countl_one(next));
                last += more;
                if (more < 64) {
                    word = more ? next & (ALL >> more) : next;
                    break;
                }
            }
        }
        FabRun& run = k.runs.emplace_back();
        run.first = first - offset;
        run.last = last - offset;
        if (first / 64 != r.word) takeWord(r, first / 64);
        bool besideCovered;
        if (first / 64 == last / 64) {
            const uint32_t across = runAcrossInWord(r, first, last);
            const uint64_t mask = (ALL >> (first % 64)) & (ALL << (63 - last % 64));
            addWordWidths<ByInstruction>(r, mask, last - first + 1, across, run);
            besideCovered = (r.nearCovered & mask) != 0;
        } else {
            addRunWidths<ByInstruction>(r, first, last, runAcross(r, first, last), run);
            besideCovered = anyNear(r.opened, r.lastOpened, k.margin, run.first, run.last);
        }
        // The run joins the first patch of the row before that it touches,
        // and joins the others to that one; it starts a patch only where it
        // touches none.
        while (above != aboveEnd && above->last + 1 < run.first) ++above;
        uint32_t root = UINT32_MAX;
        for (FabRun* touching = above; touching != aboveEnd && touching->first <= run.last + 1; ++touching) {
            touching->touched = true;
            const uint32_t other = findRoot(patches, touching->patch);
            if (root == UINT32_MAX) {
                root = other;
                addRun(patches[root], run, thisRow, besideCovered);
            } else if (other != root) {
                // The smaller joins the larger, whose runs then need not
                // look further for their root.
                const bool larger = pixelsOf(patches[other]) > pixelsOf(patches[root]);
                const uint32_t kept = larger ? other : root, joined = larger ? root : other;
                mergePatch(patches[kept], patches[joined]);
                patches[joined].parent = kept;
                k.joinedPatches.push_back(joined);
                root = kept;
            }
        }
        if (root == UINT32_MAX) {
            root = newPatch(k, run, thisRow, besideCovered);
            patches = k.patches.data();
        }
        run.patch = root;
        patches[root].continued = thisRow;
    }
    // The runs of the row before beside what a disc covers in this row.
    if (k.opened.fill != CLEAR) markBesideOpened(k, r.opened, patches);
    // The patches of the row before that no run continues are complete, in
    // the order of their first runs.
    for (const FabRun& run : k.lastRuns) {
        if (run.touched) continue;
        const uint32_t root = findRoot(patches, run.patch);
        FabPatch& patch = patches[root];
        if (patch.continued == thisRow) continue;
        patch.continued = thisRow;
        k.endedPatches.push_back(root);
        // A small patch beside what a disc covers is what the disc leaves
        // in a corner; a lone speck or hole is a place however small.
        if (!patch.besideCovered || pixelsOf(patch) >= k.minimumPatch) completePlace(m, k, withWidth(patch, k.disc));
    }
    // A patch joined to another may be where a run of this row points, so
    // its room is used again only once the next row is collected.
    k.freePatches.insert(k.freePatches.end(), k.endedPatches.begin(), k.endedPatches.end());
    k.freePatches.insert(k.freePatches.end(), k.joinedBefore.begin(), k.joinedBefore.end());
    k.endedPatches.clear();
    k.joinedBefore.clear();
    std::swap(k.joinedBefore, k.joinedPatches);
    std::swap(k.lastRuns, k.runs);
}

// The pixels of `row` (a bitmap row, 0 the first measured) that are in the
// set but not covered: their runs join the patches of the row before.
void collectPatches(FabMeasure& m, FabKindMeasure& k, int64_t row, const FabRowBits& bare)
{
#ifdef QUILLET_CHOOSES_BIT_COUNT
    if (m.countsByInstruction) return joinRuns<true>(m, k, row, bare);
#endif
    joinRuns<false>(m, k, row, bare);
}

// Whether span `inner` lies within span `outer`.
bool within(const DiscSpan& inner, const DiscSpan& outer)
{
    return inner.offset >= outer.offset && inner.offset + inner.length <= outer.offset + outer.length;
}

// The pixels of the set row `set` that no disc covers (`bare`) and those a
// disc covers (`openedRow`), for `covered`, in one pass; the margins are
// neither, nor in `openedRow` the paper beyond the bitmap's last pixel.
void splitByCover(const FabMeasure& m, const FabKindMeasure& k, const FabRowBits& set, const FabRowBits& covered,
                  FabRowBits& bare, FabRowBits& openedRow)
{
    if (set.fill == CLEAR) {
        markRow(bare, CLEAR);
        return markRow(openedRow, CLEAR);
    }
    uint64_t* b = bare.words.data();
    uint64_t* o = openedRow.words.data();
    for (uint32_t w = 0; w < k.margin; ++w) b[w] = b[k.words - 1 - w] = o[w] = o[k.words - 1 - w] = 0;
    const uint64_t lastMask = m.width % 64 != 0 ? ALL << (64 - m.width % 64) : ALL;
    // A cover all clear or all set is one word for all, its words not read.
    const uint64_t* cover = covered.fill == MIXED ? covered.words.data() : nullptr;
    const uint64_t coverWord = covered.fill == SET ? ALL : 0;
    const uint64_t* pixels = set.words.data();
    // The words before the last in one pass; the last apart, for the paper
    // beyond the bitmap's last pixel.
    const uint32_t first = k.margin, last = k.margin + m.bitmapWords - 1;
    const WordsSplit split = splitWordsByCover(b + first, o + first, pixels + first, cover ? cover + first : nullptr,
                                               coverWord, last - first, wideWords());
    const uint64_t lastCover = cover ? cover[last] : coverWord;
    b[last] = pixels[last] & ~lastCover;
    o[last] = pixels[last] & lastCover & lastMask;
    bare.fill = (split.anyBare | b[last]) ? MIXED : CLEAR;
    openedRow.fill = (split.anyOpened | o[last]) ? MIXED : CLEAR;
}

// Drops from the row to be collected (`scratch`) its lone uncovered pixels
// beside a covered one, in this row or the rows above and below. Such a
// pixel is a patch of its own, which a disc left in a convex corner: beside
// what a disc covers, a patch needs `minimumPatch` pixels, always more than
// one, to be a place. Lettering's uncovered pixels are nearly all such
// corners, and each would cost the collection a patch; a pixel with an
// uncovered neighbour stays, since its patch may grow.
void dropLoneCorners(const FabMeasure& m, FabKindMeasure& k)
{
    FabRowBits& bare = k.scratch;
    if (bare.fill == CLEAR || k.minimumPatch < 2) return;
    uint64_t* b = bare.words.data();
    const uint64_t* above = wordsOf(k, k.lastBare);
    const uint64_t* below = wordsOf(k, k.bareNext);
    const uint64_t* coveredAbove = wordsOf(k, k.lastOpened);
    const uint64_t* covered = wordsOf(k, k.opened);
    const uint64_t* coveredBelow = wordsOf(k, k.openedNext);
    uint64_t any = 0;
    // A pixel dropped is beside no uncovered one, so the words after it
    // see the same neighbours as before.
    for (uint32_t w = k.margin; w < k.margin + m.bitmapWords; ++w) {
        if (!b[w]) continue;
        const uint64_t lone = b[w] & ~(widened(above, w) | widened(below, w) | b[w] << 1 | b[w] >> 1 |
                                       b[w - 1] << 63 | b[w + 1] >> 63);
        if (lone) b[w] &= ~(lone & (widened(coveredAbove, w) | widened(covered, w) | widened(coveredBelow, w)));
        any |= b[w];
    }
    bare.fill = any ? MIXED : CLEAR;
}

// A buffer for row `j` of `rows` to be written: its own when no other row
// shares it, else one no row uses. Its version becomes a new one.
FabRowBits& writable(FabKindMeasure& k, FabSharedRows& rows, uint32_t j)
{
    uint32_t b = rows.at[j];
    if (rows.uses[b] > 1) {
        --rows.uses[b];
        b = rows.unused.back();
        rows.unused.pop_back();
        rows.uses[b] = 1;
        rows.at[j] = b;
    }
    rows.version[b] = ++k.versions;
    return rows.buffers[b];
}

// Row `to` of `rows` becomes row `from`, sharing its words.
void share(FabSharedRows& rows, uint32_t to, uint32_t from)
{
    if (rows.at[to] == rows.at[from]) return;
    if (--rows.uses[rows.at[to]] == 0) rows.unused.push_back(rows.at[to]);
    rows.at[to] = rows.at[from];
    ++rows.uses[rows.at[to]];
}

// How row `now` stands to row `before`: the same pixels, or only pixels
// `before` has too.
struct RowOrder {
    bool same = false;
    bool within = false;
};

RowOrder compareRows(const FabRowBits& now, const FabRowBits& before)
{
    if (now.fill != MIXED || before.fill != MIXED) {
        const bool same = now.fill == before.fill;
        return {same, same || now.fill == CLEAR || before.fill == SET};
    }
    const WordsCompared compared = compareWords(now.words.data(), before.words.data(),
                                                static_cast<uint32_t>(now.words.size()), wideWords());
    return {!compared.differ, !compared.beyond};
}

// Row `j` of `rows` shares buffer `held`, held once more by the caller, if
// it holds the same pixels (as rows of lettering do where a disc spans two
// rows that repeat); the caller's hold is let go. Returns how the row stands
// to the held one.
RowOrder keepIfSame(FabSharedRows& rows, uint32_t j, uint32_t held)
{
    RowOrder order{true, true};
    if (rows.at[j] != held) order = compareRows(rows.buffers[rows.at[j]], rows.buffers[held]);
    if (rows.at[j] != held && order.same) {
        if (--rows.uses[rows.at[j]] == 0) rows.unused.push_back(rows.at[j]);
        rows.at[j] = held;
        ++rows.uses[held];
    }
    if (--rows.uses[held] == 0) rows.unused.push_back(held);
    return order;
}

const FabRowBits& rowOf(const FabSharedRows& rows, uint32_t j) { return rows.buffers[rows.at[j]]; }
uint64_t versionOf(const FabSharedRows& rows, uint32_t j) { return rows.version[rows.at[j]]; }

// Row `to` of `rows` becomes row `with` (or paper, `with` past the last row)
// ANDed (erode) or ORed with `src` shifted by `shift`. Where that leaves row
// `with` as it was, `to` shares it.
void combineRows(FabKindMeasure& k, FabSharedRows& rows, uint32_t to, uint32_t with, const FabRowBits& src,
                 uint32_t shift, bool erode, uint64_t outside)
{
    const uint8_t neutral = erode ? SET : CLEAR, absorbing = erode ? CLEAR : SET;
    const bool hasWith = with < rows.at.size();
    const uint8_t withFill = hasWith ? rowOf(rows, with).fill : neutral;
    if (hasWith && (withFill == absorbing || src.fill == neutral)) return share(rows, to, with);
    FabRowBits& dst = writable(k, rows, to);
    // A row all clear or all set stays so however it is shifted: its
    // margins hold what lies beyond it.
    if (src.fill != MIXED) return markRow(dst, src.fill);
    const uint32_t words = static_cast<uint32_t>(src.words.size());
    if (withFill == neutral) {
        dst.fill = shiftInto<Combine::Assign>(dst.words.data(), src.words.data(), nullptr, words, shift, erode,
                                              outside);
        return;
    }
    const uint64_t* w = rowOf(rows, with).words.data();
    dst.fill = erode ? shiftInto<Combine::And>(dst.words.data(), src.words.data(), w, words, shift, true, outside)
                     : shiftInto<Combine::Or>(dst.words.data(), src.words.data(), w, words, shift, false, outside);
}

// Takes row `t` of the set (rows before 0 and from the bitmap's height on
// are the paper or the set around it, as `row`'s fill says). `sameRows` is
// how many rows up to t, t included, are known to be the same.
//
// The fits and the covers are kept by how far their disc's top row lies
// above row t, so that where the rows repeat they stay as they are: the fit
// j rows up, as far as rows t - j..t say, is the one the step before had j
// rows up whenever rows t - j - 1..t are the same. Of the rest, a row the
// same as the one before asks the disc for no more than disc row j - 1
// already did where span j lies within span j - 1 (the lower half of a
// disc): that fit is the one the step before had one row higher. Likewise
// the cover of the row j below a complete fit's top stays as it was while
// the last down - j + 1 complete fits are the same, and disc row j covers no
// more than disc row j + 1 of the fit one row higher did where span j lies
// within span j + 1 (the upper half) and the new fit lies within that one
// (as it does where art narrows downwards, or stays the same).
void takeRow(FabMeasure& m, FabKindMeasure& k, int64_t t, uint32_t sameRows = 1)
{
    const uint64_t outside = beyond(k);
    const uint32_t down = k.disc.down;
    const bool sameAsBefore = sameRows >= 2;
    const FabRowBits& row = k.rows[slot(k, t, k.rows.size())];
    // The row eroded by every length the disc's rows have, each grown from
    // the one before.
    for (size_t i = 0; i < k.lengths.size() && !sameAsBefore; ++i) {
        const FabRowBits& from = i == 0 ? row : k.eroded[i - 1];
        growInto(k.eroded[i], from, i == 0 ? 1 : k.lengths[i - 1], k.lengths[i], true, outside);
    }
    // Row t is disc row j of the fit j rows up; deepest first, so that each
    // reads the one above it as the step before left it. The complete fit
    // of the step before is held, to be compared with the new one.
    const uint32_t complete = down - 1;
    const uint32_t fitBefore = k.fits.at[complete];
    ++k.fits.uses[fitBefore];
    for (uint32_t j = down; j-- > 0;) {
        if (j + 2 <= sameRows) continue;
        if (sameAsBefore && j > 0 && within(k.spans[j], k.spans[j - 1])) {
            share(k.fits, j, j - 1);
            continue;
        }
        combineRows(k, k.fits, j, j == 0 ? down : j - 1, k.eroded[k.spanLength[j]], k.spans[j].offset, true,
                    outside);
    }
    // The disc with its top row at y = t - down + 1 is complete: it covers
    // rows y..t.
    const int64_t y = t - down + 1;
    const RowOrder fitOrder = keepIfSame(k.fits, complete, fitBefore);
    const bool fitAsBefore = versionOf(k.fits, complete) == k.fitVersion;
    k.fitSteps = fitAsBefore ? k.fitSteps + 1 : 1;
    k.fitVersion = versionOf(k.fits, complete);
    const FabRowBits& fit = rowOf(k.fits, complete);
    for (size_t i = 0; i < k.lengths.size() && !fitAsBefore; ++i) {
        const FabRowBits& from = i == 0 ? fit : k.dilated[i - 1];
        growInto(k.dilated[i], from, i == 0 ? 1 : k.lengths[i - 1], k.lengths[i], false, outside);
    }
    // Row y + j is disc row j of this fit; nearest first, so that each reads
    // the one below it as the step before left it.
    for (uint32_t j = 0; j < down; ++j) {
        if (j + k.fitSteps >= down + 1) continue;
        if (fitOrder.within && j + 1 < down && within(k.spans[j], k.spans[j + 1])) {
            share(k.covers, j, j + 1);
            continue;
        }
        combineRows(k, k.covers, j, j + 1, k.dilated[k.spanLength[j]], k.spans[j].offset, false, outside);
    }
    // Row y has had every disc that can cover it: its uncovered and covered
    // pixels, nothing beyond the bitmap.
    const size_t at = slot(k, y, k.rows.size());
    if (y < 0 || y >= static_cast<int64_t>(m.realRows)) {
        markRow(k.bareNext, CLEAR);
        markRow(k.openedNext, CLEAR);
    } else if (versionOf(k.covers, 0) == k.coverVersion && k.rowVersions[at] == k.coverRowVersion) {
        // The same pixels and the same cover as the row before.
        copyRow(k.bareNext, k.scratch);
        copyRow(k.openedNext, k.opened);
    } else {
        k.coverVersion = versionOf(k.covers, 0);
        k.coverRowVersion = k.rowVersions[at];
        splitByCover(m, k, k.rows[at], rowOf(k.covers, 0), k.bareNext, k.openedNext);
    }
    // Row y - 1, now that the rows around it are known.
    if (y >= 1 && y <= static_cast<int64_t>(m.realRows)) {
        dropLoneCorners(m, k);
        collectPatches(m, k, y - 1, k.scratch);
    }
    std::swap(k.lastBare, k.scratch);
    std::swap(k.scratch, k.bareNext);
    std::swap(k.lastOpened, k.opened);
    std::swap(k.opened, k.openedNext);
}

bool startKind(FabKindMeasure& k, PlaceKind kind, DiscPixels disc, uint32_t bitmapWords)
{
    k = FabKindMeasure{};
    k.kind = kind;
    k.outsideSet = kind == PlaceKind::Gap;
    k.disc = disc;
    k.spans = discSpans(disc);
    if (k.spans.empty()) return true;
    k.active = true;
    k.minimumPatch = minimumPatch(disc);
    k.margin = (disc.across + 63) / 64;
    k.words = bitmapWords + 2 * k.margin;
    for (const DiscSpan& s : k.spans) k.lengths.push_back(s.length);
    std::sort(k.lengths.begin(), k.lengths.end());
    k.lengths.erase(std::unique(k.lengths.begin(), k.lengths.end()), k.lengths.end());
    for (const DiscSpan& s : k.spans)
        k.spanLength.push_back(static_cast<uint32_t>(
            std::lower_bound(k.lengths.begin(), k.lengths.end(), s.length) - k.lengths.begin()));
    const FabRowBits blank{std::vector<uint64_t>(k.words, 0), CLEAR};
    k.rows.assign(2 * disc.down, blank);  // the rows the disc and the widths span, and one for the row collected late
    k.eroded.assign(k.lengths.size(), blank);
    k.dilated.assign(k.lengths.size(), blank);
    k.rowVersions.assign(k.rows.size(), 0);
    for (FabSharedRows* shared : {&k.fits, &k.covers}) {
        // Every row starts clear, in one buffer; a row of its own needs one
        // more than the rows, and one is held while a step compares.
        shared->buffers.assign(disc.down + 2, blank);
        shared->uses.assign(disc.down + 2, 0);
        shared->version.assign(disc.down + 2, 0);
        shared->at.assign(disc.down, 0);
        shared->uses[0] = disc.down;
        for (uint32_t b = disc.down + 2; b-- > 1;) shared->unused.push_back(b);
    }
    k.scratch = blank;
    k.above.assign(disc.down, 0);
    k.below.assign(disc.down, 0);
    k.runDown.assign(disc.down + 1, 0);
    k.runDownAt.assign(disc.down + 1, 0);
    k.clearWords.assign(k.words, 0);
    for (uint32_t across = 0; across <= disc.across; ++across)
        k.acrossFrom.push_back(static_cast<uint32_t>((uint64_t{across} * disc.down + disc.across - 1) / disc.across));
    k.lastBare = k.bareNext = blank;
    k.opened = k.lastOpened = k.openedNext = blank;
    return true;
}

// Word `w` of a bitmap row's bytes, most significant bit first; the last
// word reads no byte beyond the row, its missing bytes 0.
uint64_t rowWord(const FabMeasure& m, const uint8_t* bytes, uint32_t w)
{
    const uint32_t first = w * 8;
    if (first + 8 <= m.pixelBytes) return loadPixels(bytes + first);
    uint8_t chunk[8] = {};
    std::memcpy(chunk, bytes + first, m.pixelBytes - first);
    return loadPixels(chunk);
}

// The set's row for bitmap row `t`: the drawn pixels, or the undrawn ones
// with the paper around them; nullptr for the paper above or below.
// A row the same as the one before (`sameAsBefore`) is copied from its
// place in the ring.
void storeRow(FabMeasure& m, FabKindMeasure& k, int64_t t, const uint8_t* bytes, bool sameAsBefore = false)
{
    const size_t at = slot(k, t, k.rows.size());
    FabRowBits& row = k.rows[at];
    const uint64_t outside = beyond(k);
    if (sameAsBefore) {
        const size_t before = slot(k, t - 1, k.rows.size());
        if (before != at) {
            row.words = k.rows[before].words;
            row.fill = k.rows[before].fill;
            k.rowVersions[at] = k.rowVersions[before];
        }
        return;
    }
    k.rowVersions[at] = ++k.versions;
    if (!bytes) return fillRow(row, k.outsideSet ? SET : CLEAR);
    const uint64_t flip = k.kind == PlaceKind::Gap ? ALL : 0;
    for (uint32_t w = 0; w < k.margin; ++w) row.words[w] = row.words[k.words - 1 - w] = outside;
    // The words before the last are read whole; the last may hold bytes
    // beyond the row, and bits beyond the bitmap that are the outside.
    const uint32_t last = m.bitmapWords - 1;
    loadPixelWords(row.words.data() + k.margin, bytes, last, m.drawnFlip ^ flip, wideWords());
    uint64_t word = (rowWord(m, bytes, last) ^ m.drawnFlip) ^ flip;
    if (m.width % 64 != 0) {
        const uint64_t inRow = ALL << (64 - m.width % 64);
        word = (word & inRow) | (outside & ~inRow);
    }
    row.words[k.margin + last] = word;
    row.fill = fillOf(row);
}

// A step whose rows, as far as the disc and the widths reach, all repeat the
// row before: every ring turns by one, and the row's places are those of the
// row before, each a row longer.
void repeatStep(FabKindMeasure& k)
{
    --k.skew;
    for (const FabRun& run : k.lastRuns) addSums(k.patches[findRoot(k.patches.data(), run.patch)].widths, run.widths);
}

// Whether `bytes` holds the same pixels as the row before.
bool repeatsRow(const FabMeasure& m, const uint8_t* bytes)
{
    if (!bytes || m.lastBytes.empty()) return false;
    const uint32_t whole = m.width / 8;
    if (std::memcmp(bytes, m.lastBytes.data(), whole) != 0) return false;
    if (m.width % 8 == 0) return true;
    const uint8_t inRow = static_cast<uint8_t>(0xFF << (8 - m.width % 8));
    return ((bytes[whole] ^ m.lastBytes[whole]) & inRow) == 0;
}

void feed(FabMeasure& m, int64_t t, const uint8_t* bytes, bool repeats)
{
    m.sameRows = repeats ? m.sameRows + 1 : 1;
    for (FabKindMeasure* k : {&m.features, &m.gaps}) {
        if (!k->active) continue;
        if (m.sameRows >= 2 * k->disc.down + 2) {
            repeatStep(*k);
            continue;
        }
        storeRow(m, *k, t, bytes, m.sameRows >= 2);
        takeRow(m, *k, t, m.sameRows);
    }
    if (bytes && !repeats) m.lastBytes.assign(bytes, bytes + m.pixelBytes);
}

// The drawn pixels of a row, its first and its last, with the bits counted
// as this processor counts them. The count needs no pixel order, so the
// words before the last are counted as they lie in memory, and the undrawn
// 1 bits of a row whose 0 bits are drawn are taken from its width; only a
// row with drawn pixels is searched for its first and last, from either end.
template <bool ByInstruction>
void countDrawn(FabMeasure& m, const uint8_t* bytes)
{
    const uint32_t lastWord = m.bitmapWords - 1;
    const uint64_t inLast = m.width % 64 == 0 ? ALL : ALL << (64 - m.width % 64);
    // Four counts at a time, each into its own sum, so that the loop is
    // mostly the counting.
    uint64_t ones = 0, ones1 = 0, ones2 = 0, ones3 = 0;
    size_t w = 0;
    for (; w + 4 <= lastWord; w += 4) {
        uint64_t word[4];
        std::memcpy(word, bytes + w * 8, 32);
        ones += setBits<ByInstruction>(word[0]);
        ones1 += setBits<ByInstruction>(word[1]);
        ones2 += setBits<ByInstruction>(word[2]);
        ones3 += setBits<ByInstruction>(word[3]);
    }
    for (; w < lastWord; ++w) {
        uint64_t word;
        std::memcpy(&word, bytes + w * 8, 8);
        ones += setBits<ByInstruction>(word);
    }
    ones += ones1 + ones2 + ones3 + setBits<ByInstruction>(rowWord(m, bytes, lastWord) & inLast);
    m.lastRowDrawn = m.drawnFlip ? m.width - ones : ones;
    m.lastRowFirst = UINT32_MAX;
    m.lastRowLast = 0;
    if (m.lastRowDrawn == 0) return;
    auto drawn = [&](uint32_t w) {
        const uint64_t word = (w < lastWord ? loadPixels(bytes + w * 8) : rowWord(m, bytes, w)) ^ m.drawnFlip;
        return w < lastWord ? word : word & inLast;
    };
    uint32_t d = 0;
    while (!drawn(d)) ++d;
    m.lastRowFirst = d * 64 + static_cast<uint32_t>(std::countl_zero(drawn(d)));
    d = lastWord;
    while (!drawn(d)) --d;
    m.lastRowLast = d * 64 + 63 - static_cast<uint32_t>(std::countr_zero(drawn(d)));
}

void tallyDrawn(FabMeasure& m, const uint8_t* bytes, uint32_t row, bool sameAsBefore)
{
    uint64_t& count = m.lastRowDrawn;
    uint32_t& first = m.lastRowFirst;
    uint32_t& last = m.lastRowLast;
    if (!sameAsBefore) {
#ifdef QUILLET_CHOOSES_BIT_COUNT
        if (m.countsByInstruction) countDrawn<true>(m, bytes);
        else
#endif
            countDrawn<false>(m, bytes);
    }
    if (!count) return;
    FabTally& t = m.tally;
    if (t.drawnPixels == 0) {
        t.firstColumn = first, t.lastColumn = last, t.firstRow = t.lastRow = row;
    } else {
        t.firstColumn = std::min(t.firstColumn, first);
        t.lastColumn = std::max(t.lastColumn, last);
        t.lastRow = row;
    }
    t.drawnPixels += count;
}

}  // namespace

uint32_t discPixelsFor(double widthMils, double dotsPerInch)
{
    if (!(widthMils > 0) || !(dotsPerInch > 0)) return 0;
    const double pixels = widthMils * dotsPerInch / 1000.0;
    // A width that is a whole number of pixels but for rounding is that many.
    const double whole = std::ceil(pixels - 1e-9 * std::max(1.0, pixels));
    if (whole > FAB_DISC_CAP) return FAB_DISC_CAP + 1;
    return static_cast<uint32_t>(whole);
}

std::vector<DiscSpan> discSpans(DiscPixels disc)
{
    std::vector<DiscSpan> spans;
    if (disc.across < 1 || disc.down < 1 || (disc.across == 1 && disc.down == 1)) return spans;
    // Pixel (i, j) of the box is in when its centre lies in the ellipse that
    // fills the box.
    const double rx = disc.across / 2.0, ry = disc.down / 2.0;
    for (uint32_t j = 0; j < disc.down; ++j) {
        const double dy = (j + 0.5 - ry) / ry;
        uint32_t length = 0;
        for (uint32_t i = 0; i < disc.across; ++i) {
            const double dx = (i + 0.5 - rx) / rx;
            if (dx * dx + dy * dy <= 1.0 + 1e-12) ++length;
        }
        // The row is symmetric about the box's middle; every row has its
        // middle pixel or two.
        length = std::max(length, 2 - disc.across % 2);
        length = std::min(length, disc.across);
        spans.push_back({(disc.across - length) / 2, length});
    }
    return spans;
}

uint32_t minimumPatch(DiscPixels disc)
{
    // What the disc leaves in a square corner: the pixels of its box's
    // corner before its first pixel in every row above.
    const std::vector<DiscSpan> spans = discSpans(disc);
    uint64_t corner = 0;
    uint32_t reach = UINT32_MAX;
    for (const DiscSpan& s : spans) {
        reach = std::min(reach, s.offset);
        if (reach == 0) break;
        corner += reach;
    }
    return static_cast<uint32_t>(std::max<uint64_t>({disc.across, disc.down, corner + 1}));
}

bool startFabMeasure(FabMeasure& measure, uint32_t width, bool zeroBitsDrawn, DiscPixels feature,
                     DiscPixels gap, uint32_t placesWanted)
{
    measure = FabMeasure{};
    for (DiscPixels d : {feature, gap})
        if (d.across > FAB_DISC_CAP || d.down > FAB_DISC_CAP) return false;
    measure.width = width;
    measure.pixelBytes = (width + 7) / 8;
    measure.bitmapWords = (width + 63) / 64;
    measure.drawnFlip = zeroBitsDrawn ? ALL : 0;
    measure.countsByInstruction = processorCountsBits();
    measure.placesWanted = placesWanted;
    measure.tally.featureDisc = feature;
    measure.tally.gapDisc = gap;
    try {
        startKind(measure.features, PlaceKind::Feature, feature, measure.bitmapWords);
        startKind(measure.gaps, PlaceKind::Gap, gap, measure.bitmapWords);
        measure.places.reserve(std::min(placesWanted, 10000u));
        // The paper above the bitmap, as far as a disc reaches.
        for (FabKindMeasure* k : {&measure.features, &measure.gaps}) {
            if (!k->active) continue;
            for (int64_t t = -static_cast<int64_t>(k->disc.down) + 1; t < 0; ++t) {
                storeRow(measure, *k, t, nullptr);
                takeRow(measure, *k, t);
            }
        }
    } catch (const std::bad_alloc&) {
        measure = FabMeasure{};
        return false;
    }
    return true;
}

void measureFabRow(FabMeasure& measure, const uint8_t* row)
{
    const int64_t t = measure.realRows;
    const bool repeats = repeatsRow(measure, row);
    tallyDrawn(measure, row, measure.realRows, repeats);
    ++measure.realRows;
    feed(measure, t, row, repeats);
}

FabTally finishFabMeasure(FabMeasure& measure)
{
    const int64_t below = measure.realRows;
    // The first row of paper below is taken by both kinds in turn, as every
    // row of the bitmap was: a row is collected a step late, so this step
    // still collects a row of the bitmap, whose places are to complete in
    // the same order as the rows' before.
    for (FabKindMeasure* k : {&measure.features, &measure.gaps}) {
        if (!k->active) continue;
        storeRow(measure, *k, below, nullptr);
        takeRow(measure, *k, below);
    }
    for (FabKindMeasure* k : {&measure.features, &measure.gaps}) {
        if (!k->active) continue;
        // As far as the last row is collected: the paper below the rows
        // the disc spans, and below the row after it.
        const int64_t end = below + k->disc.down;
        for (int64_t t = below + 1; t < end; ++t) {
            storeRow(measure, *k, t, nullptr);
            takeRow(measure, *k, t);
        }
        // The patches of the last row end there; nothing is covered below it.
        const FabRowBits empty{std::vector<uint64_t>(k->words, 0), CLEAR};
        collectPatches(measure, *k, measure.realRows, empty);
    }
    return measure.tally;
}

FabPlace fabPlaceAsShown(FabPlace place, uint32_t rowCount, bool bottomFirst)
{
    if (!bottomFirst || place.lastRow >= rowCount) return place;
    const FabPlace measured = place;
    place.row = rowCount - 1 - measured.lastRow;
    place.column = measured.lastColumn;
    place.lastRow = rowCount - 1 - measured.row;
    place.lastColumn = measured.column;
    return place;
}
