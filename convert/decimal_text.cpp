#include "decimal_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Counts from 0 to 65535 on decimal text, the way an odometer does, which
// keeps the work small enough for every compiler's constant evaluation.
constexpr void increment(DecimalDigits& number)
{
    int k = number.length - 1;
    for (; k >= 0 && number.text[k] == '9'; --k) number.text[k] = '0';
    if (k >= 0) {
        ++number.text[k];
        return;
    }
    for (int m = number.length; m > 0; --m) number.text[m] = number.text[m - 1];
    number.text[0] = '1';
    ++number.length;
}

constexpr DecimalDigitsTable makeDecimalDigits()
{
    DecimalDigitsTable table{};
    DecimalDigits number{{'0'}, 1};
    for (DecimalDigits& entry : table.entry) {
        entry = number;
        entry.text[entry.length] = ' ';
        increment(number);
    }
    return table;
}

}  // namespace

// Worked out by the compiler, so the table costs nothing at run time.
constinit const DecimalDigitsTable DECIMAL_DIGITS = makeDecimalDigits();

char* appendDecimal(char* out, int64_t value)
{
    // Work on the magnitude as unsigned so that INT64_MIN needs no care.
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0 - magnitude;
    }
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) *out++ = digits[--count];
    return out;
}

// A value lies exactly halfway between two hundredths only when it is an odd
// number of eighths: k/100 + 1/200 = (2k + 1)/200 is a binary fraction only
// when 25 divides 2k + 1, which leaves an odd count of 1/8.
static bool isOddEighths(double value, int64_t& eighths)
{
    double scaled = value * 8.0;  // exact: a power of two
    if (!(std::fabs(scaled) < 9.0e15) || scaled != std::trunc(scaled)) return false;
    eighths = static_cast<int64_t>(scaled);
    return (eighths % 2) != 0;
}

int formatTwoDecimals(char* out, size_t size, double value, int width)
{
    int64_t eighths = 0;
    if (!isOddEighths(value, eighths)) {
        int length = std::snprintf(out, size, "%*.2f", width, value);
        return (length < 0 || static_cast<size_t>(length) >= size) ? -1 : length;
    }
    // eighths x 12.5 hundredths, rounded away from zero.
    uint64_t magnitude = static_cast<uint64_t>(eighths < 0 ? -eighths : eighths);
    uint64_t hundredths = (magnitude * 25 + 1) / 2;
    char text[40];
    int length = std::snprintf(text, sizeof text, "%s%llu.%02llu", eighths < 0 ? "-" : "",
                               static_cast<unsigned long long>(hundredths / 100),
                               static_cast<unsigned long long>(hundredths % 100));
    int padding = width > length ? width - length : 0;
    if (static_cast<size_t>(padding + length) >= size) return -1;
    std::memset(out, ' ', static_cast<size_t>(padding));
    std::memcpy(out + padding, text, static_cast<size_t>(length) + 1);
    return padding + length;
}
