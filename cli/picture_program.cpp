/*
 * Turns a picture file into a 1-bit BMP. The command line is checked in full before any file is
 * opened; then the picture is decoded, a requested size is turned into pixels, the BMP is made in
 * memory, and only then is the output written, so an earlier failure cannot touch it. The input
 * stays open until the write is over, because the writer takes it to tell whether the output is
 * the same file. A step that fails prints its message, and its exit status is passed up to the
 * caller.
 */
#include "picture_program.h"

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap_file.h"
#include "board_makers.h"
#include "convert_settings.h"
#include "halftone.h"
#include "notes.h"
#include "number_text.h"
#include "pcb_file.h"
#include "picture_file.h"
#include "picture_rule.h"
#include "resample.h"
#include "size_text.h"
#include "whole_file.h"

namespace {

// These numbers are also spelled out at the end of USAGE and must change together with it. Only
// success may be 0, since readArguments returns 0 to mean that the run goes on.
constexpr int EXIT_WRITTEN = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_PICTURE = 2;
constexpr int EXIT_NOT_WRITTEN = 3;

// Printed on standard output for --help and on standard error after a bad command line. The
// defaults in parentheses are plain text, not taken from the options, so a changed default has to
// be changed here too.
const char* const USAGE =
    "Usage: quillet-picture [--threshold N] [--light] [--halftone]\n"
    "                       [--minimum MM | --fab ID --layer N] [--dpi DPI]\n"
    "                       [--width SIZE | --height SIZE] IN OUT.bmp\n"
    "\n"
    "Makes the 1-bit BMP that quillet converts from a PNG, JPEG, GIF or BMP\n"
    "picture, by the same rule as quillet's page: the picture is laid on white,\n"
    "and a pixel is drawn where its luma is below the threshold.\n"
    "\n"
    "  --threshold N  draw where the luma (0 to 255) is below N, 1 to 255 (128)\n"
    "  --light        draw the light parts instead (luma at or above N)\n"
    "  --halftone     a clustered-dot screen of the picture's tones instead of a\n"
    "                 threshold, with no dot or gap below the minimum\n"
    "  --minimum MM   the halftone's least dot and gap in mm (0.15)\n"
    "  --fab ID       or the board maker's figure for the kind of layer N\n"
    "  --layer N      (the Autotrax layer 1 to 13 the BMP is converted for)\n"
    "  --dpi DPI      the resolution the BMP is made for (1000)\n"
    "  --width SIZE   resample the picture to this width, e.g. 30mm or 1.2in\n"
    "  --height SIZE  or to this height; the other side keeps the proportions\n"
    "\n"
    "Exit status: 0 written, 1 bad command line, 2 the picture cannot be read\n"
    "or made, 3 OUT cannot be written; OUT is left as it was on any failure.\n";

// The command line as read. The texts point into argv and are not copies.
struct Arguments {
    PictureOptions options;
    // The options hold a default from the start, so a value typed by the user cannot be told from
    // it; these two flags record that, for the checks on options that exclude each other.
    bool thresholdGiven = false;
    bool minimumGiven = false;
    const char* fab = nullptr;
    const char* layer = nullptr;
    // Stays 0 when no size is asked for, and the picture then keeps its own pixels.
    double sizeInches = 0;
    bool alongWidth = true;
    const char* in = nullptr;
    const char* out = nullptr;
};

// A whole text that is a positive decimal number, or 0.
double positiveNumber(const char* text) {
    // The number must fill the whole text: "30mm" is refused because only "30" is scanned, and "
    // 5" because the scan leaves out the leading blank. Returning 0 for each refusal lets callers
    // test a single value.
    const DecimalText scanned = scanDecimal(text);
    if (!scanned.found || scanned.negative || scanned.number.size() != std::strlen(text)) return 0;
    const double value = readReal(text);
    // An exponent too large for a double, as in 1e999, reads as infinity and is refused here.
    return value > 0 && std::isfinite(value) ? value : 0;
}

// Returns the status so that a caller can report and leave in one statement.
int usageError(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n\n%s", program, message.c_str(), USAGE);
    return EXIT_USAGE;
}

// Reads the command line into `args`; returns 0, or the status of a bad one
// after its message.
int readArguments(int argc, char** argv, Arguments& args, bool& helpShown) {
    const char* program = "quillet-picture";
    std::vector<const char*> names;
    bool sizeGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        // Moves `i` on to the value, so the loop does not read it again as an option or a name.
        // Call it once for each option, and only after `hasValue` has been tested.
        const auto value = [&]() { return argv[++i]; };
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            // Needed besides the 0, because `in` and `out` are still null at this point and the
            // caller must not go on to open them. Arguments after --help are not looked at.
            helpShown = true;
            return 0;
        } else if (a == "--light") {
            args.options.light = true;
        } else if (a == "--halftone") {
            args.options.halftone = true;
        } else if (a == "--fab" || a == "--layer") {
            if (!hasValue) return usageError(program, a + " needs a value");
            (a == "--fab" ? args.fab : args.layer) = value();
        } else if (a == "--threshold" || a == "--minimum" || a == "--dpi" || a == "--width" || a == "--height") {
            if (!hasValue) return usageError(program, a + " needs a value");
            const char* text = value();
            if (a == "--threshold") {
                const double n = positiveNumber(text);
                // A text that is no positive number comes back as 0 and fails the range test;
                // 128.5 fails the comparison with its floor.
                if (!(n >= 1 && n <= 255 && n == std::floor(n))) {
                    return usageError(program, std::string("the threshold must be a whole number from 1 to 255, not '") + text + "'");
                }
                args.options.threshold = int(n);
                args.thresholdGiven = true;
            } else if (a == "--minimum") {
                const double mm = positiveNumber(text);
                if (!mm) return usageError(program, std::string("the minimum must be a positive number of mm, not '") + text + "'");
                args.options.minimumMm = mm;
                args.minimumGiven = true;
            } else if (a == "--dpi") {
                const double dpi = positiveNumber(text);
                if (!dpi) return usageError(program, std::string("the resolution must be a positive number, not '") + text + "'");
                // One value serves both axes, so the command line cannot ask for different
                // resolutions across and down.
                args.options.dpiX = args.options.dpiY = dpi;
            } else {
                // A second size is refused even when it is the same option given twice.
                if (sizeGiven) return usageError(program, "give --width or --height, not both");
                args.sizeInches = sizeInches(text);
                // Written as a negation so that a NaN would be refused as well.
                if (!(args.sizeInches > 0)) {
                    return usageError(program, std::string("the size must be a length such as 30mm or 1.2in, not '") + text + "'");
                }
                args.alongWidth = a == "--width";
                sizeGiven = true;
            }
        } else if (a.size() > 1 && a[0] == '-' && a != "--") {
            // A lone "-" is not an option but a file name, and falls through to the names below.
            return usageError(program, "unknown option '" + a + "'");
        } else {
            if (a == "--" ) {
                // Everything after "--" is a name, which allows files whose names begin with a
                // dash.
                for (++i; i < argc; ++i) names.push_back(argv[i]);
                break;
            }
            names.push_back(argv[i]);
        }
    }
    // The checks from here on concern combinations, and wait until the whole line is read so that
    // the order of the options does not matter.
    if (names.size() != 2) return usageError(program, "give the picture and the BMP to write: IN OUT.bmp");
    if (args.options.halftone && args.thresholdGiven) return usageError(program, "a halftone has no threshold: give --halftone or --threshold");
    if ((args.minimumGiven || args.fab || args.layer) && !args.options.halftone) {
        return usageError(program, "--minimum, --fab and --layer are the halftone's: give --halftone too");
    }
    if (args.minimumGiven && (args.fab || args.layer)) return usageError(program, "give --minimum or --fab and --layer, not both");
    if (args.fab || args.layer) {
        // Neither is enough alone: the board maker's figure depends on the kind of layer.
        if (!args.fab || !args.layer) return usageError(program, "give --fab and --layer together");
        const BoardMaker* maker = boardMakerById(args.fab);
        if (!maker) return usageError(program, std::string("no board maker '") + args.fab + "'; the known ones are " + boardMakerIds());
        const double n = positiveNumber(args.layer);
        if (!(n == std::floor(n) && isAutotraxLayer(int16_t(n)))) {
            return usageError(program, std::string("the layer '") + args.layer + "' is not one of the Autotrax layers 1 to 13");
        }
        const LayerKind kind = layerKindOf(int16_t(n));
        // Takes the place of the default minimum. A figure that is not above 0 means the maker
        // gives none for this kind of layer, and the run stops rather than screen with a value
        // nobody chose.
        args.options.minimumMm = halftoneMinimumMm(*maker, kind);
        if (!(args.options.minimumMm > 0)) {
            return usageError(program, std::string(maker->name) + " gives no figure for " + layerKindName(kind) +
                                           "; give --minimum MM");
        }
    }
    args.in = names[0];
    args.out = names[1];
    return 0;
}

