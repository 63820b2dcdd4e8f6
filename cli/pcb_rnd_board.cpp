/*
 * Judges a conversion from Autotrax to KiCad by text alone: the FT records of the source and the
 * items of the board are counted in separate passes, and the two counts are then compared. The
 * tool's log is read on its own for missing plugins, dropped keep-out tracks and unfamiliar
 * messages. A last step takes unused inner layers out of the board's layer list. No call depends
 * on an earlier one except through the counts the caller passes on.
 */
#include "pcb_rnd_board.h"

#include <cstdlib>
#include <regex>

namespace {

// Drops one carriage return before each newline, so files with either line ending give the same
// lines. A final newline adds no empty line: "a\n\nb\n" gives a, an empty line and b.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while ((at = line.find_first_not_of(" \t", at)) != std::string::npos) {
        size_t end = line.find_first_of(" \t", at);
        fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        // After the last field this is npos, from which the next search finds nothing, and the
        // loop ends.
        at = end;
    }
    return fields;
}

}  // namespace

AutotraxCounts countAutotraxTracks(const std::string& file)
{
    AutotraxCounts counts;
    std::vector<std::string> lines = linesOf(file);
    // A record's fields stand on the line after its FT, so an FT on the very last line is not
    // counted.
    for (size_t k = 0; k + 1 < lines.size(); ++k) {
        if (lines[k] != "FT") continue;
        ++counts.tracks;
        std::vector<std::string> fields = fieldsOf(lines[k + 1]);
        // A record with fewer than six fields still counts as a track, but its layer, the sixth
        // field, is unknown.
        if (fields.size() < 6) continue;
        if (fields[5] == "11") ++counts.outlineTracks;
        if (fields[5] == "13") ++counts.multilayerTracks;
    }
    return counts;
}

PcbRndLog readPcbRndLog(const std::string& log)
{
    // What pcb-rnd says of every such file: Autotrax has no font; the KiCad
    // writer merges no layer groups and leaves out pcb-rnd's own keep-out
    // layer, which the Autotrax loader never fills; an empty file has no
    // extents.
    static const std::regex EXPECTED(
        "|W: File 'in\\.pcb' has no font information, using default font"
        "|E: Can not determine board extents - empty board\\?"
        "|E: There were [0-9]+ save incompatibility errors\\."
        "|Data in memory is not affected, but the file created may be slightly broken\\."
        "|See the popup view listing for details\\."
        "|[0-9]+: group: Multiple layer groups of the same type - exporting only the first"
        "|Merge the groups"
        "|[0-9]+: layer: Failed to map layer for export - layer omitted"
        "|.*keepout.*");
    static const std::regex DROPPED("E: Ignored ([0-9]+) keepout track\\(s\\) on auto/easytrax layer 12");
    PcbRndLog read;
    for (const std::string& line : linesOf(log)) {
        std::smatch match;
        if (line.find("can't find a IO_ plugin to load a PCB using format Protel autotrax") != std::string::npos)
            read.lacksAutotraxLoader = true;
        if (line.find("plugins/io_kicad.so") != std::string::npos) read.lacksKicadWriter = true;
        // This message also matches the keepout alternative of EXPECTED, so it sets the count
        // without marking the log as unexpected.
        if (std::regex_match(line, match, DROPPED)) read.droppedKeepOut = std::strtoll(match[1].str().c_str(), nullptr, 10);
        if (!std::regex_match(line, EXPECTED)) read.unexpected = true;
    }
    return read;
}

// Follows the depth of the parentheses: items are forms at depth 2, and their layer is a form at
// depth 3. Each early return leaves `complete` false, and the counts then cover only the part read
// so far.
KicadBoardCounts countKicadBoard(const std::string& board)
{
    KicadBoardCounts counts;
    const std::string opening = "(kicad_pcb ";
    if (board.compare(0, opening.size(), opening) != 0) return counts;
    int depth = 0;
    bool closed = false;
    std::string itemName;  // of the form open directly in the board
    bool inItem = false;
    bool onOutline = false;
    for (size_t k = 0; k < board.size(); ++k) {
        char c = board[k];
        if (closed) {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return counts;
            continue;
        }
        if (c == '"') {
            // The scan jumps to the closing quote, so parentheses inside a string do not change
            // the depth. A backslash skips the character after it, which keeps an escaped quote
            // from ending the string.
            size_t end = k + 1;
            while (end < board.size() && board[end] != '"') end += board[end] == '\\' ? 2 : 1;
            if (end >= board.size()) return counts;  // a string cut short
            k = end;
        } else if (c == '(') {
            ++depth;
            if (depth == 2 || depth == 3) {
                size_t end = board.find_first_of(" \t\r\n()\"", k + 1);
                std::string name = board.substr(k + 1, end == std::string::npos ? std::string::npos : end - k - 1);
                if (depth == 2) {
                    itemName = name;
                    inItem = name == "segment" || name == "gr_line";
                    onOutline = false;
                } else if (inItem && name == "layer") {
                    onOutline = board.compare(end, 11, " Edge.Cuts)") == 0;
                }
            }
        } else if (c == ')') {
            // An item is counted when it closes, because its layer is known only after the forms
            // inside it have been read.
            if (depth == 2 && inItem) ++(onOutline ? counts.outlineLines : counts.drawnItems);
            if (depth == 2) inItem = false;
            if (--depth == 0) closed = true;
            if (depth < 0) return counts;
        }
    }
    counts.complete = closed;
    return counts;
}

// With 10 tracks of which 2 are outline, the board must hold 8 drawn items and 2 outline lines;
// with no outline among the 10, it must hold 10 and 4.
bool holdsEveryTrack(const KicadBoardCounts& board, const AutotraxCounts& file)
{
    if (!board.complete || board.drawnItems != file.tracks - file.outlineTracks) return false;
    return file.outlineTracks > 0 ? board.outlineLines == file.outlineTracks : board.outlineLines == 4;
}

std::string withUsedInnerLayers(const std::string& board)
{
    // Matches only a layer named by an item; the entries of the layer list have another form and
    // do not count as use.
    static const std::regex USED("\\(layer Inner([1-9])\\.Cu\\)");
    int highest = 0;
    for (std::sregex_iterator it(board.begin(), board.end(), USED), end; it != end; ++it)
        highest = std::max(highest, (*it)[1].str()[0] - '0');
    // Rounds up to an even number, which with the two outer layers keeps the total even: highest 3
    // gives 4, 2 stays 2, and 0 drops every inner layer.
    const int keep = (highest + 1) / 2 * 2;
    std::string trimmed;
    trimmed.reserve(board.size());
    bool inLayers = false;
    size_t start = 0;
    while (start < board.size()) {
        size_t end = board.find('\n', start);
        size_t next = end == std::string::npos ? board.size() : end + 1;
        std::string line = board.substr(start, (end == std::string::npos ? board.size() : end) - start);
        if (line == "  (layers") inLayers = true;
        else if (inLayers && line == "  )") inLayers = false;
        bool dropped = false;
        if (inLayers) {
            std::vector<std::string> fields = fieldsOf(line);
            static const std::regex INNER("Inner([0-9]+)\\.Cu");
            std::smatch match;
            if (fields.size() >= 2 && std::regex_match(fields[1], match, INNER) && std::stoi(match[1].str()) > keep)
                dropped = true;
        }
        // Kept lines are copied with their own newline, so the rest of the board stays byte for
        // byte the same.
        if (!dropped) trimmed.append(board, start, next - start);
        start = next;
    }
    return trimmed;
}
