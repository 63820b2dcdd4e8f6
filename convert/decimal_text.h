// Numbers as decimal text, written straight into a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Writes value in plain decimal (minus sign when negative, nothing else) at
// out and returns the end of what was written; at most 20 characters.
char* appendDecimal(char* out, int64_t value);

// The decimal text of every value 0..65535: entry v holds its digits from
// byte 0 on, then a blank, and the count of digits in byte 7, so that one
// 8-byte copy writes the number, or the number and a blank.
struct DecimalDigits {
    char text[7];
    uint8_t length;
};
struct DecimalDigitsTable {
    DecimalDigits entry[65536];
};
extern const DecimalDigitsTable DECIMAL_DIGITS;

// appendDecimal for 0 <= value <= 65535, which it does not check. It copies
// 8 bytes to out, so out needs 8 bytes of room; what lies behind the digits
// is scratch for the caller to overwrite.
inline char* appendDecimalUpTo65535Unchecked(char* out, uint32_t value)
{
    const DecimalDigits& digits = DECIMAL_DIGITS.entry[value];
    std::memcpy(out, &digits, 8);
    return out + digits.length;
}

// The same followed by one blank.
inline char* appendDecimalAndBlankUpTo65535Unchecked(char* out, uint32_t value)
{
    const DecimalDigits& digits = DECIMAL_DIGITS.entry[value];
    std::memcpy(out, &digits, 8);
    return out + digits.length + 1;
}

// appendDecimal, through the table when 0 <= value <= 65535. Needs 20 bytes
// of room at out (what lies behind the digits is scratch).
inline char* appendDecimalFast(char* out, int64_t value)
{
    if (static_cast<uint64_t>(value) <= 65535u)
        return appendDecimalUpTo65535Unchecked(out, static_cast<uint32_t>(value));
    return appendDecimal(out, value);
}

// appendDecimalFast followed by one blank; needs 21 bytes of room.
inline char* appendDecimalAndBlankFast(char* out, int64_t value)
{
    if (static_cast<uint64_t>(value) <= 65535u)
        return appendDecimalAndBlankUpTo65535Unchecked(out, static_cast<uint32_t>(value));
    out = appendDecimal(out, value);
    *out = ' ';
    return out + 1;
}

// Formats value like printf's "%*.2f" with the given width, except that a
// value exactly halfway between two hundredths is rounded away from zero
// (0.125 gives "0.13"; printf would round to even). Returns the length,
// or -1 when `size` is too small.
int formatTwoDecimals(char* out, size_t size, double value, int width);
