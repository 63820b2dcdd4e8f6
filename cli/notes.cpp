#include "notes.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "file_kind.h"
#include "file_stream.h"
#include "number_text.h"
#include "row_coverage.h"
#include "row_plan.h"

namespace {

constexpr double MM_PER_MIL = 0.0254;

std::string milsText(double mils)
{
    std::string number = numberText(mils, 2);
    return number + (number == "1" ? " mil" : " mils");
}

std::string mmText(double mils) { return numberText(mils * MM_PER_MIL, 3) + " mm"; }

// A row's height that is not a whole number of mils, with as many decimals
// (two at least, nine at most) as it takes not to read as one.
std::string rowHeightText(double mils)
{
    std::string number = numberText(mils, 2);
    for (int decimals = 3; decimals <= 9 && number.find('.') == std::string::npos; ++decimals)
        number = numberText(mils, decimals);
    return number + (number == "1" ? " mil" : " mils");
}

// A resolution that travels as scaled / decimalScale, written as typed.
std::string dpiText(int32_t scaled, int32_t decimalScale)
{
    int decimals = 0;
    for (int32_t scale = decimalScale; scale >= 10; scale /= 10) ++decimals;
    return numberText(static_cast<double>(scaled) / decimalScale, decimals);
}

// A resolution value rounded down (or up) to two decimals.
std::string dpiBound(double dpi, bool up)
{
    double hundredths = dpi * 100.0;
    hundredths = up ? std::ceil(hundredths - 1e-9) : std::floor(hundredths + 1e-9);
    return numberText(hundredths / 100.0, 2);
}

std::string quotedName(const char* name)
{
    std::string shown = name;
    return shown.find_first_of(" \t") == std::string::npos ? shown : "\"" + shown + "\"";
}

// A record of `kind` about `control`; its text is still to be written.
Note noteOf(NoteKind kind, NoteControl control)
{
    Note note;
    note.kind = kind;
    note.control = control;
    return note;
}

struct BoardMakerMinimum {
    int32_t mils;
    const char* mm;
    const char* where;
};

BoardMakerMinimum minimumFor(int16_t layer)
{
    if (layer == 7 || layer == 8) return {6, "0.15 mm", "on a silkscreen overlay"};
    if (layer == 11 || layer == 12) return {0, "", ""};
    return {5, "0.127 mm", "on copper"};
}

// "up to 1 mil", "one of 70 mils": a figure in mils after its words.
std::string milsAfter(const std::string& words, double mils) { return words + " " + milsText(mils); }

// A resolution of 1000 / n dots per inch, with at most six decimals.
std::string wholeMilDpi(int64_t n) { return numberText(1000.0 / static_cast<double>(n), 6); }

// "a", "a and b", "a, b and c", with `last` ("and", "or") before the last.
std::string joined(const std::vector<std::string>& parts, const char* last)
{
    std::string text;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) text += k + 1 == parts.size() ? std::string(" ") + last + " " : ", ";
        text += parts[k];
    }
    return text;
}

std::string listed(const std::vector<std::string>& parts) { return joined(parts, "and"); }

std::string alternatives(const std::vector<std::string>& parts) { return joined(parts, "or"); }

const char* reasonFix(int error, bool creating)
{
    switch (error) {
    case ENOENT: return creating ? "create its folder first, or check the name" : "check the name and the folder";
    case EACCES:
    case EPERM: return creating ? "choose a folder you may write to" : "make the file readable for you";
    case EISDIR: return "name a file, not a folder";
    case EROFS: return "write it to another disk";
    case ENOSPC: return "make room on the disk, or write it to another one";
#ifdef EDQUOT
    case EDQUOT: return "make room within your quota, or write it to another disk";
#endif
    case ENAMETOOLONG: return "use a shorter name";
    default: return "check the name and the folder";
    }
}

}  // namespace

int32_t boardMakerMinimumMils(int16_t layer) { return minimumFor(layer).mils; }


