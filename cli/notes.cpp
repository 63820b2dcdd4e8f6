#include "notes.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numeric>
#include <system_error>
#include <utility>
#include <vector>

#include "file_kind.h"
#include "file_stream.h"
#include "number_text.h"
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

void printNote(const std::string& note)
{
    if (note.empty()) return;
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", note.c_str());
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

// The widest slit left between the passes of the first `rows` rows: a pass
// of width w at Y covers Y - w/2 to Y + w/2, so a narrow pass after a wide
// one leaves part of the row uncovered.
double widestSlit(RowPlan plan, int rows)
{
    std::vector<std::pair<double, double>> covered;
    plan.carry = 0;
    int64_t y = 0;
    auto pass = [&](int32_t width) {
        covered.emplace_back(static_cast<double>(y) - width / 2.0, static_cast<double>(y) + width / 2.0);
        y += width;
    };
    for (int row = 0; row < rows; ++row) {
        if (plan.rowWidth > 0) pass(plan.rowWidth);
        int32_t extra = extraPassWidth(plan, row);
        if (extra > 0) pass(extra);
    }
    std::sort(covered.begin(), covered.end());
    double widest = 0.0;
    for (size_t k = 1; k < covered.size(); ++k) {
        widest = std::max(widest, covered[k].first - covered[k - 1].second);
        covered[k].second = std::max(covered[k].second, covered[k - 1].second);
    }
    return widest;
}

// The resolutions on either side of a row height at which rows are whole
// mils: 1000 / n for a whole n, with at most six decimals.
std::string wholeMilResolutions(double rowMils)
{
    auto exact = [](int64_t n) { return 1000000000 % n == 0; };
    int64_t above = static_cast<int64_t>(std::ceil(rowMils));
    while (!exact(above)) ++above;
    int64_t below = static_cast<int64_t>(std::floor(rowMils));
    while (below > 1 && !exact(below)) --below;
    std::string lower = numberText(1000.0 / static_cast<double>(above), 6);
    if (below < 1) return lower;
    return lower + " or " + numberText(1000.0 / static_cast<double>(below), 6);
}

// "e of every p rows" for the rows of a plan that get no pass at all.
std::string emptyRowShare(RowPlan plan)
{
    constexpr int64_t MOST_ROWS = 100000;
    int64_t period = 1;
    for (int k = 0; k < plan.divisorCount && period <= MOST_ROWS; ++k)
        period = period / std::gcd(period, plan.divisors[k]) * plan.divisors[k];
    period = std::min(period, MOST_ROWS);
    plan.carry = 0;
    int64_t empty = 0;
    for (int64_t row = 0; row < period; ++row)
        if (extraPassWidth(plan, row) <= 0) ++empty;
    int64_t common = std::gcd(empty, period);
    return std::to_string(empty / common) + " of every " + std::to_string(period / common) +
           (empty == common ? " rows gets" : " rows get");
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

std::string layerNote(const char* layerArgument)
{
    int16_t layer = readInteger16(layerArgument);
    if (layer >= 1 && layer <= 13) return "";
    return std::string("Note: layer '") + layerArgument +
           "' is not one of the Autotrax layers 1 to 13, so the tracks go on layer 1, top"
           " copper; give a layer from 1 to 13, such as 7 for the top overlay.";
}

void noteLayerOutOfRange(const char* layerArgument) { printNote(layerNote(layerArgument)); }

std::string openFailureNote(const char* name, int error, bool creating)
{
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
    return "Note: '" + std::string(name) + "' could not be " + (creating ? "created" : "opened") +
           ": " + reason + "; " + fix + ".";
}

void noteWhyNotOpened(const char* bitmapName, int error)
{
    printNote(openFailureNote(bitmapName, error, false));
}

void noteWhyNotCreated(const char* pcbName, int error)
{
    printNote(openFailureNote(pcbName, error, true));
}

std::string paletteNote(const BmpHeaders& headers, const char* bitmapName, uint8_t style,
                        int16_t attribute)
{
    int copperEntry = (style & STYLE_TRACK_ZERO) ? 0 : 1;
    if (!paletteEntryIsLighter(headers, copperEntry)) return "";
    int other = (attribute & (ATTR_XMIRROR | ATTR_YMIRROR | ATTR_NEGATIVE)) ^ ATTR_NEGATIVE;
    return "Note: the copper of '" + std::string(bitmapName) +
           "' is its lighter colour, so it may look negative; attribute " + std::to_string(other) +
           " draws the darker pixels instead.";
}

std::string boardAreaNote(const BmpHeaders& headers, const ConvertSettings& s)
{
    if (s.xDpiScaled <= 0 || s.yDpiScaled <= 0) return "";
    double widthPixels = std::abs(static_cast<double>(headers.biWidth));
    double heightPixels = std::abs(static_cast<double>(headers.biHeight));
    double width = widthPixels * s.xMilsScaled / s.xDpiScaled;
    double height = heightPixels * s.yMilsScaled / s.yDpiScaled;
    if (width <= AUTOTRAX_AREA_MILS && height <= AUTOTRAX_AREA_MILS) return "";
    double needed = 0.0;  // dots per inch that bring the larger side within the area
    if (width > AUTOTRAX_AREA_MILS) needed = widthPixels * 1000.0 / AUTOTRAX_AREA_MILS;
    if (height > AUTOTRAX_AREA_MILS) needed = std::max(needed, heightPixels * 1000.0 / AUTOTRAX_AREA_MILS);
    return "Note: the drawing is " + numberText(width, 2) + " x " + numberText(height, 2) +
           " mils (" + numberText(width * MM_PER_MIL, 1) + " x " +
           numberText(height * MM_PER_MIL, 1) +
           " mm), beyond the 32000 x 32000-mil board area of Autotrax, which pcb-rnd will not"
           " save; give a resolution of at least " + dpiBound(needed, true) +
           " dpi or use a smaller bitmap.";
}

std::string rowHeightNote(const ConvertSettings& s)
{
    if (s.yDpiScaled <= 0 || s.yMilsScaled <= 0 || s.yMilsScaled % s.yDpiScaled == 0) return "";
    RowPlan plan;
    buildRowPlan(s.yMilsScaled, s.yDpiScaled, plan);
    const std::string dpi = dpiText(s.yDpiScaled, s.yDecimalScale);
    const double rowMils = static_cast<double>(s.yMilsScaled) / s.yDpiScaled;
    if (plan.rowWidth <= 0)
        return "Note: at " + dpi + " dpi a row is " + milsText(rowMils) +
               " high, less than a mil, so " + emptyRowShare(plan) +
               " no track at all; 1000 dpi or less draws every row.";
    double slit = widestSlit(plan, 2000);
    if (slit <= 0.0) return "";
    return "Note: at " + dpi + " dpi a row is " + milsText(rowMils) +
           " high, not a whole number of mils, so filled areas show slits of up to " +
           milsText(slit) + " between rows; " + wholeMilResolutions(rowMils) +
           " dpi give whole-mil rows without slits.";
}

std::string featureNote(const ConversionFindings& findings, const ConvertSettings& s, int16_t layer,
                        bool gaps)
{
    const BoardMakerMinimum minimum = minimumFor(layer);
    if (!findings.measured || minimum.mils <= 0 || findings.minimumMils != minimum.mils) return "";
    const RunTally& across = gaps ? findings.features.gapsAcross : findings.features.featuresAcross;
    const RunTally& down = gaps ? findings.features.gapsDown : findings.features.featuresDown;
    const uint64_t places = across.belowLimit + down.belowLimit;
    if (places == 0) return "";
    double thinnest = std::numeric_limits<double>::infinity();
    double highestDpi = std::numeric_limits<double>::infinity();  // at which it reaches the minimum
    if (across.belowLimit > 0) {
        thinnest = across.narrowest * static_cast<double>(s.xMilsScaled) / s.xDpiScaled;
        highestDpi = across.narrowest * 1000.0 / minimum.mils;
    }
    if (down.belowLimit > 0) {
        thinnest = std::min(thinnest, down.narrowest * static_cast<double>(s.yMilsScaled) / s.yDpiScaled);
        highestDpi = std::min(highestDpi, down.narrowest * 1000.0 / minimum.mils);
    }
    const std::string what = gaps ? "narrowest gap between drawn features" : "thinnest drawn feature";
    const std::string fix = gaps ? "widen the gaps in the artwork" : "draw it thicker";
    return "Note: the " + what + " is " + milsText(thinnest) + " (" + mmText(thinnest) +
           "), below the " + std::to_string(minimum.mils) + " mils (" + minimum.mm +
           ") that board makers commonly make " + minimum.where + ", in " + std::to_string(places) +
           (places == 1 ? " place" : " places") + " (runs of pixels across or down); " + fix +
           ", or give a resolution of " + dpiBound(highestDpi, false) +
           " dpi or less (the drawing grows with it).";
}

std::string fileKindNote(ConvertResult result, const uint8_t* firstBytes, size_t count,
                         const BmpHeaders* headers, const char* bitmapName)
{
    if (result != CONV_BAD_BMP && result != CONV_NOT_MONO && result != CONV_COMPRESSED) return "";
    std::string kind = pictureKindOf(firstBytes, count);
    if (kind.empty()) return "";
    if (kind == "a BMP") {
        if (!headers) return "";
        if (result == CONV_NOT_MONO)
            kind = "a BMP of " + std::to_string(headers->biBitCount) + " bits per pixel";
        else if (result == CONV_COMPRESSED)
            kind = "a compressed BMP (compression " + std::to_string(headers->biCompression) + ")";
        else
            return "";  // a damaged BMP: nothing to make a bitmap from
    }
    std::string name = bitmapName;
    size_t dot = name.find_last_of('.');
    size_t slash = name.find_last_of("/\\");
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                           ? name.substr(0, dot) : name;
    std::string made = stem + ".bmp";
    if (made == name) made = stem + "-1bit.bmp";
    return "Note: '" + name + "' is " + kind + ", not a 1-bit BMP; ImageMagick makes one of it: convert " +
           quotedName(bitmapName) + " -threshold 50% -type bilevel " + quotedName(made.c_str());
}

void printConversionNotes(ConvertResult result, FILE* bitmapFile, const char* bitmapName,
                          const ConvertSettings& settings, int16_t attribute,
                          const ConversionFindings& findings)
{
    if (result == CONV_OK) {
        if (!findings.headersRead) return;
        printNote(paletteNote(findings.headers, bitmapName, settings.style, attribute));
        printNote(boardAreaNote(findings.headers, settings));
        printNote(rowHeightNote(settings));
        printNote(featureNote(findings, settings, layerNumber, false));
        printNote(featureNote(findings, settings, layerNumber, true));
        return;
    }
    uint8_t firstBytes[16];
    size_t count = 0;
    if (seekStream(bitmapFile, 0)) count = std::fread(firstBytes, 1, sizeof firstBytes, bitmapFile);
    printNote(fileKindNote(result, firstBytes, count, findings.headersRead ? &findings.headers : nullptr,
                           bitmapName));
}
