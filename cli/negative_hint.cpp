/*
 * Prints a note on standard error when the palette entry drawn as copper is the lighter one;
 * headers that cannot be read end it silently.
 */
#include "negative_hint.h"

#include "bmp_header.h"
#include "convert_settings.h"

void hintWhenCopperIsLighter(FILE* bitmapFile, const char* bitmapName, uint8_t style,
                             int16_t attribute)
{
    BmpHeaders headers;
    if (!readBmpHeaders(bitmapFile, headers)) return;
    int copperEntry = (style & STYLE_TRACK_ZERO) ? 0 : 1;
    if (!paletteEntryIsLighter(headers, copperEntry)) return;
    // The mirror bits stay and the negative bit flips, so 1 becomes 5; other bits are dropped.
    int other = (attribute & (ATTR_XMIRROR | ATTR_YMIRROR | ATTR_NEGATIVE)) ^ ATTR_NEGATIVE;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Note: the copper of '%s' is its lighter colour, so it may look negative;"
                 " attribute %d draws the darker pixels instead.\n",
                 bitmapName, other);
}
