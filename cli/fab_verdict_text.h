// A board maker's verdict on a bitmap's art as the programs tell it, on
// standard error: quillet-check, and quillet-footprint with --fab.
#pragma once

#include <string>

#include "fab_verdict.h"

// One line when the art keeps every rule, or each broken rule with the
// maker's figure, the art's narrowest and its first places in mm; on
// silkscreen the share of its box and of the board the art covers.
// `boardAsked` says how the board's size is given ("with --board WxH").
std::string fabVerdictText(const FabVerdict& verdict, const FabJudging& judging, const char* bitmapName,
                           const char* boardAsked);

// fabVerdictText on standard error, the size asked for with --board WxH.
void printFabVerdict(const FabVerdict& verdict, const FabJudging& judging, const char* bitmapName);

// Why the bitmap could not be judged, as a sentence, for a result of
// judgeBitmap other than CONV_OK.
std::string fabRefusal(ConvertResult result, const char* bitmapName, const FabJudging& judging);
