// What each board maker will make: its published minimums, as data in one
// place, and the kinds of layer they apply to. `generic` holds the figures
// the program's notes have always used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What a layer is made of at the board maker.
enum class LayerKind : uint8_t { Copper, Silkscreen, Outline };

// The kind of an Autotrax layer: 7 and 8 are the overlays, 11 the board
// outline and 12 the keep-out; the rest are copper (the planes and the
// multilayer included).
LayerKind layerKindOf(int16_t layer);

// "copper", "silkscreen" or "outline".
const char* layerKindName(LayerKind kind);

struct BoardMaker {
    const char* id;    // the name to give on a command line: "jlcpcb"
    const char* name;  // as the maker writes it: "JLCPCB"
    // Millimetres; 0 where the maker gives no figure.
    double copperWidthMm;
    double copperGapMm;
    double silkscreenWidthMm;
    double silkscreenGapMm;
    // The most of a side of the board that silkscreen may cover, as a
    // share (0.25); 0 where the maker sets no limit.
    double silkscreenCoverage;
    // What else the maker asks that the art alone cannot show, for people.
    const char* also;
};

extern const BoardMaker BOARD_MAKERS[];
extern const size_t BOARD_MAKER_COUNT;

// The maker with `id`; nullptr when no maker has it.
const BoardMaker* boardMakerById(std::string_view id);

// Every maker's id, for people: "generic, jlcpcb, ... and eurocircuits".
std::string boardMakerIds();

// The figures that apply on a kind of layer: 0 where none does.
struct LayerRules {
    double featureMm = 0;
    double gapMm = 0;
    double coverage = 0;
};

LayerRules rulesFor(const BoardMaker& maker, LayerKind kind);

// The least dot and gap a halftone keeps for the maker's rules on a kind
// of layer: the larger of its line and gap figures there, in mm; 0 where
// the maker gives neither.
double halftoneMinimumMm(const BoardMaker& maker, LayerKind kind);
