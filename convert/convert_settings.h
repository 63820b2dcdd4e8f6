// What passes between the command line and the conversion: the settings
// record, the style bits, the result codes and the two process-wide settings.
#pragma once

#include <cstdint>

// A resolution in dots per inch travels as the fraction
// xDpiScaled / xDecimalScale, so that the vertical schedule can be worked out
// in whole numbers; one pixel measures xMilsScaled / xDpiScaled mils.
struct ConvertSettings {
    uint8_t style = 0;          // STYLE_* bits
    int32_t xDpiScaled = 0;     // resolution x decimal scale, a whole number
    int32_t yDpiScaled = 0;
    int32_t xMilsScaled = 0;    // 1000 x xDecimalScale
    int32_t yMilsScaled = 0;    // 1000 x yDecimalScale
    int32_t xDecimalScale = 1;  // the power of ten that made the resolution whole
    int32_t yDecimalScale = 1;
};

// The resolution, on both axes, that the conversion offers to take where
// one is not positive.
constexpr int32_t DEFAULT_DPI = 1000;

// Mils per pixel across, xMilsScaled / xDpiScaled rounded once to single
// precision: the one scale of the width limit and of the run encoder.
float xMilsPerPixelOf(const ConvertSettings& settings);

// The widest row the conversion takes, in pixels and in mils.
constexpr int32_t WIDEST_ROW = 65535;

// Style bits of ConvertSettings::style.
constexpr uint8_t STYLE_TRACK_ZERO = 0x04;   // pixels whose bit is 0 become tracks
constexpr uint8_t STYLE_FLIP_ROWS = 0x40;    // last stored row first: mirror about X
constexpr uint8_t STYLE_REVERSE_ROW = 0x80;  // every row's runs reversed: mirror about Y
constexpr uint8_t STYLE_UNSUPPORTED_MASK = 0x3B;

// Bits of the attribute number typed on the command line.
constexpr int16_t ATTR_XMIRROR = 1;
constexpr int16_t ATTR_YMIRROR = 2;
constexpr int16_t ATTR_NEGATIVE = 4;

using ConvertResult = int16_t;

constexpr ConvertResult CONV_OK = 0;
constexpr ConvertResult CONV_DECLINED = 1;
constexpr ConvertResult CONV_BAD_BMP = -1;
constexpr ConvertResult CONV_NOT_MONO = -2;
constexpr ConvertResult CONV_COMPRESSED = -3;
constexpr ConvertResult CONV_TOO_WIDE = -4;
constexpr ConvertResult CONV_NO_MEMORY = -5;
constexpr ConvertResult CONV_BAD_STYLE = -6;
constexpr ConvertResult CONV_WRITE_ERROR = -7;  // the PCB file could not be written
constexpr ConvertResult CONV_TOO_TALL = -8;     // the drawing's Y would pass 32 bits

// The style that an attribute number asks for; bits other than 1, 2 and 4
// of the attribute are ignored.
uint8_t styleFromAttribute(int16_t attribute);

// The Protel Autotrax layers.
constexpr int16_t LAYER_FIRST = 1;
constexpr int16_t LAYER_LAST = 13;
constexpr bool isAutotraxLayer(int16_t layer) { return layer >= LAYER_FIRST && layer <= LAYER_LAST; }

// Set once by main before the conversion; read by the track writer.
extern int16_t layerNumber;  // Protel layer LAYER_FIRST..LAYER_LAST of every track
extern double skewRatio;     // -1..1: each end's Y moves by X x skewRatio
