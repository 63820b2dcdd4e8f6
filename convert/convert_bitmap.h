// The whole conversion of one bitmap into one PCB file.
#pragma once

#include <cstdio>

#include "conversion_findings.h"
#include "convert_settings.h"

// Converts the 1-bit BMP read from bitmapFile into a Protel Autotrax ASCII
// PCB file written to pcbFile. bitmapFile is open for binary reading (its
// position does not matter); pcbFile is a binary stream at its start on
// which nothing has been done yet (the conversion switches off its stdio
// buffer and does its own): a new empty file, or one written in place,
// whose old content is cut off only when the header line is about to be
// written. Prints the resolution dialogue and the header report on standard
// output, never a failure message.
// Returns CONV_OK when the PCB file is complete; on any other result the PCB
// file is left as it came, or with length 0 once the header line was due.
// Neither file is closed.
// With `findings`, also reports what it found out about the bitmap, the
// narrowest features among it, measured in the same pass over the rows.
ConvertResult convertBitmap(FILE* bitmapFile, FILE* pcbFile, ConvertSettings& settings,
                            ConversionFindings* findings = nullptr);

// Whether a drawing of `columns` by `rowCount` pixels at these settings,
// with tracks slanted by `ratio`, fits the file's coordinate fields, as the
// conversion judges it: CONV_OK, or CONV_TOO_WIDE or CONV_TOO_TALL, what the
// conversion of such a bitmap returns.
ConvertResult drawingFits(int32_t columns, uint32_t rowCount, const ConvertSettings& settings,
                          double ratio);

// Whether the conversion asks if the default resolution is to be taken
// instead of these settings' (one of them is not positive).
bool asksForDefaultResolution(const ConvertSettings& settings);
