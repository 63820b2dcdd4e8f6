#include "convert_bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "bitmap_rows.h"
#include "bmp_header.h"
#include "fab_measure.h"
#include "file_stream.h"
#include "pcb_output.h"
#include "read_key.h"
#include "row_plan.h"
#include "run_encoder.h"
#include "skew_offset.h"
#include "track_writer.h"

namespace {

constexpr size_t OUTPUT_BUFFER_BYTES = size_t{1} << 20;
constexpr char PCB_HEADER_LINE[] = "PCB FILE 4\r\n";
constexpr char PCB_TRAILER[] = "ENDPCB";  // written with its terminating zero byte

// Offers the default of 1000 x 1000 dots per inch when a resolution is zero
// or negative. Returns false when the user declines.
bool checkResolution(ConvertSettings& settings)
{
    if (!asksForDefaultResolution(settings)) return true;
    std::printf("\a\nWARNING: Resolution(%1ld X %1ld) out of range!\n",
                static_cast<long>(settings.xDpiScaled), static_cast<long>(settings.yDpiScaled));
    std::printf("Use default resolution(%1ld X %1ld) ?(Y/N)", static_cast<long>(DEFAULT_DPI),
                static_cast<long>(DEFAULT_DPI));
    std::fflush(stdout);
    if (readKey() != 'Y') return false;
    settings.xDpiScaled = settings.yDpiScaled = DEFAULT_DPI;
    settings.xDecimalScale = settings.yDecimalScale = 1;
    settings.xMilsScaled = settings.yMilsScaled = 1000;
    return true;
}

// Whether every Y of the drawing fits the file's 32-bit fields: the passes
// of all rows, and above them what a positive skew adds at the largest X a
// record can have.
bool fitsTheYFields(const RowPlan& plan, uint32_t rowCount, double ratio)
{
    int64_t reach = drawingHeight(plan, rowCount);
    if (ratio > 0.0) reach += skewOffset(SKEW_TABLE_SIZE - 1, ratio);
    return reach <= INT32_MAX;
}

struct Buffers {
    uint8_t* rowBlock = nullptr;
    int16_t* runList = nullptr;
    char* output = nullptr;
    SkewTable* skew = nullptr;  // only with a skew ratio
    FabMeasure* measure = nullptr;  // only when findings are asked for
};

void release(Buffers& buffers)
{
    std::free(buffers.rowBlock);
    std::free(buffers.runList);
    std::free(buffers.output);
    std::free(buffers.skew);
    delete buffers.measure;
    buffers = Buffers{};
}

// Everything after the header line has been written; returns CONV_OK, or
// the code of what failed.
ConvertResult writeRows(BitmapRows& source, const RowPlan& plan, uint16_t width, uint8_t style,
                        float xMilsPerPixel, const Buffers& buffers, const PassObserver* observer,
                        PcbOutput& pcb)
{
    int16_t* runList = buffers.runList;
    const SkewTable* skew = buffers.skew;
    PassSequence passes = startPassSequence(plan);
    for (uint32_t rowIndex = 0; rowIndex < source.rowCount; ++rowIndex) {
        const uint8_t* row = drawnRow(source, rowIndex);
        if (row == nullptr) return CONV_BAD_BMP;
        int32_t runCount = encodeRow(row, width, xMilsPerPixel, style, runList);
        if (buffers.measure) measureFabRow(*buffers.measure, row);
        // fitsTheYFields made sure that every Y fits 32 bits.
        const RowPasses rowPasses = nextRowPasses(passes);
        for (int k = 0; k < rowPasses.count; ++k) {
            writePass(static_cast<int32_t>(rowPasses.pass[k].y), runList, runCount,
                      rowPasses.pass[k].width, skew, pcb);
            if (observer)
                observer->passWritten(observer->context, static_cast<int32_t>(rowPasses.pass[k].y),
                                      runList, runCount, rowPasses.pass[k].width);
        }
        if (pcb.failed) return CONV_WRITE_ERROR;
    }
    pcbPut(pcb, PCB_TRAILER, sizeof PCB_TRAILER);
    return pcbFlush(pcb) ? CONV_OK : CONV_WRITE_ERROR;
}

// The fewest whole pixels that are `mils` long, at `milsScaled` /
// `dpiScaled` mils per pixel; 0 when the scale is not positive, and
// FAB_DISC_CAP + 1 beyond the widest disc measured.
uint32_t pixelsFor(int32_t mils, int32_t milsScaled, int32_t dpiScaled)
{
    if (mils <= 0 || milsScaled <= 0 || dpiScaled <= 0) return 0;
    int64_t wanted = int64_t{mils} * dpiScaled;
    int64_t pixels = (wanted + milsScaled - 1) / milsScaled;
    return static_cast<uint32_t>(std::min<int64_t>(pixels, FAB_DISC_CAP + 1));
}

// The measurement is extra: without memory for it, or at a resolution where
// the minimum is wider than the widest disc, the conversion goes on
// unmeasured.
void startMeasure(Buffers& buffers, ConversionFindings* findings, const BmpHeaders& headers,
                  const ConvertSettings& settings)
{
    if (!findings) return;
    const DiscPixels disc{pixelsFor(findings->minimumMils, settings.xMilsScaled, settings.xDpiScaled),
                          pixelsFor(findings->minimumMils, settings.yMilsScaled, settings.yDpiScaled)};
    buffers.measure = new (std::nothrow) FabMeasure;
    if (!buffers.measure) return;
    // Features and gaps have the same minimum.
    if (!startFabMeasure(*buffers.measure, static_cast<uint32_t>(headers.biWidth),
                         (settings.style & STYLE_TRACK_ZERO) != 0, disc, disc, findings->placesWanted)) {
        delete buffers.measure;
        buffers.measure = nullptr;
    }
}

// The second phase: scale, width limit, buffers, row plan, then the file.
ConvertResult convertPixels(FILE* bitmapFile, FILE* pcbFile, const BmpHeaders& headers,
                            const ConvertSettings& settings, ConversionFindings* findings)
{
    const float xMilsPerPixel = xMilsPerPixelOf(settings);
    const ConvertResult size = checkBitmapSize(bitmapFile, headers, settings);
    if (size != CONV_OK) return size;

    Buffers buffers;
    buffers.rowBlock = static_cast<uint8_t*>(std::calloc(ROW_BLOCK_BYTES, 1));
    buffers.runList = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * RUN_LIST_ENTRIES));
    buffers.output = static_cast<char*>(std::malloc(OUTPUT_BUFFER_BYTES));
    const bool skewed = skewRatio != 0.0;
    if (skewed) buffers.skew = static_cast<SkewTable*>(std::malloc(sizeof(SkewTable)));
    if (!buffers.rowBlock || !buffers.runList || !buffers.output || (skewed && !buffers.skew)) {
        release(buffers);
        return CONV_NO_MEMORY;
    }
    if (skewed) fillSkewTable(*buffers.skew, skewRatio);
    startMeasure(buffers, findings, headers, settings);

    const bool flip = (settings.style & STYLE_FLIP_ROWS) != 0;
    BitmapRows source = startBitmapRows(bitmapFile, headers, settings.style, buffers.rowBlock);
    const uint32_t rowCount = source.rowCount;
    PcbOutput pcb{pcbFile, buffers.output, OUTPUT_BUFFER_BYTES, 0, false};
    RowPlan plan;
    buildRowPlan(settings.yMilsScaled, settings.yDpiScaled, plan);
    if (!fitsTheYFields(plan, rowCount, skewRatio)) {
        release(buffers);
        return CONV_TOO_TALL;
    }

    // Whatever the file held goes only now, once every check has passed.
    truncateStream(pcbFile);
    pcbPut(pcb, PCB_HEADER_LINE, sizeof PCB_HEADER_LINE - 1);
    ConvertResult result = writeRows(source, plan, static_cast<uint16_t>(headers.biWidth),
                                     settings.style, xMilsPerPixel, buffers,
                                     findings ? findings->passObserver : nullptr, pcb);
    if (result == CONV_OK && buffers.measure) {
        findings->fab = finishFabMeasure(*buffers.measure);
        findings->measured = true;
        // The rows were measured bottom first unless they were flipped.
        findings->places.clear();
        for (const FabPlace& place : buffers.measure->places)
            findings->places.push_back(fabPlaceAsShown(place, rowCount, !flip));
    }
    release(buffers);
    if (result != CONV_OK) truncateStream(pcbFile);
    return result;
}

}  // namespace

