// quillet: converts a 1-bit BMP into a Protel Autotrax ASCII PCB file.
//
//   quillet <Bmp> <PCB> [XRes] [YRes] [Attr] [Layer] [Ratio]
//
// The exit status is 0 on success, 1 after the usage text or a declined
// default resolution, 2 when a resolution cannot be used or a file cannot be
// opened or created, and the conversion's negative result code otherwise.
//
// A PCB name holds either what it held before or the complete new file: a
// regular file is written beside it and renamed over it only on success.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "bitmap_file.h"
#include "convert_bitmap.h"
#include "console_output.h"
#include "convert_settings.h"
#include "dialogue.h"
#include "interrupt_cleanup.h"
#include "notes.h"
#include "number_text.h"
#include "path_exists.h"
#include "pcb_closing.h"
#include "pcb_file.h"
#include "places_file.h"
#include "read_key.h"
#include "resolution_scaling.h"

namespace {

constexpr int EXIT_USAGE = 1;
constexpr int EXIT_REFUSED = 2;  // a resolution, the bitmap or the PCB file

// The resolution from its argument or, when the command line has none, from
// a reply at the prompt. False when it cannot be used (already said why).
bool takeResolution(int argc, char** argv, int position, char axis, const char* prompt,
                    int32_t& dpiScaled, int32_t& decimalScale)
{
    std::string text;
    if (argc > position) {
        text = argv[position];
    } else if (!askReply(prompt, text)) {
        printReplyTooLong(axis);
        return false;
    }
    ScaledResolution scaled = scaleResolution(text.c_str());
    if (scaled.outcome != ScalingOutcome::Whole) {
        printResolutionRefusal(axis, text, scaled.outcome);
        return false;
    }
    dpiScaled = scaled.dpiScaled;
    decimalScale = scaled.decimalScale;
    return true;
}

void takeLayer(int argc, char** argv)
{
    if (argc > 6) layerNumber = readInteger16(argv[6]);
    if (layerNumber < 1 || layerNumber > 13) layerNumber = 1;
}

void takeSkewRatio(int argc, char** argv)
{
    skewRatio = 0.0;
    if (argc <= 7) return;
    double ratio = readReal(argv[7]);
    if (ratio > 1.0 || ratio < -1.0) {
        printSkewRatioWarning(ratio);
        return;
    }
    skewRatio = ratio;
}

// Ends the program the way the console break key does.
[[noreturn]] void endAsBreakKey()
{
    std::fflush(stdout);
#ifdef _WIN32
    // msvcrt would end a raised SIGINT with status 3; the break key ends a
    // console program with STATUS_CONTROL_C_EXIT.
    std::_Exit(static_cast<int>(0xC000013Au));
#endif
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    // Only reached when SIGINT is blocked: end with the status a shell
    // reports for a program stopped by it.
    std::_Exit(128 + SIGINT);
}

// An existing PCB file (or directory) is overwritten only after a key; end
// of input counts as the break key, so a script never overwrites by accident.
void protectExistingFile(const char* pcbName)
{
    if (!pathExists(pcbName)) return;
    printOverwriteQuestion(pcbName);
    if (readKey() == KEY_END_OF_INPUT) endAsBreakKey();
}

// Asked by name before the overwrite question, so that nobody is asked about
// a file that would then be refused; the files as opened are compared again
// later, since a name can change meanwhile.
bool isTheBitmapItself(const char* bitmapName, const char* pcbName)
{
    std::error_code error;
    return std::filesystem::equivalent(bitmapName, pcbName, error) && !error;
}

void runLastStep(PcbFile& pcb, PcbLastStep step)
{
    switch (step) {
    case PcbLastStep::RemoveTemporary: removeTemporary(pcb); break;
    case PcbLastStep::EmptyInPlace: emptyInPlace(pcb); break;
    default: break;
    }
}

// Closes the PCB file and settles what its name holds; the result the run
// reports comes back, the close and the rename included.
PcbClosing finishPcbFile(PcbFile& pcb, FILE* bitmapFile, ConvertResult result)
{
    bool finished = closePcbStream(pcb);
    bool replacesBitmap = pcb.mode == PcbWriteMode::Replace && targetIsTheBitmap(pcb, bitmapFile);
    PcbClosing closing = decidePcbClosing(pcb.mode, result, finished, replacesBitmap);
    if (closing.step == PcbLastStep::Rename && !renameOverTarget(pcb))
        closing = decidePcbClosing(pcb.mode, result, false, false);
    runLastStep(pcb, closing.step);
    releasePcbFile(pcb);
    return closing;
}

}  // namespace

