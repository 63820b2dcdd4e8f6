/*
 * Builds PNG and BMP files in memory as byte strings, directly from samples, without an image
 * library. For PNG, pngFile packs the rows, wraps them with zlibStored and frames the parts with
 * chunk. The BMP writers share bmpHeaders and then append their own tables and pixel rows. Nothing
 * is compressed here; run-length data comes ready-made from the caller and is copied unchecked.
 */
#include "support/picture_files.h"

#include <stdexcept>

namespace {

// Most significant byte first, as PNG stores integers: 0x01020304 becomes 01 02 03 04.
void putBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char(uint8_t(value >> shift));
}

// The reflected CRC-32 that PNG prescribes, worked bit by bit without a table; it starts from all
// ones and is inverted at the end.
uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    return ~crc;
}

// The length counts the data alone, while the checksum covers the kind and the data.
void chunk(std::string& png, const std::string& kind, const std::string& data) {
    putBigEndian(png, uint32_t(data.size()));
    png += kind + data;
    putBigEndian(png, crc32(kind + data));
}

// zlib around stored deflate blocks.
std::string zlibStored(const std::string& raw) {
    std::string out = "\x78\x01";
    size_t at = 0;
    // A stored block holds at most 65535 bytes, so 70000 bytes become blocks of 65535 and 4465.
    // The do-while writes one final block even for empty input, because a deflate stream needs a
    // last block.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        out += char(last ? 1 : 0);
        // Block length, low byte first, followed by its one's complement as the format requires.
        out += char(n & 0xff);
        out += char(n >> 8);
        out += char(~n & 0xff);
        out += char((~n >> 8) & 0xff);
        out += raw.substr(at, n);
        at += n;
    } while (at < raw.size());
    // Adler-32 over the uncompressed bytes: for the single byte 97 both sums are 98, giving
    // 0x00620062. It is stored big-endian, unlike the block lengths.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(out, (b << 16) | a);
    return out;
}

int channelsOf(int colourType) {
    switch (colourType) {
    case PNG_GREY: case PNG_PALETTE: return 1;
    case PNG_GREY_ALPHA: return 2;
    case PNG_RGB: return 3;
    case PNG_RGBA: return 4;
    default: throw std::invalid_argument("no such PNG colour type");
    }
}

void putLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char(uint8_t(value >> (8 * i)));
}

// The 14-byte file header and a 40-byte info header; `tables` is the
// bytes of palette or masks between them and the pixels.
std::string bmpHeaders(uint32_t width, uint32_t height, uint32_t bits, uint32_t compression, uint32_t tables,
                       uint32_t dataBytes, uint32_t colours) {
    std::string out = "BM";
    // 54 is the size of both headers together, so this is the file length and the later field is
    // the offset of the pixels.
    putLittleEndian(out, 54 + tables + dataBytes, 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 54 + tables, 4);
    putLittleEndian(out, 40, 4);
    putLittleEndian(out, width, 4);
    // A positive height means that rows are stored bottom up, which is why the writers below
    // reverse the row order.
    putLittleEndian(out, height, 4);
    putLittleEndian(out, 1, 2);
    putLittleEndian(out, bits, 2);
    putLittleEndian(out, compression, 4);
    putLittleEndian(out, dataBytes, 4);
    putLittleEndian(out, 2835, 4);
    putLittleEndian(out, 2835, 4);
    putLittleEndian(out, colours, 4);
    putLittleEndian(out, 0, 4);
    return out;
}

}  // namespace