const char* noteKindName(NoteKind kind)
{
    switch (kind) {
    case NoteKind::LayerOutOfRange: return "layer-out-of-range";
    case NoteKind::LayerAsAttribute: return "layer-as-attribute";
    case NoteKind::BottomLayer: return "bottom-layer";
    case NoteKind::NotOpened: return "not-opened";
    case NoteKind::NotCreated: return "not-created";
    case NoteKind::TemporaryFolder: return "temporary-folder";
    case NoteKind::NotWritten: return "not-written";
    case NoteKind::PictureKind: return "picture-kind";
    case NoteKind::Palette: return "palette";
    case NoteKind::BoardArea: return "board-area";
    case NoteKind::RowHeight: return "row-height";
    case NoteKind::Skew: return "skew";
    case NoteKind::ThinFeature: return "thin-feature";
    case NoteKind::NarrowGap: return "narrow-gap";
    }
    return "";
}

const char* noteControlName(NoteControl control)
{
    switch (control) {
    case NoteControl::BitmapFile: return "bitmap-file";
    case NoteControl::PcbFile: return "pcb-file";
    case NoteControl::Picture: return "picture";
    case NoteControl::Size: return "size";
    case NoteControl::Resolution: return "resolution";
    case NoteControl::XResolution: return "x-resolution";
    case NoteControl::YResolution: return "y-resolution";
    case NoteControl::Attribute: return "attribute";
    case NoteControl::Layer: return "layer";
    case NoteControl::SkewRatio: return "skew-ratio";
    }
    return "";
}

Note layerOutOfRangeNote(const char* layerArgument, int16_t layer)
{
    Note note = noteOf(NoteKind::LayerOutOfRange, NoteControl::Layer);
    if (layerArgument == nullptr || isAutotraxLayer(layer)) return note;
    note.text = std::string("Note: layer '") + layerArgument +
                "' is not one of the Autotrax layers 1 to 13, so the tracks go on layer 1, top"
                " copper; give a layer from 1 to 13, such as 7 for the top overlay.";
    return note;
}

namespace {

Note openFailureNote(const char* name, int error, bool creating)
{
    Note note = creating ? noteOf(NoteKind::NotCreated, NoteControl::PcbFile)
                         : noteOf(NoteKind::NotOpened, NoteControl::BitmapFile);
    std::string reason = std::strerror(error);
    std::string fix = reasonFix(error, creating);
    std::error_code failed;
    std::filesystem::file_status status = std::filesystem::status(name, failed);
    // Systems disagree on the error for a folder (Windows says access is
    // denied), so a folder is named as such.
    if (std::filesystem::is_directory(status)) {
        reason = "it is a folder";
        fix = creating ? "name a file, not a folder" : "name the bitmap file itself";
    } else if (creating && (error == EACCES || error == EPERM) && std::filesystem::is_regular_file(status)) {
        // The file itself refuses, not its folder.
        reason = "the file is read-only for you";
        fix = "make it writable, or choose another name";
    } else if (!creating && std::filesystem::exists(status) &&
               !std::filesystem::is_regular_file(status)) {
        reason = "it is not a regular file";
        fix = "name a bitmap file";
    }
    note.text = "Note: '" + std::string(name) + "' could not be " + (creating ? "created" : "opened") +
                ": " + reason + "; " + fix + ".";
    return note;
}

}  // namespace

Note notOpenedNote(const char* bitmapName, int error) { return openFailureNote(bitmapName, error, false); }

namespace {

// What the temporary folder's failure says of it.
std::string folderFailure(int error)
{
    switch (error) {
    case ENOENT: return "does not exist";
    case ENOTDIR: return "is not a folder";
    case EACCES:
    case EPERM: return "is not writable for you";
    case EROFS: return "is on a read-only disk";
    case ENOSPC: return "is full";
    default: return std::string("cannot take the file: ") + std::strerror(error);
    }
}

}  // namespace

std::string temporaryFolderFailure(const char* temporaryFolder, int error)
{
#ifdef _WIN32
    // Windows takes TMP, then TEMP; TMP set wins.
    const char* variable = "TMP";
    const char* from = "TMP or TEMP";
#else
    const char* variable = "TMPDIR";
    const char* from = "TMPDIR";
#endif
    return "('" + std::string(temporaryFolder) + "', from " + from + ") " + folderFailure(error) + "; set " +
           variable + " to a folder you may write to";
}

