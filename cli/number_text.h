// Numbers typed on the command line or at a prompt, read the way the
// program has always read them: decimal text only.
#pragma once

#include <cstdint>
#include <string>

// The decimal number at the start of a text: leading white space, an
// optional sign, digits with at most one decimal point (at least one digit),
// an optional exponent. Words, "inf", "nan" and hexadecimal are not numbers
// here.
struct DecimalText {
    bool found = false;         // the text begins with a number
    bool negative = false;
    std::string digits;         // every digit of the number as typed, without the point
    int32_t fractionDigits = 0; // how many of them stand after the point
    int32_t exponent = 0;       // the typed exponent, held within +-999999
    std::string number;         // the characters that form the number
};

DecimalText scanDecimal(const char* text);

// The value of the number at the start of text, 0.0 when there is none.
// Reading stops at the first character that does not belong to the number.
double readReal(const char* text);

// A decimal integer after leading blanks and tabs, with an optional sign;
// 0 when no digit follows. Only the low 16 bits of the value are kept, as a
// signed number (65537 reads as 1).
int16_t readInteger16(const char* text);

// A number with at most `decimals` decimals (rounded), without trailing
// zeros: 62.5, 333.33, 1000.
std::string numberText(double value, int decimals);