int main(int argc, char** argv)
{
    // Unbuffered, so that a line read at a prompt takes no more of a piped
    // script than that line, and the keys read after it stay in place.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    prepareConsoleOutput();

    printBanner(PROGRAM_TITLE);
    if (argc < 3) {
        printUsage(programNameOf(argc > 0 ? argv[0] : nullptr));
        return EXIT_USAGE;
    }
    const char* bitmapName = argv[1];
    const char* pcbName = argv[2];

    ConvertSettings settings;
    if (!takeResolution(argc, argv, 3, 'X', "Please input X resolution==> ", settings.xDpiScaled,
                        settings.xDecimalScale) ||
        !takeResolution(argc, argv, 4, 'Y', "Please input Y resolution==> ", settings.yDpiScaled,
                        settings.yDecimalScale))
        return EXIT_REFUSED;
    int16_t attribute = argc > 5 ? readInteger16(argv[5]) : 0;
    if (argc > 6) noteLayerOutOfRange(argv[6]);
    takeLayer(argc, argv);
    takeSkewRatio(argc, argv);
    settings.style = styleFromAttribute(attribute);

    if (isTheBitmapItself(bitmapName, pcbName)) {
        printSameFileError(pcbName);
        return EXIT_REFUSED;
    }
    protectExistingFile(pcbName);

    FILE* bitmapFile = openBitmapFile(bitmapName);
    if (!bitmapFile) {
        int reason = errno;
        printOpenError(bitmapName);
        noteWhyNotOpened(bitmapName, reason);
        return EXIT_REFUSED;
    }
    PcbFile pcb;
    PcbOpening opening = openPcbFile(pcbName, bitmapFile, pcb);
    if (opening != PcbOpening::Opened) {
        int reason = errno;
        if (opening == PcbOpening::IsTheBitmap) printSameFileError(pcbName);
        else printCreateError(pcbName);
        if (opening == PcbOpening::CannotCreate) noteWhyNotCreated(pcbName, reason);
        std::fclose(bitmapFile);
        return EXIT_REFUSED;
    }

    settings.xMilsScaled = 1000 * settings.xDecimalScale;
    settings.yMilsScaled = 1000 * settings.yDecimalScale;
    // A run stopped by a signal halfway must not leave a file that looks
    // like a PCB file.
    armInterruptCleanup(pcb);
    ConversionFindings findings;
    findings.minimumMils = boardMakerMinimumMils(layerNumber);
    findings.placesWanted = PLACES_HANDED_OUT ? FEATURE_PLACES_KEPT : 0;
    ConvertResult converted = convertBitmap(bitmapFile, pcb.stream, settings, &findings);
    PcbClosing closing = finishPcbFile(pcb, bitmapFile, converted);
    disarmInterruptCleanup();

    if (closing.isTheBitmap) {
        printSameFileError(pcbName);
        std::fclose(bitmapFile);
        return EXIT_REFUSED;
    }
    printResultMessage(closing.result, bitmapName, pcbName);
    printConversionNotes(closing.result, bitmapFile, bitmapName, settings, attribute, findings);
    if (PLACES_HANDED_OUT) writePlacesFile(findings);
    std::fclose(bitmapFile);
    return closing.result;
}
