/*
 * Walks a row pixel by pixel, keeping the current run as a signed pixel count: positive over set
 * pixels, negative over clear ones. Each change of pixel, and the end of the row, closes the run
 * into mils; negation and reversal come last, on the finished list.
 */
#include "reference_encoder.h"

#include <cstddef>
#include <utility>

#include "convert_settings.h"

std::vector<int16_t> encodeRowPixelByPixel(const std::vector<uint8_t>& row, uint32_t width,
                                           float xMilsPerPixel, uint8_t style)
{
    const double scale = xMilsPerPixel;
    auto pixel = [&](uint32_t i) { return (row[i / 8] & (0x80 >> (i % 8))) != 0; };
    std::vector<int16_t> list;
    int32_t placedMils = 0;
    auto close = [&](int32_t run, uint32_t i, bool positiveSide) {
        placedMils += run < 0 ? -run : run;
        int32_t target = static_cast<int32_t>(i * scale);
        // At 1.5 mils per pixel, a set pixel and then a clear one scale to 1 mil each; the second
        // must end at 3, not 2, so it becomes -2 and truncation does not add up.
        if (target != placedMils) {
            run += positiveSide ? target - placedMils : placedMils - target;
            placedMils = target;
        }
        // 70000 becomes 32767, 32767 and 4466. Stopping at -32767 on the other side keeps the
        // later negation within int16_t.
        for (; positiveSide && run > 32767; run -= 32767) list.push_back(32767);
        for (; !positiveSide && run < -32767; run += 32767) list.push_back(-32767);
        list.push_back(static_cast<int16_t>(run));
    };
    auto scaled = [&](int32_t run) { return static_cast<int32_t>(run * scale); };
    int32_t run = pixel(0) ? 1 : -1;
    for (uint32_t i = 1; i < width; ++i) {
        if (pixel(i) && run > 0) {
            run += 1;
        } else if (pixel(i)) {
            close(scaled(run), i, false);
            run = 1;
        } else if (run < 0) {
            run -= 1;
        } else {
            close(scaled(run), i, true);
            run = -1;
        }
    }
    close(scaled(run), width, scaled(run) > 0);
    if (style & STYLE_TRACK_ZERO)
        for (int16_t& entry : list) entry = static_cast<int16_t>(-entry);
    if (style & STYLE_REVERSE_ROW)
        for (size_t j = 0; j < list.size() / 2; ++j) std::swap(list[j], list[list.size() - 1 - j]);
    return list;
}
