/*
 * Tries the resolution as a double first, and only when that finds no whole number falls back on
 * exact arithmetic over the typed digits. The first way cannot tell why it failed, so both
 * refusals, too many decimals and too large, come from the second.
 */
#include "resolution_scaling.h"

#include <string>

#include "number_text.h"

static bool truncatesInto32Bits(double value)
{
    // Strict bounds one beyond the int32_t range, since the cast drops the fraction: 2147483647.5
    // still fits. NaN fails the comparison, so it never reaches the cast.
    return value > -2147483649.0 && value < 2147483648.0;
}

// The loop of repeated multiplication by 10.0; false when it does not meet
// a whole number within the limits.
static bool scaleByMultiplying(double value, ScaledResolution& scaled)
{
    int32_t decimalScale = 1;
    for (;;) {
        if (!truncatesInto32Bits(value)) return false;
        int32_t whole = static_cast<int32_t>(value);
        if (static_cast<double>(whole) == value) {
            scaled = ScaledResolution{ScalingOutcome::Whole, whole, decimalScale};
            return true;
        }
        if (decimalScale == MAX_DECIMAL_SCALE) return false;
        decimalScale *= 10;
        value *= 10.0;
    }
}

// The typed number as digits x 10^power, exactly, with the digits free of
// leading and trailing zeros.
static ScaledResolution scaleTypedDigits(const DecimalText& typed)
{
    std::string digits = typed.digits;
    // 72.27 gives digits 7227 and power -2, hence scale 100 and whole 7227.
    int64_t power = int64_t{typed.exponent} - typed.fractionDigits;
    size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return ScaledResolution{ScalingOutcome::Whole, 0, 1};
    digits.erase(0, first);
    while (digits.back() == '0') {
        digits.pop_back();
        ++power;
    }
    if (power < -6) return ScaledResolution{ScalingOutcome::TooManyDecimals, 0, 1};
    int32_t decimalScale = 1;
    for (int64_t k = power; k < 0; ++k) decimalScale *= 10;
    // Ten zeros after at least one digit already exceed the 10-digit limit below, so a huge
    // exponent cannot build a huge string.
    if (power > 0) digits.append(static_cast<size_t>(power > 10 ? 10 : power), '0');
    const int64_t limit = typed.negative ? 2147483648LL : 2147483647LL;
    if (digits.size() > 10) return ScaledResolution{ScalingOutcome::TooLarge, 0, 1};
    int64_t magnitude = std::stoll(digits);
    if (magnitude > limit) return ScaledResolution{ScalingOutcome::TooLarge, 0, 1};
    int64_t whole = typed.negative ? -magnitude : magnitude;
    return ScaledResolution{ScalingOutcome::Whole, static_cast<int32_t>(whole), decimalScale};
}

ScaledResolution scaleResolution(const char* text)
{
    ScaledResolution scaled;
    if (scaleByMultiplying(readReal(text), scaled)) return scaled;
    return scaleTypedDigits(scanDecimal(text));
}
