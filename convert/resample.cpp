#include "resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Intermediate values carry 8 bits below the grey level, so that the
// second pass does not round what the first one already rounded.
constexpr int64_t FRACTION = 256;

// One new pixel as a weighted sum of old ones: `first` and its weights.
struct Taps {
    uint32_t first = 0;
    std::vector<int64_t> weights;
    int64_t total = 0;
};

// The taps of every new pixel along an axis of `from` old pixels made `to`.
std::vector<Taps> axisTaps(uint32_t from, uint32_t to) {
    std::vector<Taps> taps(to);
    const int64_t source = from;
    const int64_t target = to;
    for (int64_t i = 0; i < target; ++i) {
        Taps& t = taps[size_t(i)];
        if (to < from) {
            // The new pixel covers [i·from, (i+1)·from) in units of 1/to of an
            // old pixel; old pixel j covers [j·to, (j+1)·to).
            const int64_t begin = i * source;
            const int64_t end = begin + source;
            const int64_t j0 = begin / target;
            const int64_t j1 = (end - 1) / target;
            t.first = uint32_t(j0);
            for (int64_t j = j0; j <= j1; ++j) {
                const int64_t overlap = std::min(end, (j + 1) * target) - std::max(begin, j * target);
                t.weights.push_back(overlap);
            }
            t.total = source;
        } else {
            // The new pixel's centre, (i + ½)·from/to − ½ old pixels, as a
            // numerator over 2·to.
            const int64_t denominator = 2 * target;
            const int64_t numerator = (2 * i + 1) * source - target;
            if (numerator <= 0) {
                t.first = 0;
                t.weights = {denominator};
            } else {
                const int64_t j = numerator / denominator;
                const int64_t part = numerator - j * denominator;
                if (j + 1 >= source || part == 0) {
                    t.first = uint32_t(std::min(j, source - 1));
                    t.weights = {denominator};
                } else {
                    t.first = uint32_t(j);
                    t.weights = {denominator - part, part};
                }
            }
            t.total = denominator;
        }
    }
    return taps;
}

}  // namespace

GreyPicture resampled(GreyPicture picture, uint32_t width, uint32_t height) {
    if (width == picture.width && height == picture.height) return picture;
    const std::vector<Taps> across = axisTaps(picture.width, width);
    const std::vector<Taps> down = axisTaps(picture.height, height);

    // Across each old row, into values of FRACTION steps per grey level.
    std::vector<uint16_t> rows(size_t(width) * picture.height);
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t* in = picture.pixels.data() + size_t(y) * picture.width;
        uint16_t* out = rows.data() + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            const Taps& t = across[x];
            int64_t sum = 0;
            for (size_t k = 0; k < t.weights.size(); ++k) sum += t.weights[k] * in[t.first + k];
            out[x] = uint16_t((sum * FRACTION + t.total / 2) / t.total);
        }
    }
    // Then down each new column, rounded to the nearest grey level.
    GreyPicture result;
    result.width = width;
    result.height = height;
    result.pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const Taps& t = down[y];
        uint8_t* out = result.pixels.data() + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            int64_t sum = 0;
            for (size_t k = 0; k < t.weights.size(); ++k) sum += t.weights[k] * rows[(t.first + k) * size_t(width) + x];
            const int64_t scale = t.total * FRACTION;
            out[x] = uint8_t((sum + scale / 2) / scale);
        }
    }
    return result;
}

PixelSize pixelsForSize(double pictureWidth, double pictureHeight, double inches, bool alongWidth,
                        double dpiX, double dpiY) {
    const double aspect = pictureWidth / pictureHeight;
    const double widthInches = alongWidth ? inches : inches * aspect;
    const double heightInches = alongWidth ? inches / aspect : inches;
    const auto side = [](double pixels) {
        const double whole = std::round(pixels);
        if (!(whole < double(PICTURE_MAX_SIDE) + 1)) return PICTURE_MAX_SIDE + 1;
        return whole < 1 ? uint32_t(1) : uint32_t(whole);
    };
    return {side(widthInches * dpiX), side(heightInches * dpiY)};
}
