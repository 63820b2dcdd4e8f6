/*
 * Judges a one-bit BMP against a board maker's line, gap and coverage limits. Control runs through
 * judgeBitmap: headers are read and validated, the maker's millimetre limits become discs in
 * pixels, the rows are fed one by one to a FabMeasure, and its tally is turned back into
 * millimetres as one FabRuleVerdict per rule. The measure must be started before rows are fed and
 * finished before its tally is used. The header height's sign settles whether places are flipped
 * to match the picture.
 */
#include "fab_verdict.h"

#include <algorithm>
#include <memory>
#include <new>

#include "bmp_header.h"

namespace {

constexpr double MM_PER_MIL = 0.0254;

// Goes through mils, so 0.127 mm is passed on as 5. Each axis uses its own resolution, so the disc
// may differ across and down.
DiscPixels discFor(double mm, const FabJudging& j)
{
    return {discPixelsFor(mm / MM_PER_MIL, j.xDpi), discPixelsFor(mm / MM_PER_MIL, j.yDpi)};
}

double widthMm(const FabPlace& place, const FabJudging& j)
{
    // A width is counted in pixels along its own direction, so it needs that axis's resolution: 5
    // pixels at 1000 dots per inch are 0.127 mm.
    const double dpi = place.direction == PlaceDirection::Across ? j.xDpi : j.yDpi;
    return place.width * 25.4 / dpi;
}

FabPlaceMm placeMm(const FabPlace& shown, const FabJudging& j)
{
    FabPlaceMm p;
    p.place = shown;
    // The half moves from the pixel's edge to its middle: column 0 at 254 dots per inch lies at
    // 0.05 mm.
    p.xMm = (shown.column + 0.5) * 25.4 / j.xDpi;
    p.yMm = (shown.row + 0.5) * 25.4 / j.yDpi;
    p.widthMm = widthMm(shown, j);
    return p;
}

// Reads the stored rows in order into the measure; false when the file
// ends before the last row's pixels.
bool measureRows(FILE* file, const BmpHeaders& headers, FabMeasure& measure)
{
    const uint32_t width = static_cast<uint32_t>(headers.biWidth);
    // Widened before negating, since the lowest 32-bit height has no positive 32-bit counterpart.
    const uint64_t rows = headers.biHeight < 0 ? 0 - int64_t{headers.biHeight} : headers.biHeight;
    const size_t pixelBytes = (width + 7) / 8;
    // BMP rows are padded to four bytes: 33 pixels take 5 bytes, stored as 8.
    const size_t stride = ((pixelBytes + 3) / 4) * 4;
    if (std::fseek(file, static_cast<long>(headers.bfOffBits), SEEK_SET) != 0) return false;
    std::vector<uint8_t> row(stride);
    for (uint64_t r = 0; r < rows; ++r) {
        // The last row's padding may be missing.
        const size_t wanted = r + 1 == rows ? pixelBytes : stride;
        if (std::fread(row.data(), 1, wanted, file) != wanted) return false;
        measureFabRow(measure, row.data());
    }
    return true;
}

FabRuleVerdict ruleOf(FabRuleKind kind, double minimumMm, const FabKindTally& tally, PlaceKind placeKind,
                      const FabMeasure& m, uint32_t rowCount, bool bottomFirst, const FabJudging& j)
{
    FabRuleVerdict rule;
    rule.kind = kind;
    rule.minimumMm = minimumMm;
    rule.placeCount = tally.places;
    rule.countStopped = tally.stopped;
    rule.broken = tally.places > 0;
    if (rule.broken) rule.narrowestMm = widthMm(tally.narrowest, j);
    // The cap applies in the order of m.places, before the sort, so the sort orders only the
    // places already kept.
    for (const FabPlace& place : m.places)
        if (place.kind == placeKind && rule.places.size() < FAB_VERDICT_PLACES)
            rule.places.push_back(placeMm(fabPlaceAsShown(place, rowCount, bottomFirst), j));
    // From the top of the picture down, as a reader looks for them.
    std::stable_sort(rule.places.begin(), rule.places.end(), [](const FabPlaceMm& a, const FabPlaceMm& b) {
        return a.place.row != b.place.row ? a.place.row < b.place.row : a.place.column < b.place.column;
    });
    return rule;
}

}  // namespace

