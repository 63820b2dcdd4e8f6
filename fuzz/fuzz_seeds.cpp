#include "fuzz_seeds.h"

#include <string>

#include "bmp_fixture.h"
#include "fuzz_input.h"

namespace {

std::vector<uint8_t> seed(const FuzzCase& c, const std::vector<uint8_t>& bitmap)
{
    std::vector<uint8_t> bytes = makeFuzzPrefix(c);
    bytes.insert(bytes.end(), bitmap.begin(), bitmap.end());
    return bytes;
}

FuzzCase at(int32_t xDpiScaled, int32_t xDecimalScale, int32_t yDpiScaled, int32_t yDecimalScale,
            uint8_t style, int16_t layer = 1, double ratio = 0.0, uint8_t key = 'Y',
            uint32_t writeLimit = 0)
{
    FuzzCase c;
    c.settings = scaledSettings(xDpiScaled, xDecimalScale, yDpiScaled, yDecimalScale, style);
    c.layer = layer;
    c.ratio = ratio;
    c.key = key;
    c.writeLimit = writeLimit;
    return c;
}

// A 300 x 20 picture with runs of every length from 1 up, so that rows hold
// many entries and the scale's truncation matters.
std::vector<std::string> detailedPicture()
{
    std::vector<std::string> rows;
    for (int r = 0; r < 20; ++r) {
        std::string row;
        for (int run = 1 + r % 3; row.size() < 300; ++run)
            row += std::string(static_cast<size_t>(run), row.size() % 2 ? '#' : '.');
        rows.push_back(row.substr(0, 300));
    }
    return rows;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    const std::vector<uint8_t> letter = makeBmp(LETTER_F);
    BmpLayout v4TopDown;
    v4TopDown.infoSize = 108;
    v4TopDown.topDown = true;
    v4TopDown.dropLastPadding = true;
    BmpLayout v5Trailing;
    v5Trailing.infoSize = 124;
    v5Trailing.trailingBytes = 9;
    v5Trailing.extraGap = 4;

    std::vector<std::vector<uint8_t>> seeds = {
        seed(at(1000, 1, 1000, 1, 0x04), letter),
        seed(at(7514, 10, 3001, 10, 0xC4, 13, 0.3), letter),
        seed(at(300, 1, 600, 1, 0x40, 7, -0.25), makeBmp(LETTER_F, v4TopDown)),
        seed(at(2000, 1, 2000, 1, 0x80, 2, 1.0), makeBmp(LETTER_F, v5Trailing)),
        seed(at(0, 1, 300, 1, 0x04, 1, 0.0, 'Y'), letter),
        seed(at(-5, 10, 300, 1, 0x04, 1, 0.0, 'y'), letter),
        seed(at(7, 1, 7, 1, 0x00, 1, -1.0), makeBmp(detailedPicture())),
        seed(at(3005, 10, 15, 10, 0xC0, 5, 0.5), makeBmp(detailedPicture())),
        seed(at(1000, 1, 1000, 1, 0x01), letter),
    };
    // Rows at the edges of the encoder: 16400 pixels of alternating colour
    // (more entries than a row of 16380 could hold), and a row just inside
    // the width limit (6553 pixels at 10 mils, 65530 mils) whose padding
    // bits are copper too, one pixel short of a track beyond 65535 mils.
    std::string alternating;
    while (alternating.size() < 16400) alternating += "#.";
    seeds.push_back(seed(at(1000, 1, 1000, 1, 0x00), makeBmp({alternating})));
    seeds.push_back(seed(at(100, 1, 1000, 1, 0x04), makeBmp({std::string(6553, '.')})));
    // A PCB file that takes only 48 bytes: the write fails halfway.
    seeds.push_back(seed(at(300, 1, 300, 1, 0x04, 1, 0.0, 'Y', 48), letter));
    // The header refusals: 8 bits, compressed, too wide, no rows, too short.
    std::vector<uint8_t> spoilt = letter;
    putU16(spoilt, 28, 8);
    seeds.push_back(seed(at(1000, 1, 1000, 1, 0x04), spoilt));
    spoilt = letter;
    putU32(spoilt, 30, 1);
    seeds.push_back(seed(at(1000, 1, 1000, 1, 0x04), spoilt));
    spoilt = letter;
    putU32(spoilt, 18, 65536);
    seeds.push_back(seed(at(1000, 1, 1000, 1, 0x04), spoilt));
    spoilt = letter;
    putU32(spoilt, 22, 0);
    seeds.push_back(seed(at(1, 1000000, 1, 1000000, 0x04), spoilt));
    seeds.push_back(seed(at(1000, 1, 1000, 1, 0x04), std::vector<uint8_t>(letter.begin(), letter.begin() + 61)));
    return seeds;
}