// Each text continues a sentence that begins with the quoted file name and ends with a full stop
// added by the caller, after the system's or the decoder's reason where there is one.
const char* readingProblem(PictureReading reading) {
    switch (reading) {
    case PictureReading::NotAPicture: return "is not a PNG, JPEG, GIF or BMP picture that can be read";
    case PictureReading::TooLarge: return "has more pixels than quillet-picture takes (65535 a side, 2^28 in all)";
    default: return "cannot be read";
    }
}

// Completes "the BMP of '...'", so each text has to begin with a verb.
const char* makingProblem(PictureResult result) {
    switch (result) {
    case PictureResult::TooLarge: return "would be larger than quillet-picture makes (65535 pixels a side, 2^28 in all)";
    case PictureResult::BadMinimum: return "cannot be screened with that minimum";
    case PictureResult::BadDpi: return "cannot be made at that resolution";
    default: return "has no pixels";
    }
}

// Empty for error 0, where strerror would add a text that explains nothing.
std::string reasonOf(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }

int writeFailure(const std::string& message) {
    std::fprintf(stderr, "quillet-picture: %s.\n", message.c_str());
    return EXIT_NOT_WRITTEN;
}

// A halftone whose cell does not fit in the picture is all paper: said, so
// that an empty BMP does not pass for a screened one.
void noteCellLargerThanPicture(const PictureOptions& options, uint32_t width, uint32_t height) {
    // Uses the minimum and resolutions the BMP was made with, so the cell measured here belongs to
    // the same settings.
    const ScreenGeometry screen = screenGeometry(options.minimumMm, options.dpiX, options.dpiY);
    // One side too small is enough for the note: a cell wider than the picture does not fit,
    // however tall the picture is.
    if (screen.cellWidth <= width && screen.cellHeight <= height) return;
    std::fprintf(stderr,
                 "quillet-picture: note: a halftone cell for a least dot and gap of %s mm is larger than the picture,"
                 " so the BMP is all paper; give a smaller --minimum or a larger --width or --height.\n",
                 numberText(options.minimumMm, 3).c_str());
}

