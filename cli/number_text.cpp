#include "number_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

static const char* scanDigits(const char* p, std::string& digits)
{
    while (isDigit(*p)) digits += *p++;
    return p;
}

// An exponent belongs to the number only when at least one digit follows
// the 'e' and its sign; otherwise reading stops before the 'e'.
static const char* scanExponent(const char* p, int32_t& exponent)
{
    if (*p != 'e' && *p != 'E') return p;
    const char* q = p + 1;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (!isDigit(*q)) return p;
    int32_t value = 0;
    for (; isDigit(*q); ++q)
        if (value < 999999) value = value * 10 + (*q - '0');
    if (value > 999999) value = 999999;
    exponent = negative ? -value : value;
    return q;
}

DecimalText scanDecimal(const char* text)
{
    DecimalText result;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') result.negative = *p++ == '-';
    p = scanDigits(p, result.digits);
    if (*p == '.') {
        size_t whole = result.digits.size();
        p = scanDigits(p + 1, result.digits);
        result.fractionDigits = static_cast<int32_t>(result.digits.size() - whole);
    }
    if (result.digits.empty()) return DecimalText{};
    p = scanExponent(p, result.exponent);
    result.found = true;
    result.number.assign(start, p);
    return result;
}

double readReal(const char* text)
{
    DecimalText decimal = scanDecimal(text);
    // Only the decimal characters reach strtod, so none of its other forms
    // (hexadecimal, infinity, nan) can be recognised.
    return decimal.found ? std::strtod(decimal.number.c_str(), nullptr) : 0.0;
}

int16_t readInteger16(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Arithmetic modulo 2^16 keeps exactly the low 16 bits of any length of
    // digits.
    uint16_t value = 0;
    for (; isDigit(*p); ++p) value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*p - '0'));
    if (negative) value = static_cast<uint16_t>(0u - value);
    return static_cast<int16_t>(value);
}

std::string numberText(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string shown = text;
    if (shown.find('.') != std::string::npos) {
        shown.erase(shown.find_last_not_of('0') + 1);
        if (shown.back() == '.') shown.pop_back();
    }
    return shown;
}
