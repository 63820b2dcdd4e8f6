// pcb-rnd, run headless, as the independent reader of our PCB files: its
// statistics export, a save as its own lihata format (to see every object it
// loaded, in its own coordinates), PNG and Gerber export, and its messages
// (standard output and error together, in `out`).
#pragma once

#include <string>
#include <vector>

#include "support/program_run.h"

// pcb-rnd coordinates: mils, origin at the board's top left, y down.
struct PcbLine {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double thickness = 0;
};

struct PcbLayer {
    std::string name;  // "top copper", "Mid1", "top silk", ...
    std::vector<PcbLine> lines;
    int otherObjects = 0;  // arcs, polygons, texts, ...
};

struct PcbBoard {
    double width = 0, height = 0;  // mils
    std::vector<PcbLayer> layers;
};

struct StatLayer {
    std::string name;
    bool empty = true;
    long lines = -1;  // -1: pcb-rnd counts lines on copper layers only
};

struct BoardStats {
    std::string format;  // the loader that read the file
    std::vector<StatLayer> layers;
};

// `pcb-rnd -x stat`: the file's format is detected by pcb-rnd itself.
ProgramRun pcbRndStat(const std::string& pcbPath, const std::string& statPath);
// Batch mode: loads with the Autotrax loader forced, saves as lihata.
// Paths may be relative to the current directory.
ProgramRun pcbRndSaveLihata(const std::string& pcbPath, const std::string& lhtPath);
// Renders the layers of one kind (`layerGroup`: "top-copper", "bottom-silk",
// "intern-copper", "boundary", ...) as seen from the top, without the margin
// that the plain export paints round the drawing.
ProgramRun pcbRndPng(const std::string& pcbPath, const std::string& pngPath,
                     const std::string& layerGroup, int dpi);
// The CAM job "gerber:fixed", files named <prefix>.<layer>.gbr.
ProgramRun pcbRndGerber(const std::string& pcbPath, const std::string& prefix);

BoardStats parseStats(const std::string& text);
PcbBoard parseLihata(const std::string& text);

const PcbLayer* findLayer(const PcbBoard& board, const std::string& name);
const StatLayer* findStatLayer(const BoardStats& stats, const std::string& name);

// Lines of pcb-rnd's output that are neither blank, nor its export banner,
// nor the note that Autotrax files carry no font (true of every such file),
// nor one of `alsoAllowed`. A "W: " prefix of batch mode is ignored.
std::vector<std::string> unexpectedMessages(const std::string& output,
                                            const std::vector<std::string>& alsoAllowed = {});