bool asksForDefaultResolution(const ConvertSettings& settings)
{
    return settings.xDpiScaled <= 0 || settings.yDpiScaled <= 0;
}

ConvertResult drawingFits(int32_t columns, uint32_t rowCount, const ConvertSettings& settings,
                          double ratio)
{
    if (!rowFitsTheXFields(columns, xMilsPerPixelOf(settings))) return CONV_TOO_WIDE;
    RowPlan plan;
    buildRowPlan(settings.yMilsScaled, settings.yDpiScaled, plan);
    return fitsTheYFields(plan, rowCount, ratio) ? CONV_OK : CONV_TOO_TALL;
}

ConvertResult convertBitmap(FILE* bitmapFile, FILE* pcbFile, ConvertSettings& settings,
                            ConversionFindings* findings)
{
    if (settings.style & STYLE_UNSUPPORTED_MASK) return CONV_BAD_STYLE;
    if (!checkResolution(settings)) return CONV_DECLINED;
    // The conversion gathers its output in one large buffer of its own;
    // with stdio's buffer off, a failed write leaves nothing behind that a
    // later fclose could still add to the emptied file.
    std::setvbuf(pcbFile, nullptr, _IONBF, 0);
    BmpHeaders headers;
    if (!readBmpHeaders(bitmapFile, headers)) return CONV_BAD_BMP;
    if (findings) {
        findings->headers = headers;
        findings->headersRead = true;
    }
    printHeaderReport(headers, settings);
    ConvertResult valid = validateBmpHeaders(headers);
    if (valid != CONV_OK) return valid;
    return convertPixels(bitmapFile, pcbFile, headers, settings, findings);
}
