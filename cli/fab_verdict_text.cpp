/*
 * Words the outcome of a judgement. fabVerdictText builds the whole report as one string from the
 * rules in the verdict, and printFabVerdict sends it to standard error; fabRefusal serves the
 * other case, where judging ended with an error code and there is no verdict to describe. The
 * small helpers fix how figures look, so that lengths and shares read alike throughout.
 */
#include "fab_verdict_text.h"

#include <cstdio>
#include <string>

namespace {

// How many places of a broken rule standard error lists.
constexpr size_t PLACES_LISTED = 5;

// A figure in millimetres with at most `decimals` decimals, trailing zeros
// dropped: 0.15, 0.127, 12.5.
std::string mm(double value, int decimals = 3)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    // Only digits after a point may go: "12.500" becomes "12.5" and "50.000" becomes "50", but a
    // "100" printed without decimals must keep its zeros.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// A position in millimetres, to a hundredth.
std::string fixed(double value)
{
    // Keeps its zeros, unlike mm(), so 3 is shown as 3.00.
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Takes a fraction, not a percentage: 0.125 gives "12.5 %".
std::string percent(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", share * 100);
    return text;
}

// Whatever is not a Line is called gaps, so a Coverage rule must be handled before this is asked.
std::string ruleName(const FabRuleVerdict& rule)
{
    return rule.kind == FabRuleKind::Line ? "lines" : "gaps";
}

// Gives one finished line for a broken rule. Coverage returns early because it has shares of a
// board side to report and no places.
std::string ruleText(const FabRuleVerdict& rule, const BoardMaker& maker, const FabJudging& judging)
{
    if (rule.kind == FabRuleKind::Coverage) {
        if (!rule.judged) return "";
        return "  silkscreen covering " + percent(rule.share) + " of the " + mm(judging.boardWidthMm, 2) + " x " +
               mm(judging.boardHeightMm, 2) + " mm board, above " + maker.name + "'s " + percent(rule.limit) +
               " of a side\n";
    }
    // When the counting stopped early, placeCount is only a lower bound, hence "at least".
    const std::string count = (rule.countStopped ? "at least " : "") + std::to_string(rule.placeCount) +
                              (rule.placeCount == 1 ? " place" : " places");
    std::string line = "  " + ruleName(rule) + " under " + mm(rule.minimumMm) + " mm in " + count +
                       ", the narrowest " + mm(rule.narrowestMm) + " mm; at";
    // Bounded by the places actually kept as well, which may be fewer than placeCount.
    for (size_t k = 0; k < rule.places.size() && k < PLACES_LISTED; ++k)
        line += (k ? "; " : " ") + fixed(rule.places[k].xMm) + ", " + fixed(rule.places[k].yMm) + " mm";
    // Goes by the full count: with 7 places, five positions are followed by the dots.
    if (rule.placeCount > PLACES_LISTED) line += " ...";
    return line + "\n";
}

}  // namespace

// boardAsked is the phrase telling the reader how to give the board's size, so each front end can
// name its own way. verdict.maker must not be null, as it is dereferenced at once.
std::string fabVerdictText(const FabVerdict& verdict, const FabJudging& judging, const char* bitmapName,
                           const char* boardAsked)
{
    const BoardMaker& maker = *verdict.maker;
    const std::string kind = layerKindName(verdict.layerKind);
    const std::string name = std::string("'") + bitmapName + "'";
    std::string text;
    if (verdict.passes) {
        // Joins the width rules into a list such as "no line under 0.15 mm, no gap under 0.15 mm";
        // it stays empty when the maker has none for this kind of layer.
        std::string figures;
        for (const FabRuleVerdict& rule : verdict.rules)
            if (rule.kind != FabRuleKind::Coverage)
                figures += std::string(figures.empty() ? "" : ", ") + "no " +
                           (rule.kind == FabRuleKind::Line ? "line" : "gap") + " under " + mm(rule.minimumMm) + " mm";
        if (figures.empty()) figures = std::string(maker.name) + " sets no width for " + kind;
        text += std::string(maker.name) + " makes " + name + " on " + kind + ": " + figures + ".\n";
    } else {
        text += std::string(maker.name) + " would not make " + name + " on " + kind + " as drawn:\n";
        // Set once a line or gap rule is listed, since the note on where positions are measured
        // from makes no sense after coverage alone.
        bool placed = false;
        for (const FabRuleVerdict& rule : verdict.rules) {
            if (!rule.broken) continue;
            text += ruleText(rule, maker, judging);
            placed = placed || rule.kind != FabRuleKind::Coverage;
        }
        if (placed) text += "  (places in mm from the picture's top left corner)\n";
    }
    if (verdict.layerKind != LayerKind::Silkscreen) return text;
    text += "The silkscreen covers " + percent(verdict.boxShare) + " of its box, " + mm(verdict.drawnMm2, 2) +
            " mm2.\n";
    // Without a board size the reader is asked for one, and a share within the limit is confirmed.
    // A broken coverage rule adds nothing here, having been listed above.
    for (const FabRuleVerdict& rule : verdict.rules) {
        if (rule.kind != FabRuleKind::Coverage) continue;
        if (!rule.judged)
            text += std::string(maker.name) + " takes silkscreen on at most " + percent(rule.limit) +
                    " of a side of the board: give its size " + boardAsked + " to judge that.\n";
        else if (!rule.broken)
            text += "That is " + percent(rule.share) + " of the board's side, within " + maker.name + "'s " +
                    percent(rule.limit) + ".\n";
    }
    return text;
}

void printFabVerdict(const FabVerdict& verdict, const FabJudging& judging, const char* bitmapName)
{
    // fputs, because the text holds percent signs that a printf format would interpret.
    std::fputs(fabVerdictText(verdict, judging, bitmapName, "with --board WxH").c_str(), stderr);
}

std::string fabRefusal(ConvertResult result, const char* bitmapName, const FabJudging& judging)
{
    const std::string name = std::string("'") + bitmapName + "'";
    switch (result) {
    case CONV_NOT_MONO: return name + " is not a 1-bit BMP (black and white).";
    case CONV_COMPRESSED: return name + " is a compressed BMP; only uncompressed ones are judged.";
    case CONV_TOO_WIDE: return name + " is wider than 65535 pixels.";
    case CONV_NO_MEMORY: return "not enough memory to judge " + name + ".";
    case CONV_DISC_TOO_WIDE:
        // A lower resolution helps because the same width spans fewer pixels: 0.127 mm is 10
        // pixels at 2000 dpi and 5 at 1000. mm() serves here only to trim the zeros of the dpi
        // figures.
        return "at " + mm(judging.xDpi) + " x " + mm(judging.yDpi) + " dpi the minimum is wider than " +
               std::to_string(FAB_DISC_CAP) + " pixels; judge the bitmap at a lower resolution.";
    // Every code without a case of its own ends up here, so a new one would be reported as a bad
    // file until it gets a line above.
    default: return name + " is not a BMP, or its pixels end early.";
    }
}