std::string pngFile(const PngPicture& p) {
    const int channels = channelsOf(p.colourType);
    // Guards the indexing below, which reads exactly width × height × channels samples.
    if (p.samples.size() != size_t(p.width) * p.height * channels) throw std::invalid_argument("samples do not fill the picture");
    std::string raw;
    for (uint32_t y = 0; y < p.height; ++y) {
        raw += '\0';  // no filter
        std::string row;
        uint32_t bits = 0, held = 0;
        for (uint32_t i = 0; i < p.width * channels; ++i) {
            const uint32_t sample = p.samples[size_t(y) * p.width * channels + i];
            if (p.bitDepth == 16) {
                row += char(uint8_t(sample >> 8));
                row += char(uint8_t(sample));
            } else if (p.bitDepth == 8) {
                row += char(uint8_t(sample));
            } else {
                // Samples below 8 bits fill a byte from its high end. Depths 1, 2 and 4 divide 8,
                // so a byte is completed exactly. Samples are not masked: one too large for its
                // depth would spill into its neighbours.
                held = (held << p.bitDepth) | sample;
                bits += p.bitDepth;
                if (bits == 8) { row += char(uint8_t(held)); held = bits = 0; }
            }
        }
        // Each row ends on a byte boundary: three 2-bit samples 1, 2, 3 hold 27 in 6 bits and are
        // shifted to 108.
        if (bits) row += char(uint8_t(held << (8 - bits)));
        raw += row;
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    putBigEndian(header, p.width);
    putBigEndian(header, p.height);
    header += char(p.bitDepth);
    header += char(p.colourType);
    // Compression, filter and interlace methods, each zero.
    header += std::string(3, '\0');
    chunk(png, "IHDR", header);
    if (p.gamma) {
        std::string gamma;
        // gAMA stores the value times 100000, so this is 1.0.
        putBigEndian(gamma, 100000);
        chunk(png, "gAMA", gamma);
    }
    // Chunk order matters to readers: gAMA precedes PLTE, tRNS follows PLTE, and both come before
    // IDAT.
    if (!p.palette.empty()) chunk(png, "PLTE", std::string(p.palette.begin(), p.palette.end()));
    if (!p.transparency.empty()) chunk(png, "tRNS", std::string(p.transparency.begin(), p.transparency.end()));
    chunk(png, "IDAT", zlibStored(raw));
    chunk(png, "IEND", "");
    return png;
}

std::string runLengthBmpFile(int bits, uint32_t width, uint32_t height, const std::vector<uint8_t>& stream,
                             const std::vector<uint8_t>& palette) {
    const uint32_t colours = uint32_t(palette.size() / 3);
    std::string out = bmpHeaders(width, height, uint32_t(bits), bits == 8 ? 1 : 2, 4 * colours, uint32_t(stream.size()),
                                 colours);
    for (uint32_t c = 0; c < colours; ++c) {
        // BMP palette entries are blue, green, red and a zero byte, so the triples are reversed.
        out += char(palette[3 * c + 2]);
        out += char(palette[3 * c + 1]);
        out += char(palette[3 * c]);
        out += '\0';
    }
    out.append(stream.begin(), stream.end());
    return out;
}

std::string sixteenBitBmpFile(uint32_t width, uint32_t height, const std::vector<uint16_t>& pixels,
                              const std::vector<uint32_t>& masks) {
    // Rows are padded to a multiple of four bytes: width 3 needs 6 bytes and takes 8.
    const uint32_t rowBytes = (width * 2 + 3) / 4 * 4;
    // With masks the compression is 3 (bit fields) and three masks add 12 bytes before the pixels.
    std::string out = bmpHeaders(width, height, 16, masks.empty() ? 0 : 3, 4 * uint32_t(masks.size()),
                                 rowBytes * height, 0);
    for (uint32_t mask : masks) putLittleEndian(out, mask, 4);
    // The first row stored is the last row of the picture, as the positive height demands.
    for (uint32_t stored = 0; stored < height; ++stored) {
        std::string line;
        for (uint32_t x = 0; x < width; ++x) putLittleEndian(line, pixels[size_t(height - 1 - stored) * width + x], 2);
        line.resize(rowBytes, '\0');
        out += line;
    }
    return out;
}

std::string rgbBmpFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, int bits) {
    // The same padding for 3 or 4 bytes a pixel: width 3 at 24 bits needs 9 bytes and takes 12.
    const uint32_t rowBytes = (width * uint32_t(bits) / 8 + 3) / 4 * 4;
    std::string out = bmpHeaders(width, height, uint32_t(bits), 0, 0, rowBytes * height, 0);
    for (uint32_t stored = 0; stored < height; ++stored) {
        const uint8_t* row = rgba.data() + size_t(height - 1 - stored) * width * 4;
        std::string line;
        for (uint32_t x = 0; x < width; ++x) {
            line += char(row[4 * x + 2]);
            line += char(row[4 * x + 1]);
            line += char(row[4 * x]);
            if (bits == 32) line += char(row[4 * x + 3]);
        }
        line.resize(rowBytes, '\0');
        out += line;
    }
    return out;
}