Note notCreatedNote(const char* pcbName, int error, const char* temporaryFolder)
{
    if (temporaryFolder == nullptr || *temporaryFolder == '\0') return openFailureNote(pcbName, error, true);
    Note note = noteOf(NoteKind::TemporaryFolder, NoteControl::PcbFile);
    note.text = "Note: '" + std::string(pcbName) +
                "' could not be created: its folder takes no new files, so it is written first in the"
                " temporary folder, and that folder " + temporaryFolderFailure(temporaryFolder, error) +
                ", or write the PCB file to such a folder.";
    return note;
}

Note notWrittenNote(const char* pcbName, ConvertResult result, const PcbFinish& finish)
{
    Note note = noteOf(NoteKind::NotWritten, NoteControl::PcbFile);
    if (result != CONV_WRITE_ERROR || finish.written || finish.keptAt.empty()) return note;
    const std::string name = pcbName;
    note.text = "Note: ";
    if (finish.changed) {
        note.text.append("'").append(name).append(
            "' was removed or given another file while the bitmap was converted, so it was left as it is now");
    } else {
        note.text.append("the new file could not take the place of '").append(name).append("'");
        if (finish.error != 0) note.text.append(" (").append(std::strerror(finish.error)).append(")");
        if (finish.oldKeptAt.empty()) note.text.append(", which holds what it held before");
        else note.text.append(", which is now empty; its old content is kept as '").append(finish.oldKeptAt).append("'");
    }
    note.text.append("; the complete new file is kept as '").append(finish.keptAt).append("'.");
    return note;
}

