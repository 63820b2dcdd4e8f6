// What a conversion finds out about the bitmap on its way, for the notes
// that the program prints after it. Asking for it changes nothing of what
// the conversion writes, prints or returns.
#pragma once

#include <cstdint>
#include <vector>

#include "bmp_header.h"
#include "fab_measure.h"

// Told of every pass as it is written, with writePass's arguments (see
// passTracks): for a front end that shows the drawing as it is drawn.
struct PassObserver {
    void (*passWritten)(void* context, int32_t rowY, const int16_t* runList, int32_t runCount,
                        int32_t width) = nullptr;
    void* context = nullptr;
};

struct ConversionFindings {
    // Asked for: features and gaps narrower than this many mils are found,
    // as board makers find them, with a disc that wide (0 finds none).
    int32_t minimumMils = 0;

    bool headersRead = false;  // `headers` holds the file's headers
    BmpHeaders headers;
    bool measured = false;  // every row was converted and measured
    FabTally fab;           // the places too thin and too narrow, and the drawing's extent
    // Asked for: how many places below the minimum to keep. The first of
    // them, in the order found, as the picture shows them: column 0 at the
    // left, row 0 at the top, whatever the mirror settings and the order of
    // the stored rows.
    uint32_t placesWanted = 0;
    std::vector<FabPlace> places;

    // Asked for: told of each pass as it is written (none when null).
    const PassObserver* passObserver = nullptr;
};
