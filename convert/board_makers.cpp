/*
 * Keeps the makers' figures in one table and answers from it. An id leads to a table row and a
 * layer number to a layer kind; rulesFor combines the two into the figures from which
 * halftoneMinimumMm takes the larger. The lookup and the id list both follow the table's own
 * length and order.
 */
#include "board_makers.h"

#include <algorithm>

// The sources of each figure are listed with the table in the README.
const BoardMaker BOARD_MAKERS[] = {
    {"generic", "Generic", 0.127, 0.127, 0.15, 0.15, 0, ""},
    {"jlcpcb", "JLCPCB", 0.127, 0.127, 0.15, 0.15, 0,
     "text at least 1 mm high; silkscreen clipped 0.15 mm from pads"},
    {"pcbway", "PCBWay", 0.15, 0.15, 0.15, 0, 0, ""},
    {"oshpark", "OSH Park", 0.152, 0.152, 0, 0, 0, "copper at least 0.38 mm from the board's edge"},
    {"aisler", "Aisler", 0.125, 0.125, 0.15, 0, 0.25, "copper figures for ENIG; silkscreen 0.127 mm from pads"},
    {"eurocircuits", "Eurocircuits", 0.150, 0.150, 0.10, 0, 0, "legend pieces under 0.10 mm removed"},
};

const size_t BOARD_MAKER_COUNT = sizeof BOARD_MAKERS / sizeof BOARD_MAKERS[0];

LayerKind layerKindOf(int16_t layer)
{
    if (layer == 7 || layer == 8) return LayerKind::Silkscreen;
    if (layer == 11 || layer == 12) return LayerKind::Outline;
    return LayerKind::Copper;
}

const char* layerKindName(LayerKind kind)
{
    switch (kind) {
    case LayerKind::Copper: return "copper";
    case LayerKind::Silkscreen: return "silkscreen";
    case LayerKind::Outline: return "outline";
    }
    return "copper";
}

const BoardMaker* boardMakerById(std::string_view id)
{
    for (size_t k = 0; k < BOARD_MAKER_COUNT; ++k)
        if (id == BOARD_MAKERS[k].id) return &BOARD_MAKERS[k];
    // A match must be exact, including case. The pointer leads into the static table, so the
    // caller never frees it.
    return nullptr;
}

std::string boardMakerIds()
{
    std::string ids;
    for (size_t k = 0; k < BOARD_MAKER_COUNT; ++k) {
        // The last id is joined by "and", the earlier ones by commas: three ids read "a, b and c".
        if (k > 0) ids += k + 1 == BOARD_MAKER_COUNT ? " and " : ", ";
        ids += BOARD_MAKERS[k].id;
    }
    return ids;
}

LayerRules rulesFor(const BoardMaker& maker, LayerKind kind)
{
    // Outline layers keep the zeros set here, and copper keeps a coverage of 0.
    LayerRules rules;
    if (kind == LayerKind::Copper) {
        rules.featureMm = maker.copperWidthMm;
        rules.gapMm = maker.copperGapMm;
    } else if (kind == LayerKind::Silkscreen) {
        rules.featureMm = maker.silkscreenWidthMm;
        rules.gapMm = maker.silkscreenGapMm;
        rules.coverage = maker.silkscreenCoverage;
    }
    return rules;
}

double halftoneMinimumMm(const BoardMaker& maker, LayerKind kind)
{
    const LayerRules rules = rulesFor(maker, kind);
    // A missing figure is 0 and so yields to a given one: 0.15 and 0 give 0.15.
    return std::max(rules.featureMm, rules.gapMm);
}
