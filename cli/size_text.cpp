/*
 * Reads a number, then an optional unit, skipping blanks around both, and converts to inches; text
 * that does not fit that pattern gives 0.
 */
#include "size_text.h"

#include <cctype>
#include <cstdlib>
#include <string>

double sizeInches(const char* text) {
    std::string s(text ? text : "");
    size_t at = 0;
    const auto blanks = [&]() {
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    };
    blanks();
    // Digits with at most one point or comma, at least one digit.
    std::string number;
    bool point = false, digit = false;
    // No sign is accepted, so -5 stops at once without a digit. A second point ends the number
    // too: 1.2.3 leaves .3 as the unit, which matches no name.
    while (at < s.size()) {
        const char c = s[at];
        if (std::isdigit(static_cast<unsigned char>(c))) digit = true;
        else if ((c == '.' || c == ',') && !point) point = true;
        else break;
        number += c == ',' ? '.' : c;
        ++at;
    }
    if (!digit) return 0;
    blanks();
    std::string unit;
    while (at < s.size() && !std::isspace(static_cast<unsigned char>(s[at]))) {
        unit += char(std::tolower(static_cast<unsigned char>(s[at])));
        ++at;
    }
    blanks();
    // Text after the unit, as in 30 mm x, refuses the whole size.
    if (at != s.size()) return 0;
    const double value = std::strtod(number.c_str(), nullptr);
    if (!(value > 0)) return 0;
    // The empty name catches a number without a unit: 30 becomes 30 / 25.4, about 1.18 inches.
    static const char* const millimetres[] = {"", "mm", "millimeter", "millimeters", "millimetre", "millimetres"};
    static const char* const centimetres[] = {"cm", "centimeter", "centimeters", "centimetre", "centimetres"};
    static const char* const inches[] = {"in", "inch", "inches", "\""};
    for (const char* name : millimetres)
        if (unit == name) return value / 25.4;
    for (const char* name : centimetres)
        if (unit == name) return 10 * value / 25.4;
    for (const char* name : inches)
        if (unit == name) return value;
    return 0;
}
