/*
 * Drives pcb-rnd as a child process and turns its text exports into structs. The export functions
 * build a command line, or a script for standard input, and return the run without judging it; the
 * caller checks the status, reads the exported file and hands its text to parseStats or
 * parseLihata. Both parsers go line by line, remember which section they are in, and add what they
 * find to the layer opened last.
 */
#include "pcb_rnd.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace {

const char* const kProgram = "pcb-rnd";

std::string absolutePath(const std::string& path)
{
    // realpath needs an existing file, so a wrong path throws here, before pcb-rnd starts. It
    // allocates the result, which has to be freed after the copy.
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) throw std::runtime_error("no such file: " + path);
    std::string result = resolved;
    std::free(resolved);
    return result;
}

std::string trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

size_t indentOf(const std::string& line)
{
    size_t n = line.find_first_not_of(' ');
    return n == std::string::npos ? line.size() : n;
}

// A lihata length such as "0.254783mm", "1000.0mil", "1.1in" or "0.0", in mils.
double lengthInMils(const std::string& text)
{
    // stod stops at the unit and reports where: "0.254mm" leaves "mm" and gives 0.254 / 0.0254 =
    // 10 mils. Text that does not begin with a number makes stod throw, and a bare number passes
    // only when it is 0.
    size_t used = 0;
    double value = std::stod(text, &used);
    std::string unit = text.substr(used);
    if (unit == "mil") return value;
    if (unit == "mm") return value / 0.0254;
    if (unit == "in") return value * 1000.0;
    if (unit == "um") return value / 25.4;
    if (unit == "nm") return value / 25400.0;
    if (unit == "cm") return value / 0.00254;
    if (unit == "m") return value / 0.0000254;
    if (unit.empty() && value == 0.0) return 0.0;
    throw std::runtime_error("unknown length in lihata: " + text);
}

// The value of `key=` in a line of "k=v; k=v;" pairs.
std::string field(const std::string& line, const std::string& key)
{
    const std::string start = key + "=";
    size_t at = 0;
    while ((at = line.find(start, at)) != std::string::npos) {
        // A match inside a longer key does not count: looking for x1 in "ax1=5; x1=7" passes over
        // the first and finds 7.
        if (at == 0 || line[at - 1] == ' ' || line[at - 1] == ';') break;
        at += start.size();
    }
    if (at == std::string::npos) throw std::runtime_error("no " + key + " in: " + line);
    at += start.size();
    // When no ';' follows, find gives npos and substr simply cuts at the end of the line.
    return line.substr(at, line.find(';', at) - at);
}

std::string layerNameOf(const std::string& header)
{
    // "{ha:top copper} {" or "ha:Mid1 {"
    std::string name = trim(header);
    name = name.substr(0, name.size() - 1);  // the opening brace
    name = trim(name);
    // The name is not empty here, because parseLihata passes trimmed headers longer than the brace
    // alone. "{ha:top copper}" loses its braces, then the text up to the colon; with no colon,
    // npos + 1 is 0 and the whole name stays.
    if (name.front() == '{') name = name.substr(1, name.size() - 2);
    return name.substr(name.find(':') + 1);
}

// Takes the text between the outermost braces, so "name={top copper}" gives "top copper". Without
// both braces the whole line comes back, key included.
std::string braced(const std::string& line)
{
    size_t open = line.find('{');
    size_t close = line.rfind('}');
    if (open == std::string::npos || close == std::string::npos) return trim(line);
    return line.substr(open + 1, close - open - 1);
}

// pcb-rnd as it is found on PATH; its messages go to both outputs.
ProgramRun runPcbRnd(const std::vector<std::string>& arguments, const std::string& input = "")
{
    std::vector<std::string> command = {kProgram};
    command.insert(command.end(), arguments.begin(), arguments.end());
    RunOptions options = runIn(".", input);
    options.errorsIntoOutput = true;
    return runPiped(command, options);
}

}  // namespace

ProgramRun pcbRndStat(const std::string& pcbPath, const std::string& statPath)
{
    return runPcbRnd({"-x", "stat", "--outfile", statPath, pcbPath});
}

ProgramRun pcbRndSaveLihata(const std::string& pcbPath, const std::string& lhtPath)
{
    // The actions run from standard input, and the load must come before the save. The source has
    // to exist for absolutePath; the target need not, so it is merely made absolute.
    std::string actions = "LoadFrom(Layout, " + absolutePath(pcbPath) + ", \"Protel autotrax\")\n" +
                          "SaveTo(LayoutAs, " + std::filesystem::absolute(lhtPath).string() +
                          ", lihata)\n";
    return runPcbRnd({"--gui", "batch"}, actions);
}

ProgramRun pcbRndPng(const std::string& pcbPath, const std::string& pngPath,
                     const std::string& layerGroup, int dpi)
{
    return runPcbRnd(
        {"-x", "png", "--dpi", std::to_string(dpi), "--cam", pngPath + "=" + layerGroup, pcbPath});
}

