// Notes for the board designer: one line each on standard error, in plain
// words, each naming the fix, for what the program accepts but a board maker
// or a PCB program would not. They never change standard output, the PCB
// file or the exit status.
#pragma once

#include <cstdint>
#include <cstdio>

#include "conversion_findings.h"
#include "convert_settings.h"

// The narrowest feature and gap board makers commonly make on `layer`, in
// mils: copper and the multilayer 5, overlays 6; 0 for the board outline and
// the keep-out layer, which are not made as drawn features.
int32_t boardMakerMinimumMils(int16_t layer);

// Before the conversion: the layer argument as typed (nullptr when there is
// none) and as read, when it is no layer.
void noteLayerOutOfRange(const char* layerArgument, int16_t layer);

// After "Open <Bmp> error!" and "Creating <PCB> error!": the system's reason,
// `error` being errno as the failed open left it.
void noteWhyNotOpened(const char* bitmapName, int error);
void noteWhyNotCreated(const char* pcbName, int error);

// After the closing message: the notes on what the conversion found, with
// the process-wide layer and skew ratio it was made with.
void printConversionNotes(ConvertResult result, FILE* bitmapFile, const char* bitmapName,
                          const ConvertSettings& settings, int16_t attribute,
                          const ConversionFindings& findings);
