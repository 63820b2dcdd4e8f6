// quillet: converts a 1-bit BMP into a Protel Autotrax ASCII PCB file.
//
//   quillet <Bmp> <PCB> [XRes] [YRes] [Attr] [Layer] [Ratio]
//
// The program's body, run by the native executable (quillet_main.cpp) and
// by the page's engine (web/engine.cpp). The exit status is 0 on success, 1
// after the usage text or a declined default resolution, 2 when a
// resolution cannot be used or a file cannot be opened or created, and the
// conversion's negative result code otherwise.
//
// A PCB name holds either what it held before or the complete new file: a
// regular file is written whole elsewhere and put in its place only on
// success (pcb_file.h).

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
#include "quillet_program.h"
#include "read_key.h"
#include "resolution_scaling.h"

namespace {

constexpr int EXIT_USAGE = 1;
constexpr int EXIT_REFUSED = 2;  // a resolution, the bitmap or the PCB file

// Positions of the arguments after the program's name.
constexpr int ARG_BITMAP = 1;
constexpr int ARG_PCB = 2;
constexpr int ARG_X_RESOLUTION = 3;
constexpr int ARG_Y_RESOLUTION = 4;
constexpr int ARG_ATTRIBUTE = 5;
constexpr int ARG_LAYER = 6;
constexpr int ARG_SKEW_RATIO = 7;

// The command line, read once; every later step takes what it needs from
// here. A text is nullptr when its argument is not given.
struct CommandLine {
    const char* bitmapName = nullptr;
    const char* pcbName = nullptr;
    const char* xResolution = nullptr;  // as typed; asked for at the prompt when not given
    const char* yResolution = nullptr;
    const char* attributeText = nullptr;  // as typed, for the notes
    int16_t attribute = 0;
    const char* layerText = nullptr;  // as typed, for the note
    int16_t layer = LAYER_FIRST;      // as read, before the range is checked
    const char* skewRatio = nullptr;  // as typed
};

// Needs both file names; arguments after the seventh are ignored.
CommandLine readCommandLine(int argc, char** argv)
{
    auto argument = [&](int position) { return argc > position ? argv[position] : nullptr; };
    CommandLine line;
    line.bitmapName = argument(ARG_BITMAP);
    line.pcbName = argument(ARG_PCB);
    line.xResolution = argument(ARG_X_RESOLUTION);
    line.yResolution = argument(ARG_Y_RESOLUTION);
    line.attributeText = argument(ARG_ATTRIBUTE);
    if (line.attributeText) line.attribute = readInteger16(line.attributeText);
    line.layerText = argument(ARG_LAYER);
    if (line.layerText) line.layer = readInteger16(line.layerText);
    line.skewRatio = argument(ARG_SKEW_RATIO);
    return line;
}

// The arguments as the notes look at them.
NoteArguments noteArguments(int argc, const CommandLine& line)
{
    NoteArguments arguments;
    arguments.given = argc - 1;
    arguments.bitmapName = line.bitmapName;
    arguments.xResolution = line.xResolution;
    arguments.yResolution = line.yResolution;
    arguments.attribute = line.attributeText;
    arguments.layer = line.layerText;
    return arguments;
}

// The resolution as typed or, when the command line has none, from a reply
// at the prompt. False when it cannot be used (already said why).
bool takeResolution(const char* typed, char axis, const char* prompt, int32_t& dpiScaled,
                    int32_t& decimalScale)
{
    std::string text;
    if (typed) {
        text = typed;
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

void takeLayer(const CommandLine& line)
{
    layerNumber = isAutotraxLayer(line.layer) ? line.layer : LAYER_FIRST;
}

// Returns false when the ratio typed is out of range and ignored (the
// warning printed).
bool takeSkewRatio(const CommandLine& line)
{
    skewRatio = 0.0;
    if (!line.skewRatio) return true;
    double ratio = readReal(line.skewRatio);
    if (ratio > 1.0 || ratio < -1.0) {
        printSkewRatioWarning(ratio);
        return false;
    }
    skewRatio = ratio;
    return true;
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
void protectExistingFile(const char* pcbName, const PcbNameSeen& seen)
{
    if (!seen.existed) return;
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

}  // namespace

int quilletProgram(int argc, char** argv, QuilletRun* run)
{
    QuilletRun unused;
    QuilletRun& told = run ? *run : unused;
    auto tell = [&told](Note note) {
        printNote(note);
        if (!note.text.empty()) told.notes.push_back(std::move(note));
    };
    // Unbuffered, so that a line read at a prompt takes no more of a piped
    // script than that line, and the keys read after it stay in place.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    prepareConsoleOutput();

    printBanner(PROGRAM_TITLE);
    if (argc <= ARG_PCB) {  // without both file names
        printUsage(programNameOf(argc > 0 ? argv[0] : nullptr));
        return EXIT_USAGE;
    }
    const CommandLine line = readCommandLine(argc, argv);
    const char* bitmapName = line.bitmapName;
    const char* pcbName = line.pcbName;

    ConvertSettings settings;
    if (!takeResolution(line.xResolution, 'X', "Please input X resolution==> ", settings.xDpiScaled,
                        settings.xDecimalScale) ||
        !takeResolution(line.yResolution, 'Y', "Please input Y resolution==> ", settings.yDpiScaled,
                        settings.yDecimalScale))
        return EXIT_REFUSED;
    tell(layerOutOfRangeNote(line.layerText, line.layer));
    takeLayer(line);
    told.skewIgnored = !takeSkewRatio(line);
    settings.style = styleFromAttribute(line.attribute);

    if (isTheBitmapItself(bitmapName, pcbName)) {
        printSameFileError(pcbName);
        return EXIT_REFUSED;
    }
    // What the question asks about is what the run writes, or nothing.
    const PcbNameSeen seen = lookAtPcbName(pcbName);
    protectExistingFile(pcbName, seen);

    FILE* bitmapFile = openBitmapFile(bitmapName);
    if (!bitmapFile) {
        int reason = errno;
        printOpenError(bitmapName);
        tell(notOpenedNote(bitmapName, reason));
        return EXIT_REFUSED;
    }
    PcbFile pcb;
    PcbOpening opening = openPcbFile(pcbName, bitmapFile, pcb, seen);
    if (opening != PcbOpening::Opened) {
        int reason = errno;
        if (opening == PcbOpening::IsTheBitmap) printSameFileError(pcbName);
        else if (opening == PcbOpening::ChangedSinceSeen) printChangedError(pcbName);
        else printCreateError(pcbName);
        if (opening == PcbOpening::CannotCreate) tell(notCreatedNote(pcbName, reason, pcb.failedFolder.c_str()));
        std::fclose(bitmapFile);
        return EXIT_REFUSED;
    }

    settings.xMilsScaled = 1000 * settings.xDecimalScale;
    settings.yMilsScaled = 1000 * settings.yDecimalScale;
    // A run stopped by a signal halfway must not leave a file that looks
    // like a PCB file.
    armInterruptCleanup(pcb);
    ConversionFindings& findings = told.findings;
    findings.minimumMils = boardMakerMinimumMils(layerNumber);
    findings.placesWanted = told.placesWanted;
    findings.passObserver = told.passObserver;
    told.askedDefault = asksForDefaultResolution(settings);
    ConvertResult converted = convertBitmap(bitmapFile, pcb.stream, settings, &findings);
    // As the conversion left them: the default resolution may have been taken.
    told.settings = settings;
    told.attribute = line.attribute;
    told.settingsRead = true;
    PcbClosing closing = closePcbFile(pcb, bitmapFile, converted);
    disarmInterruptCleanup();

    if (closing.isTheBitmap) {
        printSameFileError(pcbName);
        std::fclose(bitmapFile);
        return EXIT_REFUSED;
    }
    printResultMessage(closing.result, bitmapName, pcbName);
    tell(notWrittenNote(pcbName, closing.result, closing.finish));
    for (Note& note : printConversionNotes(closing.result, bitmapFile, noteArguments(argc, line), settings,
                                           line.attribute, findings, told.noteContext))
        if (!note.text.empty()) told.notes.push_back(std::move(note));
    told.converted = closing.result == CONV_OK;
    std::fclose(bitmapFile);
    return closing.result;
}
