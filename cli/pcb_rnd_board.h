// What pcb-rnd makes of an Autotrax file, read as text: what it said, the
// KiCad board it wrote (whether it is complete, and what it holds), and the
// inner copper layers a board keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The FT records of an Autotrax file: how many in all, on the board
// outline (layer 11) and on the multilayer (13).
struct AutotraxCounts {
    int64_t tracks = 0;
    int64_t outlineTracks = 0;
    int64_t multilayerTracks = 0;
};

AutotraxCounts countAutotraxTracks(const std::string& file);

// What pcb-rnd's log says, line by line.
struct PcbRndLog {
    bool lacksAutotraxLoader = false;
    bool lacksKicadWriter = false;
    int64_t droppedKeepOut = -1;  // keep-out tracks left out, -1 when it says none were
    bool unexpected = false;      // a line that is not one of the messages every such run gives
};

PcbRndLog readPcbRndLog(const std::string& log);

// The board as pcb-rnd wrote it: `complete` when it is one balanced
// (kicad_pcb ...) form, its strings closed, with nothing but white space
// after its closing parenthesis; then the tracks and graphic lines directly
// in it, on the outline (Edge.Cuts) and elsewhere.
struct KicadBoardCounts {
    bool complete = false;
    int64_t outlineLines = 0;
    int64_t drawnItems = 0;
};

KicadBoardCounts countKicadBoard(const std::string& board);

// Whether the board holds every track of the file: each FT record as one
// item, and on the outline either the file's own outline or the four lines
// pcb-rnd draws round a drawing that has none.
bool holdsEveryTrack(const KicadBoardCounts& board, const AutotraxCounts& file);

// pcb-rnd declares six inner copper layers on every board, and KiCad's
// Append Board gives a board as many copper layers as the board appended
// has: the board keeps the inner layers up to the highest one used, an
// even count of copper layers.
std::string withUsedInnerLayers(const std::string& board);