bool fabDiscsFit(const BoardMaker& maker, const FabJudging& judging)
{
    const LayerRules rules = rulesFor(maker, layerKindOf(judging.layer));
    for (double mm : {rules.featureMm, rules.gapMm}) {
        const DiscPixels d = discFor(mm, judging);
        if (d.across > FAB_DISC_CAP || d.down > FAB_DISC_CAP) return false;
    }
    return true;
}

ConvertResult judgeBitmap(FILE* bitmapFile, const BoardMaker& maker, const FabJudging& judging,
                          FabVerdict& verdict)
{
    verdict = FabVerdict{};
    // Only the address is kept, so the maker must outlive the verdict.
    verdict.maker = &maker;
    verdict.layerKind = layerKindOf(judging.layer);
    BmpHeaders headers;
    if (!readBmpHeaders(bitmapFile, headers)) return CONV_BAD_BMP;
    const ConvertResult valid = validateBmpHeaders(headers);
    if (valid != CONV_OK) return valid;
    if (headers.biWidth > 65535) return CONV_TOO_WIDE;

    const LayerRules rules = rulesFor(maker, verdict.layerKind);
    const DiscPixels line = discFor(rules.featureMm, judging);
    const DiscPixels gap = discFor(rules.gapMm, judging);
    auto measure = std::unique_ptr<FabMeasure>(new (std::nothrow) FabMeasure);
    if (!measure) return CONV_NO_MEMORY;
    if (!fabDiscsFit(maker, judging)) return CONV_DISC_TOO_WIDE;
    // Features and gaps share one list of places, hence room for twice what ruleOf keeps of one
    // kind.
    if (!startFabMeasure(*measure, static_cast<uint32_t>(headers.biWidth),
                         (judging.style & STYLE_TRACK_ZERO) != 0, line, gap, 2 * FAB_VERDICT_PLACES))
        return CONV_NO_MEMORY;
    if (!measureRows(bitmapFile, headers, *measure)) return CONV_BAD_BMP;
    const FabTally tally = finishFabMeasure(*measure);

    const uint32_t rowCount = static_cast<uint32_t>(headers.biHeight < 0 ? 0 - int64_t{headers.biHeight}
                                                                          : headers.biHeight);
    // A positive height means the file stores the bottom row first.
    const bool bottomFirst = headers.biHeight > 0;
    if (rules.featureMm > 0)
        verdict.rules.push_back(ruleOf(FabRuleKind::Line, rules.featureMm, tally.features, PlaceKind::Feature,
                                       *measure, rowCount, bottomFirst, judging));
    if (rules.gapMm > 0)
        verdict.rules.push_back(ruleOf(FabRuleKind::Gap, rules.gapMm, tally.gaps, PlaceKind::Gap, *measure,
                                       rowCount, bottomFirst, judging));

    const double pixelMm2 = (25.4 / judging.xDpi) * (25.4 / judging.yDpi);
    verdict.drawnPixels = tally.drawnPixels;
    verdict.drawnMm2 = static_cast<double>(tally.drawnPixels) * pixelMm2;
    // With nothing drawn there is no box, and boxShare stays 0. The bounds are inclusive: columns
    // 2 to 4 make 3.
    if (tally.drawnPixels > 0) {
        const double box = (static_cast<double>(tally.lastColumn) - tally.firstColumn + 1) *
                           (static_cast<double>(tally.lastRow) - tally.firstRow + 1);
        verdict.boxShare = static_cast<double>(tally.drawnPixels) / box;
    }
    if (rules.coverage > 0) {
        FabRuleVerdict rule;
        rule.kind = FabRuleKind::Coverage;
        rule.limit = rules.coverage;
        rule.judged = judging.boardWidthMm > 0 && judging.boardHeightMm > 0;
        if (rule.judged) {
            rule.share = verdict.drawnMm2 / (judging.boardWidthMm * judging.boardHeightMm);
            // A share exactly at the limit still passes.
            rule.broken = rule.share > rules.coverage;
        }
        verdict.rules.push_back(rule);
    }
    // Coverage that could not be judged has broken still false, so it doesn't fail the verdict;
    // neither does an empty list of rules.
    for (const FabRuleVerdict& rule : verdict.rules) verdict.passes = verdict.passes && !rule.broken;
    return CONV_OK;
}