// Writes `bmp` to `out` through the crash-safe writer: whole or not at all.
int writeBmp(const char* out, FILE* in, const std::vector<uint8_t>& bmp) {
    const std::string name = std::string("'") + out + "'";
    const WholeFileWrite write = writeWholeFile(out, in, bmp.data(), bmp.size());
    switch (write.result) {
    case WholeFileResult::Written: return EXIT_WRITTEN;
    case WholeFileResult::IsTheInput: return writeFailure(name + " is the picture itself; it is left as it was");
    case WholeFileResult::ChangedSinceSeen: return writeFailure(name + " changed while it was being written; left as it is");
    // The output was given other content by someone else during the run, and that content is kept.
    case WholeFileResult::NotCreated:
        if (!write.temporaryFolder.empty()) {
            return writeFailure("cannot create " + name + ": its folder takes no new files, and the temporary folder " +
                                temporaryFolderFailure(write.temporaryFolder.c_str(), write.error));
        }
        return writeFailure("cannot create " + name + reasonOf(write.error));
    case WholeFileResult::NotWritten: break;
    }
    // Only NotWritten gets this far; the other results have returned above.
    const PcbFinish& finish = write.finish;
    std::string message = finish.changed ? name + " was removed or given another file meanwhile; left as it is"
                                         : "cannot write " + name + reasonOf(write.error);
    // Both places can be named in one message, as the old content and the new BMP may each have
    // been left under another name. Without this the user could not find them.
    if (!finish.oldKeptAt.empty()) message += "; its old content is kept as '" + finish.oldKeptAt + "'";
    if (!finish.keptAt.empty()) message += "; the new BMP is kept as '" + finish.keptAt + "'";
    return writeFailure(message);
}

}  // namespace

int pictureProgram(int argc, char** argv) {
    Arguments args;
    bool helpShown = false;
    // A status other than 0 has already been explained on standard error.
    if (const int status = readArguments(argc, argv, args, helpShown)) return status;
    if (helpShown) return EXIT_WRITTEN;

    FILE* in = openBitmapFile(args.in);
    if (!in) {
        std::fprintf(stderr, "quillet-picture: cannot open '%s': %s\n", args.in, std::strerror(errno));
        return EXIT_PICTURE;
    }
    DecodedPicture picture;
    std::string why;
    const PictureReading reading = readPictureFile(in, picture, why);
    if (reading != PictureReading::Read) {
        // Saved before anything is printed, because the printing may itself change errno.
        const int reason = errno;
        std::fprintf(stderr, "quillet-picture: '%s' %s", args.in, readingProblem(reading));
        if (reading == PictureReading::CannotRead) std::fprintf(stderr, ": %s", std::strerror(reason));
        else if (!why.empty()) std::fprintf(stderr, " (%s)", why.c_str());
        std::fputs(".\n", stderr);
        std::fclose(in);
        return EXIT_PICTURE;
    }
    if (args.sizeInches > 0) {
        // Only the side asked for is given; the other follows from the picture's proportions and
        // the two resolutions.
        const PixelSize size = pixelsForSize(picture.width, picture.height, args.sizeInches, args.alongWidth,
                                             args.options.dpiX, args.options.dpiY);
        args.options.width = size.width;
        args.options.height = size.height;
    }
    std::vector<uint8_t> bmp;
    const PictureResult made = bitmapFromPixels(picture.rgba.data(), picture.width, picture.height, args.options, bmp);
    if (made != PictureResult::Made) {
        std::fprintf(stderr, "quillet-picture: the BMP of '%s' %s.\n", args.in, makingProblem(made));
        std::fclose(in);
        return EXIT_PICTURE;
    }

    // `in` must still be open here, as the writer is handed it along with the output's name.
    const int status = writeBmp(args.out, in, bmp);
    std::fclose(in);
    // The note comes only after a successful write and leaves the status at 0: an all-paper BMP is
    // still a valid result.
    if (status == EXIT_WRITTEN && args.options.halftone) {
        // A width or height of 0 stands for no resampling, so the picture's own side is the one to
        // compare with the cell.
        noteCellLargerThanPicture(args.options, args.options.width ? args.options.width : picture.width,
                                  args.options.height ? args.options.height : picture.height);
    }
    return status;
}
