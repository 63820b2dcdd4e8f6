// A resolution in dots per inch, turned into the whole number and power of
// ten that the conversion settings carry.
#pragma once

#include <cstdint>

enum class ScalingOutcome {
    Whole,            // dpiScaled / decimalScale is the resolution
    TooManyDecimals,  // it needs more than six decimals
    TooLarge,         // its whole number does not fit 32 bits
};

struct ScaledResolution {
    ScalingOutcome outcome = ScalingOutcome::Whole;
    int32_t dpiScaled = 0;
    int32_t decimalScale = 1;
};

// The largest decimal scale whose thousandfold still fits 32 bits.
constexpr int32_t MAX_DECIMAL_SCALE = 1000000;

// Reads text as a real number and multiplies it by ten until it is whole,
// with a decimal scale of at most MAX_DECIMAL_SCALE and the value within
// 32 bits. Where the doubles drift off the whole number on the way (72.27 x 10
// is 722.6999...), the decimals as typed decide instead: the smallest power
// of ten that makes the typed number whole. Text that is no number reads as
// 0 with scale 1.
ScaledResolution scaleResolution(const char* text);
