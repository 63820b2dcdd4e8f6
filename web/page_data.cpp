/*
 * Answers the page's questions about a bitmap's headers, a typed resolution and the resolutions
 * worth offering, and puts a run's places and notes into forms the page can draw. Resolutions go
 * through scaleResolution as text, so an offer is tested on the very characters the page would
 * show. The answers are built afresh from the arguments, with no state shared between calls.
 */
#include "page_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bmp_header.h"
#include "convert_bitmap.h"
#include "number_text.h"
#include "resolution_scaling.h"
#include "row_coverage.h"

namespace {

constexpr double METRES_PER_INCH = 0.0254;
// Up to two offers finer than the resolution asked about and two coarser, so at most four in all.
constexpr int OFFERS_EACH_SIDE = 2;

std::string jsonNumber(double value)
{
    // Fifteen significant digits bring a decimal of that length back as it was typed, so 0.1 stays
    // 0.1 and does not show its binary rounding.
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Text as a JSON string: quotes, backslashes and control characters escaped.
std::string jsonText(const std::string& text)
{
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

// Pixels per metre as whole dots per inch; null where none is stored.
std::string storedDpiJson(int32_t pixelsPerMetre)
{
    if (pixelsPerMetre <= 0) return "null";
    // Headers store whole pixels per metre, so the product is seldom whole: 11811 gives 299.9994,
    // which is rounded to 300. The result is a JSON string, not a number.
    return jsonText(numberText(std::round(pixelsPerMetre * METRES_PER_INCH), 0));
}

// The settings the program takes from a resolution typed for both axes;
// false where it does not read it as a positive resolution.
bool settingsFor(const std::string& text, ConvertSettings& settings)
{
    const ScaledResolution scaled = scaleResolution(text.c_str());
    // Refused before anything is written, so `settings` is unchanged when this returns false.
    if (scaled.outcome != ScalingOutcome::Whole || scaled.dpiScaled <= 0) return false;
    settings.xDpiScaled = settings.yDpiScaled = scaled.dpiScaled;
    settings.xDecimalScale = settings.yDecimalScale = scaled.decimalScale;
    // Mils and dots per inch carry the same decimal scale, so it cancels when one is divided by
    // the other. At 254.5 with a scale of 10, 10000 / 2545 gives about 3.93 mils a pixel.
    settings.xMilsScaled = settings.yMilsScaled = 1000 * scaled.decimalScale;
    return true;
}

// The pixels a picture of `inches` has at `dpi` when it is drawn to the size.
int32_t pixelsAt(double inches, double dpi)
{
    // The lower bound keeps a tiny picture at one pixel: 0.001 inches at 300 is 0.3, which rounds
    // to 0 and is raised to 1. The upper bound keeps the cast within int32_t.
    return static_cast<int32_t>(std::clamp(std::round(inches * dpi), 1.0, 2147483647.0));
}

}  // namespace

std::string bitmapVerdictJson(const uint8_t* bytes, size_t count)
{
    BmpHeaders headers;
    // The headers are validated only if they could be parsed; a width of zero or less is then
    // refused as well, so `columns` is positive in the answer.
    ConvertResult result = parseBmpHeaders(bytes, count, headers) ? validateBmpHeaders(headers) : CONV_BAD_BMP;
    if (result == CONV_OK && headers.biWidth <= 0) result = CONV_BAD_BMP;
    if (result != CONV_OK) return "{\"bitmap\":false,\"result\":" + std::to_string(result) + "}";
    // A negative height is written without its sign. It is widened before it is negated because
    // the lowest int32_t has no positive counterpart in 32 bits.
    const int64_t rows = headers.biHeight < 0 ? -int64_t{headers.biHeight} : headers.biHeight;
    return "{\"bitmap\":true,\"columns\":" + std::to_string(headers.biWidth) +
           ",\"rows\":" + std::to_string(rows) + ",\"xDpi\":" + storedDpiJson(headers.biXPelsPerMeter) +
           ",\"yDpi\":" + storedDpiJson(headers.biYPelsPerMeter) + "}";
}

std::string resolutionJson(const char* text)
{
    const ScaledResolution scaled = scaleResolution(text ? text : "");
    // The shared tail of the three refusals, closing brace included, so each of them ends with the
    // resolution to use instead.
    const std::string instead = ",\"defaultDpi\":" + std::to_string(DEFAULT_DPI) + "}";
    if (scaled.outcome == ScalingOutcome::TooManyDecimals)
        return "{\"read\":false,\"dpi\":null,\"why\":\"decimals\"" + instead;
    if (scaled.outcome == ScalingOutcome::TooLarge) return "{\"read\":false,\"dpi\":null,\"why\":\"large\"" + instead;
    // The outcome is checked first, so this reason is left for text that scaled without trouble
    // but gave no positive resolution.
    if (scaled.dpiScaled <= 0) return "{\"read\":false,\"dpi\":null,\"why\":\"default\"" + instead;
    const double dpi = static_cast<double>(scaled.dpiScaled) / scaled.decimalScale;
    return "{\"read\":true,\"dpi\":" + jsonNumber(dpi) + "}";
}

std::string resolutionOffersJson(double nearDpi, double widthInches, double heightInches,
                                 int32_t columns, int32_t rows, double ratio)
{
    // With its own pixels the picture has a fixed pixel count at any resolution; otherwise the
    // count follows from the size in inches and changes with each offer.
    const bool ownPixels = columns > 0 && rows > 0;
    auto fits = [&](const std::string& text, int32_t& columnsThere, int32_t& rowsThere) {
        ConvertSettings settings;
        if (!settingsFor(text, settings)) return false;
        const double dpi = static_cast<double>(settings.xDpiScaled) / settings.xDecimalScale;
        columnsThere = ownPixels ? columns : pixelsAt(widthInches, dpi);
        rowsThere = ownPixels ? rows : pixelsAt(heightInches, dpi);
        return drawingFits(columnsThere, static_cast<uint32_t>(rowsThere), settings, ratio) == CONV_OK;
    };

    std::string exact = "null";
    // The resolution at which the columns fill the width: 600 columns over 2 inches give 300. It
    // is tested after rounding to text, and is handed over even when the drawing does not fit,
    // with `fits` telling which.
    if (ownPixels && widthInches > 0) {
        const std::string text = numberText(columns / widthInches, 2);
        int32_t c = 0, r = 0;
        const bool fitting = fits(text, c, r);
        exact = "{\"text\":" + jsonText(text) + ",\"fits\":" + (fitting ? "true" : "false") + "}";
    }

    // Whole-mil rows that fit, the finest first, split at the row height
    // nearDpi gives.
    struct Offer {
        int64_t mils;
        std::string text;
        int32_t columns, rows;
    };
    std::vector<Offer> finer, coarser;
    // A resolution of 300 gives about 3.33 mils, so rows of 3 mils count as finer and rows of 4 as
    // coarser. Without a positive nearDpi the split is at 0 and every height lands in `coarser`.
    const double nearMils = nearDpi > 0 ? 1000.0 / nearDpi : 0.0;
    for (int64_t mils : wholeMilRowHeights()) {
        Offer offer{mils, numberText(1000.0 / static_cast<double>(mils), 6), 0, 0};
        if (!fits(offer.text, offer.columns, offer.rows)) continue;
        (static_cast<double>(mils) < nearMils ? finer : coarser).push_back(offer);
    }
    std::vector<Offer> picked;
    // The finer rows nearest to nearDpi are at the end of their list, the coarser ones at the
    // start of theirs. The size is compared first because the unsigned subtraction would wrap on a
    // shorter list.
    const size_t finerFrom = finer.size() > OFFERS_EACH_SIDE ? finer.size() - OFFERS_EACH_SIDE : 0;
    picked.insert(picked.end(), finer.begin() + static_cast<std::ptrdiff_t>(finerFrom), finer.end());
    picked.insert(picked.end(), coarser.begin(),
                  coarser.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(coarser.size(), OFFERS_EACH_SIDE)));
    // Lowest resolution first: the coarsest rows first.
    std::reverse(picked.begin(), picked.end());

    std::string list;
    for (const Offer& offer : picked) {
        if (!list.empty()) list += ",";
        list += "{\"text\":" + jsonText(offer.text) + ",\"mils\":" + std::to_string(offer.mils) +
                ",\"columns\":" + std::to_string(offer.columns) + ",\"rows\":" + std::to_string(offer.rows) + "}";
    }
    return "{\"exact\":" + exact + ",\"wholeMil\":[" + list + "]}";
}

PlaceRectangles placeRectangles(const std::vector<FabPlace>& places, int32_t columns,
                                uint32_t rows, const ConvertSettings& settings, int16_t attribute,
                                double ratio)
{
    PlaceRectangles rectangles;
    // Without a resolution on both axes there is no pixel size to divide out, so both lists stay
    // empty.
    if (settings.xDpiScaled <= 0 || settings.yDpiScaled <= 0) return rectangles;
    const double xMils = static_cast<double>(settings.xMilsScaled) / settings.xDpiScaled;
    const double yMils = static_cast<double>(settings.yMilsScaled) / settings.yDpiScaled;
    for (const FabPlace& place : places) {
        // A place is one pixel thick and place.width is its length along its direction, so a place
        // running down has its length in rows.
        const bool across = place.direction == PlaceDirection::Across;
        const double placeColumns = across ? place.width : 1;
        const double placeRows = across ? 1 : place.width;
        rectangles.picture.insert(rectangles.picture.end(),
                                  {static_cast<double>(place.column), static_cast<double>(place.row),
                                   placeColumns, placeRows});
        // Mirroring swaps the ends of the run, so its length is subtracted too: in 100 columns, a
        // run of 5 from column 10 starts at column 85.
        const double firstColumn =
            attribute & ATTR_YMIRROR ? columns - place.column - placeColumns : place.column;
        // Picture rows count from the top and board Y from the bottom, so the unmirrored case is
        // the one that turns the row over: in 50 rows, the top row becomes 49. With ATTR_XMIRROR
        // the two turns cancel and the row stands.
        const double lowRow = attribute & ATTR_XMIRROR ? place.row : rows - place.row - placeRows;
        const double x0 = firstColumn * xMils, x1 = (firstColumn + placeColumns) * xMils;
        // The skew raises Y in proportion to X. One shift, taken at the middle of the rectangle,
        // serves both edges so that it stays upright: from 100 to 200 mils at a ratio of 0.1 it is
        // 15 mils.
        const double shift = (x0 + x1) / 2 * ratio;
        // Four numbers a place, in the order of `places`: left, right, low and high. Y is half a
        // row lower because a row is centred on its multiple of yMils, so row 0 reaches from -0.5
        // to 0.5 rows, while columns start at their edge.
        rectangles.board.insert(rectangles.board.end(),
                                {x0, x1, (lowRow - 0.5) * yMils + shift,
                                 (lowRow + placeRows - 0.5) * yMils + shift});
    }
    return rectangles;
}

std::string notesJson(const std::vector<Note>& notes)
{
    std::string list = "[";
    for (const Note& note : notes) {
        // The list already holds its opening bracket, so a length above 1 means that a note came
        // before.
        if (list.size() > 1) list += ',';
        list += "{\"kind\":";
        list += jsonText(noteKindName(note.kind));
        list += ",\"control\":";
        list += jsonText(noteControlName(note.control));
        list += ",\"text\":";
        list += jsonText(note.text);
        list += ",\"attribute\":";
        list += std::to_string(note.attribute);
        list += ",\"layer\":";
        list += std::to_string(note.layer);
        list += ",\"resolutions\":[";
        for (size_t k = 0; k < note.resolutions.size(); ++k) {
            if (k > 0) list += ',';
            list += jsonText(note.resolutions[k]);
        }
        list += "],\"sizeFactor\":";
        list += jsonNumber(note.sizeFactor);
        list += '}';
    }
    return list + "]";
}
