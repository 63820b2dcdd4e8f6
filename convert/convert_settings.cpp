/*
 * Translates attribute bits into style bits and derives the horizontal scale from the settings.
 */
#include "convert_settings.h"

int16_t layerNumber = 1;
double skewRatio = 0.0;

uint8_t styleFromAttribute(int16_t attribute)
{
    uint8_t style = 0;
    if (attribute & ATTR_XMIRROR) style |= STYLE_FLIP_ROWS;
    if (attribute & ATTR_YMIRROR) style |= STYLE_REVERSE_ROW;
    // This bit is inverted: an attribute of 0 gives STYLE_TRACK_ZERO alone.
    if (!(attribute & ATTR_NEGATIVE)) style |= STYLE_TRACK_ZERO;
    return style;
}

float xMilsPerPixelOf(const ConvertSettings& settings)
{
    return static_cast<float>(static_cast<double>(settings.xMilsScaled) /
                              static_cast<double>(settings.xDpiScaled));
}
