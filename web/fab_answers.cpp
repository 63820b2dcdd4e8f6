/*
 * Turns the table of board makers, and the judgement of one bitmap against one of them, into JSON
 * text. The verdict path settles the maker and the typed arguments first, then opens the bitmap,
 * has judgeBitmap fill a FabVerdict, and writes its rules one by one. A step that fails ends the
 * call with the text "null", so the caller gets a complete answer or none. Nothing is kept between
 * calls.
 */
#include "fab_answers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "board_makers.h"
#include "convert_settings.h"
#include "fab_verdict.h"
#include "fab_verdict_text.h"
#include "number_text.h"
#include "resolution_scaling.h"

namespace {

// How many places of a rule the page is handed: the marks show the rest
// of them no better.
constexpr size_t PLACES_HANDED = 1000;

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // An escape is six characters, which with the closing null fits in the eight.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Six significant digits, with trailing zeros dropped: 0.150 gives 0.15 and 0.1234567 gives
// 0.123457.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Gives 0 for text that does not scale to a positive resolution, which the caller takes as a
// refusal. A scaled value of 2545 with a decimal scale of 10 gives 254.5.
double resolutionOf(const char* text)
{
    const ScaledResolution scaled = scaleResolution(text ? text : "");
    if (scaled.outcome != ScalingOutcome::Whole || scaled.dpiScaled <= 0) return 0;
    return static_cast<double>(scaled.dpiScaled) / scaled.decimalScale;
}

std::string ruleJson(const FabRuleVerdict& rule)
{
    // Coverage has a share instead of places, so it returns here with its own fields; below, a
    // rule that is not a line rule is therefore written as a gap.
    if (rule.kind == FabRuleKind::Coverage)
        return "{\"kind\":\"coverage\",\"limit\":" + number(rule.limit) + ",\"judged\":" +
               (rule.judged ? "true" : "false") + ",\"share\":" + number(rule.share) + ",\"broken\":" +
               (rule.broken ? "true" : "false") + "}";
    std::string places;
    // The cap shortens only this list. placeCount is written from the rule itself, so it can be
    // larger than the number of places in the JSON.
    for (size_t k = 0; k < rule.places.size() && k < PLACES_HANDED; ++k) {
        const FabPlaceMm& p = rule.places[k];
        if (k) places += ",";
        places += "{\"column\":";
        places += std::to_string(p.place.column);
        places += ",\"row\":";
        places += std::to_string(p.place.row);
        places += ",\"width\":";
        places += std::to_string(p.place.width);
        places += ",\"xMm\":";
        places += number(p.xMm);
        places += ",\"yMm\":";
        places += number(p.yMm);
        places += ",\"widthMm\":";
        places += number(p.widthMm);
        places += "}";
    }
    return std::string("{\"kind\":\"") + (rule.kind == FabRuleKind::Line ? "line" : "gap") +
           "\",\"minimumMm\":" + number(rule.minimumMm) +
           ",\"narrowestMm\":" + (rule.broken ? number(rule.narrowestMm) : "null") +
           ",\"placeCount\":" + std::to_string(rule.placeCount) +
           ",\"countStopped\":" + (rule.countStopped ? "true" : "false") + ",\"places\":[" + places + "]}";
}

}  // namespace

std::string fabsJson()
{
    std::string list;
    for (size_t k = 0; k < BOARD_MAKER_COUNT; ++k) {
        const BoardMaker& m = BOARD_MAKERS[k];
        if (k) list += ",";
        list += "{\"id\":";
        list += quoted(m.id);
        list += ",\"name\":";
        list += quoted(m.name);
        list += ",\"copper\":{\"line\":";
        list += number(m.copperWidthMm);
        list += ",\"gap\":";
        list += number(m.copperGapMm);
        list += "},\"silkscreen\":{\"line\":";
        list += number(m.silkscreenWidthMm);
        list += ",\"gap\":";
        list += number(m.silkscreenGapMm);
        list += ",\"coverage\":";
        list += number(m.silkscreenCoverage);
        list += "},\"also\":";
        list += quoted(m.also);
        list += "}";
    }
    return "[" + list + "]";
}

std::string fabVerdictJson(const char* bitmapName, const char* fab, const char* xResolution,
                           const char* yResolution, const char* attribute, const char* layer, const char* board,
                           std::vector<FabPlace>* places)
{
    // A null maker becomes an empty string here, so the lookup gets text in either case.
    const BoardMaker* maker = boardMakerById(fab ? fab : "");
    if (!maker || !bitmapName) return "null";
    FabJudging judging;
    judging.xDpi = resolutionOf(xResolution);
    judging.yDpi = resolutionOf(yResolution);
    if (judging.xDpi <= 0 || judging.yDpi <= 0) return "null";
    judging.style = styleFromAttribute(attribute && *attribute ? readInteger16(attribute) : 0);
    // quillet draws a layer it does not know on layer 1.
    const int16_t asked = layer && *layer ? readInteger16(layer) : 1;
    judging.layer = isAutotraxLayer(asked) ? asked : 1;
    // For "100x80" the first strtod stops at the x and the second reads on from the 8. Unless both
    // sides come out positive, both are set to 0, so half a size never reaches the judging.
    if (board && *board) {
        char* end = nullptr;
        judging.boardWidthMm = std::strtod(board, &end);
        if (end && (*end == 'x' || *end == 'X')) judging.boardHeightMm = std::strtod(end + 1, nullptr);
        if (!(judging.boardWidthMm > 0 && judging.boardHeightMm > 0)) judging.boardWidthMm = judging.boardHeightMm = 0;
    }
    FILE* file = std::fopen(bitmapName, "rb");
    if (!file) return "null";
    FabVerdict verdict;
    const ConvertResult judged = judgeBitmap(file, *maker, judging, verdict);
    // Closed before the result is looked at, so that a failed judging releases the file too.
    std::fclose(file);
    if (judged != CONV_OK) return "null";
    std::string rules;
    for (const FabRuleVerdict& rule : verdict.rules) {
        if (!rules.empty()) rules += ",";
        rules += ruleJson(rule);
    }
    // Reached only once the judging succeeded, so a "null" answer leaves the caller's vector as it
    // was. Places are appended rule by rule without the cap of the JSON, then the whole vector is
    // sorted by row and column; the stable sort keeps places at the same pixel in rule order.
    if (places) {
        for (const FabRuleVerdict& rule : verdict.rules)
            for (const FabPlaceMm& p : rule.places) places->push_back(p.place);
        std::stable_sort(places->begin(), places->end(), [](const FabPlace& a, const FabPlace& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
    }
    return "{\"fab\":" + quoted(maker->id) + ",\"name\":" + quoted(maker->name) + ",\"layerKind\":" +
           quoted(layerKindName(verdict.layerKind)) + ",\"passes\":" + (verdict.passes ? "true" : "false") +
           ",\"rules\":[" + rules + "],\"boxShare\":" + number(verdict.boxShare) + ",\"text\":" +
           quoted(fabVerdictText(verdict, judging, bitmapName, "in the board size field")) + "}";
}
