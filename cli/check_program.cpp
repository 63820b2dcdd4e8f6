/*
 * Turns a command line into a judgement of one bitmap: the arguments fill a FabJudging,
 * judgeBitmap measures the opened file against the chosen maker's rules, and the verdict becomes
 * printed text and an exit status. Options are picked out wherever they stand, and what is left is
 * read by position. Bad input leaves through refuse(), so the first problem met is the one
 * reported. The bitmap is opened only after the arguments have passed their checks.
 */
#include "check_program.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "board_makers.h"
#include "convert_settings.h"
#include "fab_verdict.h"
#include "fab_verdict_text.h"
#include "number_text.h"
#include "resolution_scaling.h"

namespace {

// The usage text and check_program.h state these numbers too, so a change here must be made there
// as well.
constexpr int EXIT_KEPT = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_REFUSED = 2;
constexpr int EXIT_BROKEN = 3;

const char* const NAME = "quillet-check";

// Goes to standard output for --help and to standard error when the number of arguments is wrong.
// The string from boardMakerIds() lives until fprintf returns, so its c_str() stays valid for the
// call.
void printUsage(FILE* to)
{
    std::fprintf(to,
                 "Usage: %s --fab ID [--board WxH] <Bmp> <XRes> <YRes> [Attr] [Layer]\n"
                 "Tells whether a board maker makes the art of <Bmp> as quillet draws it:\n"
                 "its thinnest lines and narrowest gaps on the layer, measured with a disc\n"
                 "of the maker's minimum, and the share of the board the silkscreen covers.\n"
                 "  --fab ID      the board maker, one of\n"
                 "                %s\n"
                 "  --board WxH   the board's size in millimetres, such as 50x30\n"
                 "  <XRes> <YRes> the bitmap's resolution in dots per inch\n"
                 "  [Attr]        quillet's attribute (4: the 1 bits are drawn), default 0\n"
                 "  [Layer]       the Autotrax layer 1 to 13, default 1 (top copper)\n"
                 "Exit status: 0 the maker makes it, 3 it breaks a rule (each listed on\n"
                 "standard error), 1 this text, 2 a bad argument or file.\n",
                 NAME, boardMakerIds().c_str());
}

// Returns the status so that a caller can print and leave in one statement.
int refuse(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", NAME, message.c_str());
    return EXIT_REFUSED;
}

// A resolution given on the command line, in dots per inch; 0 when it is
// no positive number the program takes.
double resolutionOf(const char* text)
{
    const ScaledResolution scaled = scaleResolution(text);
    if (scaled.outcome != ScalingOutcome::Whole || scaled.dpiScaled <= 0) return 0;
    // The cast keeps the fraction: 10005 at a decimal scale of 10 gives 1000.5.
    return static_cast<double>(scaled.dpiScaled) / scaled.decimalScale;
}

// "WxH" in millimetres, both above 0.
bool readBoardSize(const char* text, double& width, double& height)
{
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so one test after both
    // calls covers both numbers.
    errno = 0;
    width = std::strtod(text, &end);
    // For "50x30" the first number stops at the x and the second must end the text; "50x30mm" is
    // refused. The outputs may already be written when the result is false.
    if (end == text || (*end != 'x' && *end != 'X')) return false;
    const char* second = end + 1;
    height = std::strtod(second, &end);
    if (end == second || *end != '\0' || errno != 0) return false;
    // strtod also accepts "inf" and "nan", which are no sizes.
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

}  // namespace

int checkProgram(int argc, char** argv)
{
    const char* fabId = nullptr;
    const char* boardText = nullptr;
    std::vector<const char*> positional;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        if (arg == "--help" || arg == "-h") {
            printUsage(stdout);
            return EXIT_KEPT;
        }
        if (arg == "--fab" || arg == "--board") {
            // The next argument is taken as the value even if it begins with '-'. When an option
            // is repeated, the last one counts.
            if (k + 1 >= argc) return refuse(std::string(arg) + " needs a value.");
            (arg == "--fab" ? fabId : boardText) = argv[++k];
        } else if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9') && arg[1] != '.') {
            return refuse("unknown option '" + std::string(arg) + "'; see " + NAME + " --help.");
        } else {
            // This also takes a lone '-' and texts such as -5 or -.5, so a negative number reaches
            // the check of its own argument instead of being called an unknown option.
            positional.push_back(argv[k]);
        }
    }
    // Bitmap and two resolutions, then optionally attribute and layer. Tested before the missing
    // --fab, so a bare call shows the usage text.
    if (positional.size() < 3 || positional.size() > 5) {
        printUsage(stderr);
        return EXIT_USAGE;
    }
    if (!fabId) return refuse("give the board maker with --fab ID: " + boardMakerIds() + ".");
    const BoardMaker* maker = boardMakerById(fabId);
    if (!maker) return refuse("no board maker '" + std::string(fabId) + "'; the known ones are " + boardMakerIds() + ".");

    FabJudging judging;
    if (boardText && !readBoardSize(boardText, judging.boardWidthMm, judging.boardHeightMm))
        return refuse("the board's size '" + std::string(boardText) + "' is not WxH in millimetres, such as 50x30.");
    const char* bitmapName = positional[0];
    judging.xDpi = resolutionOf(positional[1]);
    judging.yDpi = resolutionOf(positional[2]);
    // k is also the index in positional, which lets the refusal quote the resolution as typed.
    for (size_t k : {1u, 2u})
        if ((k == 1 ? judging.xDpi : judging.yDpi) <= 0)
            return refuse(std::string("the resolution '") + positional[k] +
                          "' is not a number of dots per inch above 0 (with at most six decimals).");
    judging.style = styleFromAttribute(positional.size() > 3 ? readInteger16(positional[3]) : 0);
    if (positional.size() > 4) {
        judging.layer = readInteger16(positional[4]);
        if (!isAutotraxLayer(judging.layer))
            return refuse(std::string("the layer '") + positional[4] + "' is not one of the Autotrax layers 1 to 13.");
    }

    FILE* bitmap = std::fopen(bitmapName, "rb");
    if (!bitmap) return refuse(std::string("cannot open '") + bitmapName + "': " + std::strerror(errno) + ".");
    FabVerdict verdict;
    const ConvertResult judged = judgeBitmap(bitmap, *maker, judging, verdict);
    // Closed before the result is looked at, so that a refusal does not leave the file open.
    std::fclose(bitmap);
    if (judged != CONV_OK) return refuse(fabRefusal(judged, bitmapName, judging));
    printFabVerdict(verdict, judging, bitmapName);
    return verdict.passes ? EXIT_KEPT : EXIT_BROKEN;
}