namespace {

constexpr int16_t ATTRIBUTE_BITS = ATTR_XMIRROR | ATTR_YMIRROR | ATTR_NEGATIVE;

// Bottom copper and the bottom overlay: the file shows them from the top,
// through the board.
bool isBottomLayer(int16_t layer) { return layer == 6 || layer == 8; }

// "layer 7, the top overlay".
std::string layerNamed(int16_t layer)
{
    static const char* const NAMES[] = {"top copper",      "mid layer 1",     "mid layer 2",
                                        "mid layer 3",     "mid layer 4",     "bottom copper",
                                        "the top overlay", "the bottom overlay", "the ground plane",
                                        "the power plane", "the board outline", "the keep-out layer",
                                        "the multilayer"};
    if (!isAutotraxLayer(layer)) return "layer " + std::to_string(layer);
    return "layer " + std::to_string(layer) + ", " + NAMES[layer - LAYER_FIRST];
}

bool copperIsLighter(const BmpHeaders& headers, int16_t attribute)
{
    return paletteEntryIsLighter(headers, (styleFromAttribute(attribute) & STYLE_TRACK_ZERO) ? 0 : 1);
}

// The attribute the notes advise, from `attribute`'s bits: the darker pixels
// as copper and, on a bottom layer, the drawing mirrored left to right, so
// that following one note never leads into the other.
int16_t advisedAttribute(const BmpHeaders& headers, int16_t attribute, int16_t layer)
{
    int16_t advised = static_cast<int16_t>(attribute & ATTRIBUTE_BITS);
    if (copperIsLighter(headers, advised)) advised ^= ATTR_NEGATIVE;
    if (isBottomLayer(layer)) advised |= ATTR_YMIRROR;
    return advised;
}

// Five arguments, the fifth a number from 6 to 13: a layer given where the
// attribute goes (the attributes that matter end at 7, and 1 to 5 are the
// common ones).
bool layerTypedAsAttribute(const NoteArguments& arguments)
{
    if (arguments.given != 5 || arguments.attribute == nullptr) return false;
    const int16_t value = readInteger16(arguments.attribute);
    return value >= 6 && value <= LAYER_LAST;
}

Note layerAsAttributeNote(const NoteArguments& arguments, const BmpHeaders& headers)
{
    Note note = noteOf(NoteKind::LayerAsAttribute, NoteControl::Layer);
    if (!layerTypedAsAttribute(arguments)) return note;
    note.layer = readInteger16(arguments.attribute);
    note.attribute = advisedAttribute(headers, 0, note.layer);
    note.text = "Note: '" + std::string(arguments.attribute) +
                "' stands where the attribute goes, so the tracks are drawn with attribute " +
                std::to_string(note.layer) + " on layer 1, top copper; the layer is the sixth argument: for " +
                layerNamed(note.layer) + ", give " + quotedName(arguments.xResolution) + " " +
                quotedName(arguments.yResolution) + " " + std::to_string(note.attribute) + " " +
                std::to_string(note.layer) + " after the file names.";
    return note;
}

Note paletteNote(const BmpHeaders& headers, const char* bitmapName, int16_t attribute, int16_t layer)
{
    Note note = noteOf(NoteKind::Palette, NoteControl::Attribute);
    if (!copperIsLighter(headers, attribute)) return note;
    note.attribute = advisedAttribute(headers, attribute, layer);
    const bool mirrored = (note.attribute & ATTR_YMIRROR) != 0 && (attribute & ATTR_YMIRROR) == 0;
    note.text = "Note: the copper of '" + std::string(bitmapName) +
                "' is its lighter colour, so it may look negative; attribute " +
                std::to_string(note.attribute) + " draws the darker pixels instead" +
                (mirrored ? ", mirrored left to right for the bottom side" : "") + ".";
    return note;
}

Note bottomLayerNote(const BmpHeaders& headers, int16_t attribute, int16_t layer)
{
    Note note = noteOf(NoteKind::BottomLayer, NoteControl::Attribute);
    if (!isBottomLayer(layer) || (attribute & ATTR_YMIRROR) != 0) return note;
    note.attribute = advisedAttribute(headers, attribute, layer);
    const bool inverted = ((note.attribute ^ attribute) & ATTR_NEGATIVE) != 0;
    note.text = "Note: " + layerNamed(layer) +
                ", is drawn as seen from the top, through the board, so lettering on it reads backwards"
                " on the board's bottom side; attribute " + std::to_string(note.attribute) +
                " mirrors it left to right" + (inverted ? " and draws the darker pixels" : "") + ".";
    return note;
}

// The rows of the drawing and their plan.
struct DrawingRows {
    int64_t count;
    RowPlan plan;
};

DrawingRows drawingRows(const BmpHeaders& headers, const ConvertSettings& s)
{
    DrawingRows rows;
    rows.count = std::abs(static_cast<int64_t>(headers.biHeight));
    buildRowPlan(s.yMilsScaled, s.yDpiScaled, rows.plan);
    return rows;
}

// How far the records of a row reach across, in mils: its runs add up to this.
int32_t drawingWidthMils(const BmpHeaders& headers, const ConvertSettings& s)
{
    return static_cast<int32_t>(static_cast<double>(headers.biWidth) *
                                static_cast<double>(xMilsPerPixelOf(s)));
}

// The drawing's size in mils as the file has it.
struct DrawingSize {
    double width;
    double height;
};

DrawingSize drawingSize(const BmpHeaders& headers, const ConvertSettings& s)
{
    const DrawingRows rows = drawingRows(headers, s);
    return {static_cast<double>(drawingWidthMils(headers, s)),
            static_cast<double>(drawingHeight(rows.plan, static_cast<uint32_t>(rows.count)))};
}

// The resolutions of whole-mil rows of n mils, as typed.
std::vector<std::string> wholeMilDpis(const std::vector<int64_t>& heights)
{
    std::vector<std::string> dpis;
    for (int64_t n : heights) dpis.push_back(wholeMilDpi(n));
    return dpis;
}

// The fewest whole mils a pixel needs across and down so that the
// narrowest places the conversion found, across and down, reach the
// minimum it measured against. 1 where nothing was measured.
struct MilsNeeded {
    int64_t across = 1;
    int64_t down = 1;
};

MilsNeeded milsNeeded(const ConversionFindings& findings)
{
    MilsNeeded needed;
    if (!findings.measured || findings.minimumMils <= 0) return needed;
    const int64_t minimum = findings.minimumMils;
    // The narrowest places measured across and down, in pixels; where there
    // is none, every feature and gap took the disc, so it counts as the
    // disc's width, which errs on the safe side.
    auto need = [&](uint32_t narrowest, uint32_t disc) {
        const int64_t pixels = std::max<int64_t>(narrowest == 0 ? disc : narrowest, 1);
        return (minimum + pixels - 1) / pixels;
    };
    const FabTally& f = findings.fab;
    needed.across = std::max(need(f.features.narrowestAcross, f.featureDisc.across),
                             need(f.gaps.narrowestAcross, f.gapDisc.across));
    needed.down = std::max(need(f.features.narrowestDown, f.featureDisc.down),
                           need(f.gaps.narrowestDown, f.gapDisc.down));
    return needed;
}

Note boardAreaNote(const ConversionFindings& findings, const ConvertSettings& s, const NoteContext& context)
{
    const BmpHeaders& headers = findings.headers;
    Note note = noteOf(NoteKind::BoardArea, NoteControl::Resolution);
    if (s.xDpiScaled <= 0 || s.yDpiScaled <= 0) return note;
    const DrawingSize size = drawingSize(headers, s);
    if (size.width <= AUTOTRAX_AREA_MILS && size.height <= AUTOTRAX_AREA_MILS) return note;
    const int64_t widthPixels = headers.biWidth;
    const int64_t rows = std::abs(static_cast<int64_t>(headers.biHeight));
    std::string fix;
    if (context.sizeKept) {
        note.control = NoteControl::Size;
        note.sizeFactor = std::floor(AUTOTRAX_AREA_MILS / std::max(size.width, size.height) * 100.0) / 100.0;
        fix = "make it at most " + numberText(note.sizeFactor, 2) + " times as large";
    } else if (std::vector<int64_t> fitting = wholeMilRowsThatFit(widthPixels, rows); !fitting.empty()) {
        // The largest drawings that fit, the fewest dots per inch, among
        // those whose features stay thick enough where there are such.
        const MilsNeeded needed = milsNeeded(findings);
        std::vector<int64_t> thick = wholeMilRowsThatFit(widthPixels, rows, std::max(needed.across, needed.down));
        if (!thick.empty()) fitting = thick;
        const size_t shown = std::min<size_t>(fitting.size(), 3);
        std::vector<int64_t> largest(fitting.end() - static_cast<std::ptrdiff_t>(shown), fitting.end());
        std::reverse(largest.begin(), largest.end());
        note.resolutions = wholeMilDpis(largest);
        fix = "give " + alternatives(note.resolutions) + " dpi across and down, or use a smaller bitmap";
    } else if (rows <= AUTOTRAX_AREA_MILS && size.height <= AUTOTRAX_AREA_MILS) {
        // More pixels across than the area has mils: a pixel narrower than
        // a mil across leaves the rows as they are.
        note.control = NoteControl::XResolution;
        note.resolutions = {dpiBound(static_cast<double>(widthPixels) * 1000.0 / AUTOTRAX_AREA_MILS, true)};
        fix = "give an X resolution of at least " + note.resolutions[0] + " dpi or use a smaller bitmap";
    } else {
        // Rows lower than a mil leave some rows without a track.
        note.control = NoteControl::Picture;
        fix = "use a bitmap of at most 32000 pixels across and 32000 rows";
    }
    note.text = "Note: the drawing is " + numberText(size.width, 2) + " x " + numberText(size.height, 2) +
                " mils (" + numberText(size.width * MM_PER_MIL, 1) + " x " +
                numberText(size.height * MM_PER_MIL, 1) +
                " mm), beyond the 32000 x 32000-mil board area of Autotrax, which pcb-rnd will not"
                " save; " + fix + ".";
    return note;
}

// The rows' figures with the tracks slanted by `ratio`.
Note rowHeightNote(const ConversionFindings& findings, const ConvertSettings& s, double ratio,
                   const NoteContext& context)
{
    const BmpHeaders& headers = findings.headers;
    Note note = noteOf(NoteKind::RowHeight, NoteControl::YResolution);
    if (s.yDpiScaled <= 0 || s.yMilsScaled <= 0 || s.yMilsScaled % s.yDpiScaled == 0) return note;
    const DrawingRows rows = drawingRows(headers, s);
    const RowCoverage coverage = rowCoverage(rows.plan, rows.count, ratio);
    const double topBand = coverage.topBandWidth;
    std::vector<std::string> found;
    if (coverage.rowsWithoutPass > 0)
        found.push_back(std::to_string(coverage.rowsWithoutPass) + " of the drawing's " +
                        std::to_string(coverage.rows) +
                        (coverage.rowsWithoutPass == 1 ? " rows gets" : " rows get") + " no track at all");
    if (coverage.widestSlit > 0.0)
        found.push_back(milsAfter("filled areas show slits of up to", coverage.widestSlit) + " between rows");
    if (topBand > coverage.widestSlit)
        found.push_back(milsAfter(coverage.widestSlit > 0.0 ? "up to" : "filled areas show slits of up to", topBand) +
                        " along their top edges");
    if (found.empty()) return note;
    // The whole-mil rows on either side of this one: the nearest higher one
    // and the nearest lower one at which the drawing is no taller than the
    // board area (its width stays as it is) and its features down stay
    // thick enough. A drawing kept at its size keeps both.
    const WholeMilRows whole = wholeMilRowsAround(s.yMilsScaled, s.yDpiScaled);
    std::vector<int64_t> heights;
    if (context.sizeKept) {
        for (int64_t n : {whole.above, whole.below})
            if (n > 0) heights.push_back(n);
    } else {
        const int64_t needed = milsNeeded(findings).down;
        const std::vector<int64_t> fitting = wholeMilRowsThatFit(0, rows.count, std::max(whole.above, needed));
        if (!fitting.empty()) heights.push_back(fitting.front());
        if (whole.below >= needed && whole.below * rows.count <= AUTOTRAX_AREA_MILS) heights.push_back(whole.below);
    }
    note.resolutions = wholeMilDpis(heights);
    std::string fix;
    if (!heights.empty()) {
        const bool slits = coverage.widestSlit > 0.0 || topBand > 0.0;
        const bool one = heights.size() == 1;
        fix = "; " + alternatives(note.resolutions) + " dpi " +
              (coverage.rowsWithoutPass > 0 ? (one ? "draws" : "draw") + std::string(" every row in whole-mil rows")
                                            : (one ? "gives" : "give") + std::string(" whole-mil rows")) +
              (slits ? " without slits" : "");
    }
    const std::string height = rows.plan.rowWidth <= 0 ? "less than a mil" : "not a whole number of mils";
    note.text = "Note: at " + dpiText(s.yDpiScaled, s.yDecimalScale) + " dpi a row is " +
                rowHeightText(static_cast<double>(s.yMilsScaled) / s.yDpiScaled) + " high, " + height + ", so " +
                listed(found) + fix + ".";
    return note;
}

Note skewNote(const BmpHeaders& headers, const ConvertSettings& s, double ratio)
{
    Note note = noteOf(NoteKind::Skew, NoteControl::SkewRatio);
    if (ratio == 0.0 || s.yDpiScaled <= 0 || s.yMilsScaled <= 0) return note;
    const DrawingRows rows = drawingRows(headers, s);
    const double spread = widestSkewSpread(ratio, drawingWidthMils(headers, s));
    const double slit = widestSlitApart(rows.plan, rows.count, spread, ratio);
    if (slit <= 0.0) return note;
    note.text = "Note: with the skew ratio " + numberText(ratio, 6) +
                " each track end moves by a whole number of mils, so the tracks of neighbouring rows"
                " whose runs end at different places are not quite parallel, and filled areas can"
                " show slits of up to " + milsText(slit) +
                " between such rows; slant the artwork itself and give a ratio of 0 to have none.";
    return note;
}

// What brings the narrowest features and gaps, the thinnest of them
// `thinnestMils`, to `minimumMils`: the whole-mil resolutions (the highest
// three) at which the drawing still fits the board area, or, for a drawing
// kept at its size, how many times as large it must be; "" for neither.
std::string featureFix(Note& note, const ConversionFindings& findings, const ConvertSettings& s,
                       const NoteContext& context, double thinnestMils, int32_t minimumMils)
{
    const BmpHeaders& headers = findings.headers;
    const DrawingSize size = drawingSize(headers, s);
    if (context.sizeKept) {
        const double factor = std::ceil(minimumMils / thinnestMils * 100.0 - 1e-9) / 100.0;
        if (std::max(size.width, size.height) * factor > AUTOTRAX_AREA_MILS) return "";
        note.control = NoteControl::Size;
        note.sizeFactor = factor;
        return ", or make the drawing at least " + numberText(factor, 2) + " times as large";
    }
    const int64_t widthPixels = headers.biWidth;
    const int64_t rows = std::abs(static_cast<int64_t>(headers.biHeight));
    const MilsNeeded needed = milsNeeded(findings);
    std::vector<int64_t> heights = wholeMilRowsThatFit(widthPixels, rows, std::max(needed.across, needed.down));
    if (heights.empty()) return "";
    heights.resize(std::min<size_t>(heights.size(), 3));
    note.resolutions = wholeMilDpis(heights);
    const double n = static_cast<double>(heights.front());
    const bool grows = n * static_cast<double>(widthPixels) > size.width && n * static_cast<double>(rows) > size.height;
    return ", or give " + alternatives(note.resolutions) + " dpi across and down (the drawing " +
           (grows ? "grows" : "changes its size") + " with it)";
}

Note featureNote(const ConversionFindings& findings, const ConvertSettings& s, int16_t layer, bool gaps,
                 const NoteContext& context)
{
    Note note = noteOf(gaps ? NoteKind::NarrowGap : NoteKind::ThinFeature, NoteControl::Picture);
    const BoardMakerMinimum minimum = minimumFor(layer);
    if (!findings.measured || minimum.mils <= 0 || findings.minimumMils != minimum.mils) return note;
    const FabKindTally& tally = gaps ? findings.fab.gaps : findings.fab.features;
    const uint64_t places = tally.places;
    if (places == 0) return note;
    // The narrowest place, in pixels on the axis it was measured on.
    const bool across = tally.narrowest.direction == PlaceDirection::Across;
    const double pixelMils = across ? static_cast<double>(s.xMilsScaled) / s.xDpiScaled
                                    : static_cast<double>(s.yMilsScaled) / s.yDpiScaled;
    const double thinnest = tally.narrowest.width * pixelMils;
    const std::string what = gaps ? "narrowest gap between drawn features" : "thinnest drawn feature";
    const std::string fix = gaps ? "widen the gaps in the artwork" : "draw it thicker";
    note.text = "Note: the " + what + " is " + milsText(thinnest) + " (" + mmText(thinnest) +
                "), below the " + std::to_string(minimum.mils) + " mils (" + minimum.mm +
                ") that board makers commonly make " + minimum.where + ", in " + (tally.stopped ? "at least " : "") +
                std::to_string(places) + (places == 1 ? " place; " : " places; ") + fix +
                featureFix(note, findings, s, context, thinnest, minimum.mils) + ".";
    if (!note.resolutions.empty()) note.control = NoteControl::Resolution;
    return note;
}

Note fileKindNote(ConvertResult result, const uint8_t* firstBytes, size_t count, const BmpHeaders* headers,
                  const char* bitmapName)
{
    Note note = noteOf(NoteKind::PictureKind, NoteControl::Picture);
    if (result != CONV_BAD_BMP && result != CONV_NOT_MONO && result != CONV_COMPRESSED) return note;
    std::string kind = pictureKindOf(firstBytes, count);
    if (kind.empty()) return note;
    // quillet-picture reads PNG, JPEG, GIF and BMP (not those holding a
    // JPEG or PNG); ImageMagick the rest.
    bool pictureReads = kind == "a PNG image" || kind == "a JPEG image" || kind == "a GIF image" || kind == "a BMP";
    if (kind == "a BMP") {
        if (!headers) return note;
        if (result == CONV_NOT_MONO)
            kind = "a BMP of " + std::to_string(headers->biBitCount) + " bits per pixel";
        else if (result == CONV_COMPRESSED) {
            kind = "a compressed BMP (compression " + std::to_string(headers->biCompression) + ")";
            pictureReads = headers->biCompression <= 3;  // run-length encoded or bit fields
        }
        else
            return note;  // a damaged BMP: nothing to make a bitmap from
    }
    std::string name = bitmapName;
    size_t dot = name.find_last_of('.');
    size_t slash = name.find_last_of("/\\");
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                           ? name.substr(0, dot) : name;
    std::string made = stem + ".bmp";
    if (made == name) made = stem + "-1bit.bmp";
    if (pictureReads) {
        note.text = "Note: '" + name + "' is " + kind + ", not a 1-bit BMP; quillet-picture makes one of it: " +
                    "quillet-picture " + quotedName(bitmapName) + " " + quotedName(made.c_str());
    } else {
        // Laid on white first, so that a clear background stays paper.
        note.text = "Note: '" + name + "' is " + kind + ", not a 1-bit BMP; ImageMagick makes one of it: convert " +
                    quotedName(bitmapName) + " -background white -alpha remove -threshold 50% -type bilevel " +
                    quotedName(made.c_str());
    }
    return note;
}

}  // namespace

