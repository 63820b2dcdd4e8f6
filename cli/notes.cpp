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

// The board area of Autotrax that PCB programs such as pcb-rnd hold to.
constexpr double AUTOTRAX_AREA_MILS = 32000.0;
constexpr double MM_PER_MIL = 0.0254;

// A number with at most `decimals` decimals, without trailing zeros.
std::string numberText(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string shown = text;
    if (shown.find('.') != std::string::npos) {
        shown.erase(shown.find_last_not_of('0') + 1);
        if (shown.back() == '.') shown.pop_back();
    }
    return shown;
}

std::string milsText(double mils)
{
    std::string number = numberText(mils, 2);
    return number + (number == "1" ? " mil" : " mils");
}

std::string mmText(double mils) { return numberText(mils * MM_PER_MIL, 3) + " mm"; }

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

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& parts)
{
    std::string text;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) text += k + 1 == parts.size() ? " and " : ", ";
        text += parts[k];
    }
    return text;
}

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

Note notCreatedNote(const char* pcbName, int error) { return openFailureNote(pcbName, error, true); }

namespace {

Note paletteNote(const BmpHeaders& headers, const char* bitmapName, uint8_t style, int16_t attribute)
{
    Note note = noteOf(NoteKind::Palette, NoteControl::Attribute);
    int copperEntry = (style & STYLE_TRACK_ZERO) ? 0 : 1;
    if (!paletteEntryIsLighter(headers, copperEntry)) return note;
    note.attribute = static_cast<int16_t>((attribute & (ATTR_XMIRROR | ATTR_YMIRROR | ATTR_NEGATIVE)) ^ ATTR_NEGATIVE);
    note.text = "Note: the copper of '" + std::string(bitmapName) +
                "' is its lighter colour, so it may look negative; attribute " +
                std::to_string(note.attribute) + " draws the darker pixels instead.";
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

Note boardAreaNote(const BmpHeaders& headers, const ConvertSettings& s)
{
    Note note = noteOf(NoteKind::BoardArea, NoteControl::Resolution);
    if (s.xDpiScaled <= 0 || s.yDpiScaled <= 0) return note;
    const DrawingRows rows = drawingRows(headers, s);
    const double width = drawingWidthMils(headers, s);
    const double height = static_cast<double>(drawingHeight(rows.plan, static_cast<uint32_t>(rows.count)));
    if (width <= AUTOTRAX_AREA_MILS && height <= AUTOTRAX_AREA_MILS) return note;
    const double widthPixels = static_cast<double>(headers.biWidth);
    const double heightPixels = static_cast<double>(rows.count);
    double needed = 0.0;  // dots per inch that bring the larger side within the area
    if (width > AUTOTRAX_AREA_MILS) needed = widthPixels * 1000.0 / AUTOTRAX_AREA_MILS;
    if (height > AUTOTRAX_AREA_MILS) needed = std::max(needed, heightPixels * 1000.0 / AUTOTRAX_AREA_MILS);
    note.text = "Note: the drawing is " + numberText(width, 2) + " x " + numberText(height, 2) +
           " mils (" + numberText(width * MM_PER_MIL, 1) + " x " +
           numberText(height * MM_PER_MIL, 1) +
           " mm), beyond the 32000 x 32000-mil board area of Autotrax, which pcb-rnd will not"
           " save; give a resolution of at least " + dpiBound(needed, true) +
           " dpi or use a smaller bitmap.";
    return note;
}

// "250 or 500 dpi give", "1000 dpi gives": the whole-mil rows next to the row height.
std::string wholeMilFix(const ConvertSettings& s)
{
    const WholeMilRows whole = wholeMilRowsAround(s.yMilsScaled, s.yDpiScaled);
    if (whole.above == 0) return "";
    if (whole.below == 0) return wholeMilDpi(whole.above) + " dpi gives whole-mil rows without slits";
    return wholeMilDpi(whole.above) + " or " + wholeMilDpi(whole.below) +
           " dpi give whole-mil rows without slits";
}

// The rows' figures with the tracks slanted by `ratio`.
Note rowHeightNote(const BmpHeaders& headers, const ConvertSettings& s, double ratio)
{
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
        found.push_back(milsAfter(coverage.widestSlit > 0.0 ? "one of" : "filled areas show a slit of", topBand) +
                        " beside the drawing's last row, from Y " + numberText(coverage.topBand.low, 2) +
                        " to " + numberText(coverage.topBand.high, 2) + " mils");
    if (found.empty()) return note;
    std::vector<std::string> fixes;
    if (coverage.rowsWithoutPass > 0) fixes.push_back("1000 dpi or less draws every row");
    const std::string wholeMil = wholeMilFix(s);
    if ((coverage.widestSlit > 0.0 || topBand > 0.0) && !wholeMil.empty()) fixes.push_back(wholeMil);
    const std::string height = rows.plan.rowWidth <= 0 ? "less than a mil" : "not a whole number of mils";
    note.text = "Note: at " + dpiText(s.yDpiScaled, s.yDecimalScale) + " dpi a row is " +
           milsText(static_cast<double>(s.yMilsScaled) / s.yDpiScaled) + " high, " + height + ", so " +
           listed(found) + (fixes.empty() ? "" : "; " + listed(fixes)) + ".";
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

Note featureNote(const ConversionFindings& findings, const ConvertSettings& s, int16_t layer, bool gaps)
{
    Note note = noteOf(gaps ? NoteKind::NarrowGap : NoteKind::ThinFeature, NoteControl::Resolution);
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
    const double highestDpi = tally.narrowest.width * 1000.0 / minimum.mils;  // at which it reaches the minimum
    const std::string what = gaps ? "narrowest gap between drawn features" : "thinnest drawn feature";
    const std::string fix = gaps ? "widen the gaps in the artwork" : "draw it thicker";
    note.text = "Note: the " + what + " is " + milsText(thinnest) + " (" + mmText(thinnest) +
           "), below the " + std::to_string(minimum.mils) + " mils (" + minimum.mm +
           ") that board makers commonly make " + minimum.where + ", in " + (tally.stopped ? "at least " : "") +
           std::to_string(places) + (places == 1 ? " place; " : " places; ") + fix +
           ", or give a resolution of " + dpiBound(highestDpi, false) +
           " dpi or less (the drawing grows with it).";
    return note;
}

Note fileKindNote(ConvertResult result, const uint8_t* firstBytes, size_t count, const BmpHeaders* headers,
                  const char* bitmapName)
{
    Note note = noteOf(NoteKind::PictureKind, NoteControl::Picture);
    if (result != CONV_BAD_BMP && result != CONV_NOT_MONO && result != CONV_COMPRESSED) return note;
    std::string kind = pictureKindOf(firstBytes, count);
    if (kind.empty()) return note;
    // quillet-picture reads PNG, JPEG, GIF and BMP but for run-length
    // encoded ones; ImageMagick the rest.
    bool pictureReads = kind == "a PNG image" || kind == "a JPEG image" || kind == "a GIF image" || kind == "a BMP";
    if (kind == "a BMP") {
        if (!headers) return note;
        if (result == CONV_NOT_MONO)
            kind = "a BMP of " + std::to_string(headers->biBitCount) + " bits per pixel";
        else if (result == CONV_COMPRESSED) {
            kind = "a compressed BMP (compression " + std::to_string(headers->biCompression) + ")";
            pictureReads = headers->biCompression == 3;  // bit fields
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
        add(paletteNote(findings.headers, bitmapName, settings.style, subject.attribute));
        add(boardAreaNote(findings.headers, settings));
        add(rowHeightNote(findings.headers, settings, subject.skewRatio));
        add(skewNote(findings.headers, settings, subject.skewRatio));
        add(featureNote(findings, settings, subject.layer, false));
        add(featureNote(findings, settings, subject.layer, true));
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

void printConversionNotes(ConvertResult result, FILE* bitmapFile, const NoteArguments& arguments,
                          const ConvertSettings& settings, int16_t attribute,
                          const ConversionFindings& findings)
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
    for (const Note& note : conversionNotes(subject)) printNote(note);
}
