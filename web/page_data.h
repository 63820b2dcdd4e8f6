// What the page asks the program before and after a run, worked out by the
// program's own rules and handed over as data: the verdict on a bitmap's
// headers, a resolution as the program reads it, the resolutions that give
// a size with whole-mil rows and fit the file, and where the places below
// the minimum lie. The engine (engine.cpp) hands these to the page; they
// are plain functions so that the tests reach them natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "conversion_findings.h"
#include "convert_settings.h"
#include "notes.h"

// The verdict on the first `count` bytes of a file, as JSON:
//   {"bitmap":true,"columns":W,"rows":H,"xDpi":"96","yDpi":"96"}
// for a bitmap whose headers the program accepts (xDpi and yDpi are the
// stored pixels per metre as whole dots per inch, null where none is
// stored), or {"bitmap":false,"result":R} with the conversion's result code
// for one it refuses; R is CONV_BAD_BMP where the bytes are too few.
std::string bitmapVerdictJson(const uint8_t* bytes, size_t count);

// A resolution as typed, as the program reads it, as JSON:
//   {"read":true,"dpi":72.27} or
//   {"read":false,"dpi":null,"why":"decimals"|"large"|"default","defaultDpi":1000}
// "default" where the text reads as no positive number, at which the
// program asks whether to take its default resolution, defaultDpi.
std::string resolutionJson(const char* text);

// The resolutions that draw a picture `widthInches` by `heightInches`,
// as JSON. With `columns` and `rows` above 0 the picture keeps those
// pixels, and the size decides one exact resolution: its text, with at most
// two decimals, where the program reads it and the drawing fits the file:
//   {"exact":{"text":"254","fits":true},"wholeMil":[...]}
// With 0 the picture is drawn to the size at each resolution (its pixels
// follow the resolution) and "exact" is null. "wholeMil" lists up to two
// resolutions each side of `nearDpi` whose rows are whole mils and whose
// drawing fits the file, with tracks slanted by `ratio`, each as
//   {"text":"62.5","mils":16,"columns":W,"rows":H}
// lowest resolution first.
std::string resolutionOffersJson(double nearDpi, double widthInches, double heightInches,
                                 int32_t columns, int32_t rows, double ratio);

// Where the places below the minimum lie: for each place, in the order
// found, four numbers in `picture` (column, row, columns, rows, as a viewer
// shows the picture) and four in `board` (X0, X1, Y0, Y1 in mils, as the
// file's tracks lie: converted row k on Y k x row height, column c from X
// c x column width, both as the attribute's mirrors turn them, the skew
// moving Y by the middle X x ratio).
struct PlaceRectangles {
    std::vector<double> picture;
    std::vector<double> board;
};
PlaceRectangles placeRectangles(const std::vector<FabPlace>& places, int32_t columns,
                                uint32_t rows, const ConvertSettings& settings, int16_t attribute,
                                double ratio);

// The notes of a run as JSON records, in the order printed:
//   [{"kind":"row-height","control":"y-resolution","text":"Note: ...",
//     "attribute":-1,"layer":0,"resolutions":["250","200"],"sizeFactor":0}]
std::string notesJson(const std::vector<Note>& notes);
