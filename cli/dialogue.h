// The program's own side of the console dialogue: the banner, the usage
// text, the prompts and their replies, warnings, questions and the closing
// messages.
#pragma once

#include <string>

#include "convert_settings.h"
#include "resolution_scaling.h"

constexpr char PROGRAM_TITLE[] = "VORN(R) Quillet - Version 2.1\n";

// The rule, the title, two notice lines and the rule again.
void printBanner(const char* title);

// The program's name as the usage text shows it: the invocation path after
// its last '/' or '\', extension included; "quillet" when that is empty.
std::string programNameOf(const char* invocationPath);

// Eight pieces, each opening with a line end; the last one has none.
void printUsage(const std::string& programName);

// The longest reply line taken, without its line end.
constexpr size_t REPLY_MAX_BYTES = 4096;

// Prints the prompt and reads the reply into `reply`: the line without its
// line end; an empty text at end of input. False when the line is longer
// than REPLY_MAX_BYTES: the reading stops there, holding no more of it.
bool askReply(const char* prompt, std::string& reply);

// Says that a resolution reply is too long, without repeating it.
void printReplyTooLong(char axis);

// Says why a resolution reply cannot be used; `axis` is 'X' or 'Y'.
void printResolutionRefusal(char axis, const std::string& reply, ScalingOutcome outcome);

void printSkewRatioWarning(double rejected);

void printOverwriteQuestion(const char* pcbName);

void printOpenError(const char* bitmapName);
void printCreateError(const char* pcbName);
// The PCB file named is the bitmap (the same name, or a link to it).
void printSameFileError(const char* pcbName);
// The PCB name was taken, or given another file, after it was looked at for
// the overwrite question: nothing is written.
void printChangedError(const char* pcbName);

// The closing message for a conversion result (none for CONV_DECLINED or a
// code without one). `bitmapName` and `pcbName` as the user typed them.
void printResultMessage(ConvertResult result, const char* bitmapName, const char* pcbName);