ProgramRun pcbRndGerber(const std::string& pcbPath, const std::string& prefix)
{
    return runPcbRnd({"-x", "cam", "gerber:fixed", "--outfile", prefix, pcbPath});
}

BoardStats parseStats(const std::string& text)
{
    BoardStats stats;
    std::istringstream lines(text);
    std::string line;
    // Layer entries count from the logical header to the physical one. A layer header appends a
    // StatLayer and the following lines fill it; without a "lines=" entry its count stays -1.
    bool inLogical = false;
    while (std::getline(lines, line)) {
        std::string t = trim(line);
        if (t.rfind("li:logical_layers", 0) == 0) inLogical = true;
        else if (t.rfind("li:physical_layers", 0) == 0) inLogical = false;
        else if (t.rfind("format=", 0) == 0) stats.format = braced(t);
        else if (inLogical && t.rfind("ha:layer_", 0) == 0) stats.layers.emplace_back();
        else if (inLogical && !stats.layers.empty()) {
            if (t.rfind("name=", 0) == 0) stats.layers.back().name = braced(t);
            else if (t == "empty=no") stats.layers.back().empty = false;
            else if (t.rfind("lines=", 0) == 0) stats.layers.back().lines = std::stol(t.substr(6));
        }
    }
    return stats;
}

// The layers block of the board, "li:layers {" to its closing brace at the
// same indentation; each layer header one level deeper, its objects below.
PcbBoard parseLihata(const std::string& text)
{
    static const std::regex lineStart("ha:line\\.[0-9]+ \\{");
    static const std::regex otherStart("ha:(arc|polygon|text|padstack_ref|gfx)\\.[0-9]+ \\{");
    PcbBoard board;
    std::istringstream lines(text);
    std::string line;
    bool inSize = false;
    // npos means the layers block has not begun. With "li:layers {" indented by 2, lines at 3 that
    // end in '{' open layers, and the "}" at 2 ends the parse; closing braces further in are
    // passed over.
    size_t layersIndent = std::string::npos;
    while (std::getline(lines, line)) {
        std::string t = trim(line);
        size_t indent = indentOf(line);
        if (t == "ha:size {") inSize = true;
        else if (inSize && t == "}") inSize = false;
        else if (inSize && t.rfind("x =", 0) == 0) board.width = lengthInMils(trim(t.substr(3)));
        else if (inSize && t.rfind("y =", 0) == 0) board.height = lengthInMils(trim(t.substr(3)));
        else if (layersIndent == std::string::npos && t == "li:layers {") layersIndent = indent;
        else if (layersIndent != std::string::npos && indent == layersIndent && t == "}")
            break;
        else if (layersIndent != std::string::npos && indent == layersIndent + 1 &&
                 t.size() > 1 && t.back() == '{')
            board.layers.push_back({layerNameOf(t), {}, 0});
        else if (!board.layers.empty() && std::regex_match(t, lineStart)) {
            // The coordinates stand on the line after the header, so that line is taken from the
            // stream here. A missing key or an unknown unit throws and ends the parse.
            std::string coords;
            std::getline(lines, coords);
            PcbLine l;
            l.x1 = lengthInMils(field(coords, "x1"));
            l.y1 = lengthInMils(field(coords, "y1"));
            l.x2 = lengthInMils(field(coords, "x2"));
            l.y2 = lengthInMils(field(coords, "y2"));
            l.thickness = lengthInMils(field(coords, "thickness"));
            board.layers.back().lines.push_back(l);
        } else if (!board.layers.empty() &&
                   std::regex_match(t, otherStart))
            ++board.layers.back().otherObjects;
    }
    return board;
}

// The pointer refers into board.layers, so it is valid only while the board lives and its layers
// are unchanged. Among equal names the first wins; no match gives null.
const PcbLayer* findLayer(const PcbBoard& board, const std::string& name)
{
    for (const PcbLayer& layer : board.layers)
        if (layer.name == name) return &layer;
    return nullptr;
}

const StatLayer* findStatLayer(const BoardStats& stats, const std::string& name)
{
    for (const StatLayer& layer : stats.layers)
        if (layer.name == name) return &layer;
    return nullptr;
}

std::vector<std::string> unexpectedMessages(const std::string& output,
                                            const std::vector<std::string>& alsoAllowed)
{
    static const std::regex noFont("File '.*' has no font information, using default font");
    std::vector<std::string> unexpected;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::string t = trim(line);
        // The prefix goes first, so the comparisons below and the returned text are without it.
        if (t.rfind("W: ", 0) == 0) t = t.substr(3);
        if (t.empty() || t == "*** Exporting:" || std::regex_match(t, noFont)) continue;
        bool allowed = false;
        // Whole lines must be equal; a longer line that contains an allowed one is still reported.
        for (const std::string& a : alsoAllowed) allowed = allowed || t == a;
        if (!allowed) unexpected.push_back(t);
    }
    return unexpected;
}