std::vector<Note> conversionNotes(const ConversionSubject& subject)
{
    std::vector<Note> notes;
    auto add = [&](Note note) {
        if (!note.text.empty()) notes.push_back(std::move(note));
    };
    const ConversionFindings& findings = *subject.findings;
    const char* bitmapName = subject.arguments->bitmapName;
    const ConvertSettings& settings = subject.settings;
    if (subject.result == CONV_OK) {
        if (!findings.headersRead) return notes;
        const Note layerAsAttribute = layerAsAttributeNote(*subject.arguments, findings.headers);
        add(layerAsAttribute);
        // The attribute was not meant as one, so its palette is not told.
        if (layerAsAttribute.text.empty())
            add(paletteNote(findings.headers, bitmapName, subject.attribute, subject.layer));
        add(bottomLayerNote(findings.headers, subject.attribute, subject.layer));
        add(boardAreaNote(findings, settings, subject.context));
        add(rowHeightNote(findings, settings, subject.skewRatio, subject.context));
        add(skewNote(findings.headers, settings, subject.skewRatio));
        add(featureNote(findings, settings, subject.layer, false, subject.context));
        add(featureNote(findings, settings, subject.layer, true, subject.context));
        return notes;
    }
    add(fileKindNote(subject.result, subject.firstBytes, subject.firstByteCount,
                     findings.headersRead ? &findings.headers : nullptr, bitmapName));
    return notes;
}

void printNote(const Note& note)
{
    if (note.text.empty()) return;
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", note.text.c_str());
}

std::vector<Note> printConversionNotes(ConvertResult result, FILE* bitmapFile,
                                       const NoteArguments& arguments, const ConvertSettings& settings,
                                       int16_t attribute, const ConversionFindings& findings,
                                       const NoteContext& context)
{
    ConversionSubject subject;
    subject.result = result;
    subject.arguments = &arguments;
    subject.settings = settings;
    subject.attribute = attribute;
    subject.layer = layerNumber;
    subject.skewRatio = skewRatio;
    subject.findings = &findings;
    uint8_t firstBytes[16];
    if (result != CONV_OK && seekStream(bitmapFile, 0)) {
        subject.firstBytes = firstBytes;
        subject.firstByteCount = std::fread(firstBytes, 1, sizeof firstBytes, bitmapFile);
    }
    subject.context = context;
    std::vector<Note> notes = conversionNotes(subject);
    for (const Note& note : notes) printNote(note);
    return notes;
}
