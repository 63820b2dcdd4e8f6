// A hint for the most common surprise: the palette decides nothing, so a
// picture whose copper pixels are the lighter colour comes out negative.
#pragma once

#include <cstdint>
#include <cstdio>

// Reads the palette of the open bitmap and, when the pixels that became
// copper under `style` are the lighter of the two colours, prints one line on
// standard error that names the attribute drawing the darker ones instead.
void hintWhenCopperIsLighter(FILE* bitmapFile, const char* bitmapName, uint8_t style,
                             int16_t attribute);
