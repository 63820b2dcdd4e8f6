/*
 * Turns text rows into 1-bit BMP files and runs convertBitmap on them inside the test process.
 * runConversion hands over the bitmap and the keys in temporary files, points descriptors 0 and 1
 * at its own files and sets the globals layerNumber and skewRatio, then resets them. These are
 * shared by the whole process, so two conversions must not overlap.
 */
#include "bmp_fixture.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

#include "convert_bitmap.h"
#include "support/bmp_file.h"
#include "support/standard_streams.h"

const std::vector<std::string> LETTER_F = {
    "######",
    "#.....",
    "####..",
    "#.....",
    "#.....",
};

std::vector<uint8_t> makeBmp(const std::vector<std::string>& rows, const BmpLayout& layout)
{
    BmpHeaderFields fields;
    fields.width = rows.empty() ? 0 : static_cast<uint32_t>(rows[0].size());
    const uint32_t height = static_cast<uint32_t>(rows.size());
    // Unsigned subtraction wraps, and the cast makes it negative: 5 rows become 0xFFFFFFFB, which
    // is -5.
    fields.height = static_cast<int32_t>(layout.topDown ? 0 - height : height);
    fields.infoSize = layout.infoSize;
    fields.extraGap = layout.extraGap;
    std::memcpy(fields.palette, layout.palette, sizeof fields.palette);
    const uint32_t stride = bmpRowStride(fields.width);
    std::vector<uint8_t> bytes = bmpHeaders(fields);
    // Read back from the header, so the pixels follow whatever infoSize and extraGap made of the
    // offset.
    const size_t offBits = readU32(bytes.data() + 10);
    bytes.resize(offBits + size_t{stride} * height, 0);
    for (uint32_t r = 0; r < height; ++r) {
        if (rows[r].size() != fields.width) throw std::invalid_argument("rows differ in width");
        uint32_t stored = layout.topDown ? r : height - 1 - r;
        uint8_t* row = bytes.data() + offBits + size_t{stride} * stored;
        // The leftmost pixel is the highest bit: i = 9 sets 0x40 in byte 1.
        for (uint32_t i = 0; i < fields.width; ++i)
            if (rows[r][i] == '#') row[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
    if (layout.dropLastPadding && height > 0)
        bytes.resize(bytes.size() - (stride - (fields.width + 7) / 8));
    bytes.resize(bytes.size() + layout.trailingBytes, 0xA5);
    // Set last, so the file size counts dropped padding and trailing bytes.
    putU32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    return bytes;
}

std::vector<uint8_t> spoiled(std::vector<uint8_t> bitmap, size_t offset, uint32_t value, int bytes)
{
    if (bytes == 2) putU16(bitmap, offset, static_cast<uint16_t>(value));
    else putU32(bitmap, offset, value);
    return bitmap;
}

ConvertSettings scaledSettings(int32_t xDpiScaled, int32_t xDecimalScale, int32_t yDpiScaled,
                               int32_t yDecimalScale, uint8_t style)
{
    ConvertSettings s;
    s.style = style;
    s.xDpiScaled = xDpiScaled;
    s.yDpiScaled = yDpiScaled;
    s.xDecimalScale = xDecimalScale;
    s.yDecimalScale = yDecimalScale;
    // 1000 mils are an inch, scaled like the resolution on the same axis; a scale above 2147483
    // would overflow int32_t.
    s.xMilsScaled = 1000 * xDecimalScale;
    s.yMilsScaled = 1000 * yDecimalScale;
    return s;
}

ConvertSettings settingsFor(int32_t xDpi, int32_t yDpi, int16_t attribute)
{
    return scaledSettings(xDpi, 1, yDpi, 1, styleFromAttribute(attribute));
}

static std::string readAll(FILE* file)
{
    std::string text;
    std::rewind(file);
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    return text;
}

// Points standard input and output at temporary files for the duration of
// one conversion.
ConversionRun runConversion(const std::vector<uint8_t>& bitmap, ConvertSettings settings,
                            int16_t layer, double ratio, const std::string& keys,
                            FILE* pcbTarget, ConversionFindings* findings)
{
    keepStandardStreamsOpen();
    FILE* bmp = std::tmpfile();
    FILE* pcb = pcbTarget ? pcbTarget : std::tmpfile();
    FILE* console = std::tmpfile();
    FILE* input = std::tmpfile();
    if (!bmp || !pcb || !console || !input) throw std::runtime_error("tmpfile failed");
    if (!bitmap.empty()) std::fwrite(bitmap.data(), 1, bitmap.size(), bmp);
    if (!keys.empty()) std::fwrite(keys.data(), 1, keys.size(), input);
    std::fflush(bmp);
    std::fflush(input);
    // Descriptor 0 will share this file's offset, which the write left at the end; without the
    // rewind the conversion would find no keys to read.
    std::rewind(input);

    // Text already buffered must leave before the swap, or it would land in the console file.
    std::fflush(stdout);
    int savedOut = dup(STDOUT_FILENO);
    int savedIn = dup(STDIN_FILENO);
    dup2(fileno(console), STDOUT_FILENO);
    dup2(fileno(input), STDIN_FILENO);
    layerNumber = layer;
    skewRatio = ratio;
    ConversionRun run;
    run.result = convertBitmap(bmp, pcb, settings, findings);
    // The conversion's own output must be flushed while descriptor 1 still points at the console
    // file.
    std::fflush(stdout);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedIn, STDIN_FILENO);
    close(savedOut);
    close(savedIn);
    layerNumber = 1;
    skewRatio = 0.0;

    // A caller's pcbTarget is neither read nor closed here; it stays the caller's.
    if (!pcbTarget) {
        run.pcb = readAll(pcb);
        std::fclose(pcb);
    }
    run.console = readAll(console);
    std::fclose(bmp);
    std::fclose(console);
    std::fclose(input);
    return run;
}

std::string ft(long x1, long y1, long x2, long y2, long width, long layer)
{
    char text[128];
    std::snprintf(text, sizeof text, "FT\r\n%ld %ld %ld %ld %ld %ld 0\r\n", x1, y1, x2, y2, width,
                  layer);
    return text;
}

std::string pcbFile(const std::string& records)
{
    // The explicit 7 keeps the closing zero byte, at which a plain literal would end. Without
    // records the file has 12 + 7 = 19 bytes.
    return std::string("PCB FILE 4\r\n") + records + std::string("ENDPCB\0", 7);
}
