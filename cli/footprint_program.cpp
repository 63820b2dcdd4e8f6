// quillet-footprint: the drawing of a 1-bit BMP as a KiCad footprint.
//
//   quillet-footprint [--mask] [--name NAME] [--fab ID] IN.bmp OUT.kicad_mod DPI_X DPI_Y [ATTRIBUTE [LAYER]]
//
// The bitmap, resolutions, attribute and layer mean what they mean to
// quillet, and the shapes lie where quillet's tracks lie. Nothing is asked:
// every value comes from the command line, and a bad one ends the run with
// a message before any file is touched. OUT is written as quillet writes
// its PCB file, through the writer the programs beside it share
// (whole_file.h): whole, then put in place.

#include "footprint_program.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap_file.h"
#include "board_makers.h"
#include "convert_settings.h"
#include "fab_verdict.h"
#include "fab_verdict_text.h"
#include "kicad_footprint.h"
#include "notes.h"
#include "number_text.h"
#include "region_outline.h"
#include "resolution_scaling.h"
#include "whole_file.h"

namespace {

constexpr int EXIT_WRITTEN = 0;
constexpr int EXIT_USAGE = 1;    // not four to six values
constexpr int EXIT_REFUSED = 2;  // an argument, the bitmap's file or the footprint's file
constexpr int EXIT_FAB_BROKEN = 3;  // written, but the board maker of --fab would not make it

constexpr char PROGRAM[] = "quillet-footprint";

constexpr char USAGE[] =
    "Usage: quillet-footprint [--mask] [--name NAME] [--fab ID] IN.bmp OUT.kicad_mod DPI_X DPI_Y [ATTRIBUTE [LAYER]]\n"
    "\n"
    "Writes the drawn pixels of a 1-bit BMP as a KiCad footprint: one filled\n"
    "polygon per connected piece, exactly the pixels, centred on the origin.\n"
    "\n"
    "  IN.bmp         an uncompressed 1-bit BMP\n"
    "  OUT.kicad_mod  the footprint to write\n"
    "  DPI_X DPI_Y    the bitmap's resolution in dots per inch, across and down\n"
    "  ATTRIBUTE      0 (the default): pixels stored as 0 are drawn; add 1 to\n"
    "                 mirror about the X axis, 2 to mirror about the Y axis,\n"
    "                 4 to draw the pixels stored as 1 instead\n"
    "  LAYER          the Autotrax layer: 1 F.Cu (the default), 2-5 In1.Cu-In4.Cu,\n"
    "                 6 B.Cu, 7 F.SilkS, 8 B.SilkS\n"
    "  --mask         the same shapes on F.Mask (layer 1) or B.Mask (layer 6) as\n"
    "                 well, so that the copper is left bare\n"
    "  --name NAME    the footprint's name (default: OUT's name without .kicad_mod)\n"
    "  --fab ID       after writing, whether the board maker ID makes the drawing,\n"
    "                 as quillet-check tells it: generic, jlcpcb, pcbway, oshpark,\n"
    "                 aisler or eurocircuits\n"
    "  --help         this text\n"
    "\n"
    "Exit status: 0 written; 1 this text, for values missing; 2 a bad value or a\n"
    "file that cannot be opened or created; 3 written, but the maker of --fab\n"
    "would not make it (its broken rules on standard error); 255 to 248 a bitmap\n"
    "that quillet refuses as well (249 when the footprint cannot be written).\n";

// The command line as read: options anywhere before "--", the rest in order.
struct FootprintLine {
    bool help = false;
    bool mask = false;
    const char* name = nullptr;
    const char* fab = nullptr;
    std::vector<const char*> values;  // IN, OUT, DPI_X, DPI_Y, ATTRIBUTE, LAYER
};

void say(const char* format, const std::string& a = "", const std::string& b = "", const std::string& c = "")
{
    std::fprintf(stderr, "%s: ", PROGRAM);
    std::fprintf(stderr, format, a.c_str(), b.c_str(), c.c_str());
    std::fputc('\n', stderr);
}

// A word that starts with '-' and is not a negative number is an option.
bool isOption(const char* word)
{
    return word[0] == '-' && word[1] != '\0' && !(word[1] >= '0' && word[1] <= '9') && word[1] != '.';
}

// Options are looked up here; one that takes a value takes the next word or
// what follows '='. False after a message when an option is unknown or
// lacks its value.
bool readFootprintLine(int argc, char** argv, FootprintLine& line)
{
    bool optionsEnded = false;
    for (int k = 1; k < argc; ++k) {
        const std::string word = argv[k];
        if (optionsEnded || !isOption(argv[k])) {
            line.values.push_back(argv[k]);
            continue;
        }
        const size_t equals = word.find('=');
        const std::string option = word.substr(0, equals);
        const char* value = equals == std::string::npos ? nullptr : argv[k] + equals + 1;
        if (word == "--") {
            optionsEnded = true;
        } else if (option == "--help" || option == "-h") {
            line.help = true;
        } else if (option == "--mask" && !value) {
            line.mask = true;
        } else if (option == "--name" || option == "--fab") {
            if (!value && k + 1 < argc) value = argv[++k];
            if (!value) {
                say(option == "--name" ? "--name needs a name after it" : "--fab needs a board maker's id after it");
                return false;
            }
            (option == "--name" ? line.name : line.fab) = value;
        } else {
            say("unknown option '%s' (see --help)", word);
            return false;
        }
    }
    return true;
}

// The text with white space cut off both ends.
std::string trimmed(const char* text)
{
    std::string t = text;
    const size_t first = t.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return t.substr(first, t.find_last_not_of(" \t\r\n") - first + 1);
}

// A resolution read as quillet reads it, but only when the whole text is
// the number and it is more than 0. False after a message.
bool takeResolution(const char* text, const char* which, int32_t& dpiScaled, int32_t& decimalScale)
{
    const std::string typed = trimmed(text);
    const DecimalText decimal = scanDecimal(typed.c_str());
    if (!decimal.found || decimal.number != typed) {
        say("%s '%s' is not a number of dots per inch", which, text);
        return false;
    }
    const ScaledResolution scaled = scaleResolution(typed.c_str());
    if (scaled.outcome == ScalingOutcome::TooManyDecimals) {
        say("%s '%s' has more than six decimals", which, text);
        return false;
    }
    if (scaled.outcome == ScalingOutcome::TooLarge) {
        say("%s '%s' is too large", which, text);
        return false;
    }
    if (scaled.dpiScaled <= 0) {
        say("%s '%s' must be more than 0 dots per inch", which, text);
        return false;
    }
    dpiScaled = scaled.dpiScaled;
    decimalScale = scaled.decimalScale;
    return true;
}

// A whole number from `lowest` to `highest`, digits only. False after a
// message.
bool takeWhole(const char* text, const char* which, int lowest, int highest, int16_t& value)
{
    const std::string typed = trimmed(text);
    const bool digits = !typed.empty() && typed.size() <= 4 &&
                        typed.find_first_not_of("0123456789") == std::string::npos;
    const int number = digits ? std::stoi(typed) : -1;
    if (number < lowest || number > highest) {
        say(("%s '%s' must be a whole number from " + std::to_string(lowest) + " to " +
             std::to_string(highest)).c_str(),
            which, text);
        return false;
    }
    value = static_cast<int16_t>(number);
    return true;
}

// What the Autotrax layers without a footprint form are, and what to use.
const char* layerAdvice(int16_t layer)
{
    switch (layer) {
    case 9:
    case 10: return "is a plane layer, which a footprint does not have; use 2 to 5 for inner copper (In1.Cu to In4.Cu)";
    case 11: return "is the board outline, which a filled shape cannot be; use quillet and quillet-to-kicad for an outline";
    case 12: return "is the keep-out layer, which KiCad draws as rule areas, not shapes; use quillet and quillet-to-kicad";
    case 13: return "is multilayer; for copper on both sides make two footprints, with layers 1 and 6";
    default: return "has no footprint form";
    }
}

bool takeLayer(const char* text, int16_t& layer, const char*& kicadLayer)
{
    if (!takeWhole(text, "LAYER", LAYER_FIRST, LAYER_LAST, layer)) return false;
    kicadLayer = footprintLayerOf(layer);
    if (kicadLayer) return true;
    say("layer %s %s", std::to_string(layer), layerAdvice(layer));
    return false;
}

// OUT's name without its folders and its extension.
std::string baseNameOf(const char* path)
{
    std::string name = path;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// KiCad refuses these in a footprint's name.
bool isFootprintName(const std::string& name)
{
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == ':' || c == '/' || c == '\\' || c == '"') return false;
    return true;
}

void sayRefused(ConvertResult result, const char* bitmapName)
{
    switch (result) {
    case CONV_BAD_BMP: say("'%s' is not a BMP that can be read (bad headers, or rows missing)", bitmapName); break;
    case CONV_NOT_MONO: say("'%s' is not a 1-bit (black and white) BMP; for example: convert in.png -threshold 50%% -type bilevel out.bmp", bitmapName); break;
    case CONV_COMPRESSED: say("'%s' is compressed; save it as an uncompressed BMP", bitmapName); break;
    case CONV_TOO_WIDE: say("'%s' is too wide at DPI_X: a row may be 65535 pixels and 65535 mils (1664.4 mm) at most", bitmapName); break;
    case CONV_TOO_TALL: say("'%s' is too tall at DPI_Y: a footprint may be 2147 mm high at most", bitmapName); break;
    case CONV_NO_MEMORY: say("not enough memory for '%s'", bitmapName); break;
    default: say("'%s' cannot be converted", bitmapName); break;
    }
}

std::string reasonOf(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }

// Writes the footprint into OUT, put in its place only once it is whole.
// Returns the exit status, after a message when it failed.
int writeOut(const char* outName, FILE* bitmapFile, RegionWalk& walk,
             const ConvertSettings& settings, const FootprintOptions& options)
{
    ConvertResult written = CONV_OK;
    const WholeFileWrite write = writeWholeFileFrom(outName, bitmapFile, [&](FILE* stream) {
        written = writeFootprint(stream, walk, settings, options);
        return written == CONV_OK;
    });
    const std::string quoted = std::string("'") + outName + "'";
    switch (write.result) {
    case WholeFileResult::Written: return EXIT_WRITTEN;
    case WholeFileResult::IsTheInput: say("%s is the bitmap itself", quoted); return EXIT_REFUSED;
    case WholeFileResult::ChangedSinceSeen:
        say("%s changed while it was being written; left as it is", quoted);
        return EXIT_REFUSED;
    case WholeFileResult::NotCreated:
        if (!write.temporaryFolder.empty())
            say("cannot write %s: its folder takes no new files, and the temporary folder %s", quoted,
                temporaryFolderFailure(write.temporaryFolder.c_str(), write.error));
        else
            say("cannot create %s%s", quoted, reasonOf(write.error));
        return EXIT_REFUSED;
    case WholeFileResult::NotWritten: break;
    }
    if (written == CONV_NO_MEMORY) {
        say("not enough memory for the footprint's polygons; %s is as it was", quoted);
        return CONV_NO_MEMORY;
    }
    const PcbFinish& finish = write.finish;
    std::string message = finish.changed ? quoted + " was removed or given another file meanwhile; left as it is"
                                         : "cannot write " + quoted + reasonOf(write.error);
    if (!finish.oldKeptAt.empty()) message += "; its old content is kept as '" + finish.oldKeptAt + "'";
    if (!finish.keptAt.empty()) message += "; the new footprint is kept as '" + finish.keptAt + "'";
    say("%s", message);
    return CONV_WRITE_ERROR;
}

}  // namespace

int footprintProgram(int argc, char** argv)
{
    FootprintLine line;
    if (!readFootprintLine(argc, argv, line)) return EXIT_REFUSED;
    if (line.help) {
        std::fputs(USAGE, stdout);
        return EXIT_WRITTEN;
    }
    if (line.values.size() < 4 || line.values.size() > 6) {
        say(line.values.size() < 4 ? "needs IN.bmp OUT.kicad_mod DPI_X DPI_Y" : "too many values: '%s'",
            line.values.size() > 6 ? line.values[6] : "");
        std::fputs(USAGE, stderr);
        return EXIT_USAGE;
    }
    const char* bitmapName = line.values[0];
    const char* outName = line.values[1];
    ConvertSettings settings;
    if (!takeResolution(line.values[2], "DPI_X", settings.xDpiScaled, settings.xDecimalScale) ||
        !takeResolution(line.values[3], "DPI_Y", settings.yDpiScaled, settings.yDecimalScale))
        return EXIT_REFUSED;
    settings.xMilsScaled = 1000 * settings.xDecimalScale;
    settings.yMilsScaled = 1000 * settings.yDecimalScale;
    int16_t attribute = 0;
    if (line.values.size() > 4 && !takeWhole(line.values[4], "ATTRIBUTE", 0, 7, attribute)) return EXIT_REFUSED;
    settings.style = styleFromAttribute(attribute);
    int16_t layer = LAYER_FIRST;
    FootprintOptions options;
    if (line.values.size() > 5 && !takeLayer(line.values[5], layer, options.layer)) return EXIT_REFUSED;
    if (line.mask) {
        options.maskLayer = maskLayerOf(layer);
        if (!options.maskLayer) {
            say("--mask opens the mask over outer copper: it needs layer 1 (F.Cu) or 6 (B.Cu), not %s (%s)",
                std::to_string(layer), options.layer);
            return EXIT_REFUSED;
        }
    }
    options.name = line.name ? line.name : baseNameOf(outName);
    if (!isFootprintName(options.name)) {
        say(line.name ? "the name '%s' cannot name a footprint: it needs a character, and none of : / \\ \" or a control character"
                      : "'%s' (OUT's name) cannot name a footprint; give one with --name",
            options.name);
        return EXIT_REFUSED;
    }

    // The board maker is checked before any file is touched.
    const BoardMaker* maker = line.fab ? boardMakerById(line.fab) : nullptr;
    FabJudging judging;
    if (line.fab) {
        if (!maker) {
            say("no board maker '%s'; the known ones are %s", line.fab, boardMakerIds());
            return EXIT_REFUSED;
        }
        judging.xDpi = static_cast<double>(settings.xDpiScaled) / settings.xDecimalScale;
        judging.yDpi = static_cast<double>(settings.yDpiScaled) / settings.yDecimalScale;
        judging.style = settings.style;
        judging.layer = layer;
        if (!fabDiscsFit(*maker, judging)) {
            say("%s", fabRefusal(CONV_DISC_TOO_WIDE, bitmapName, judging));
            return EXIT_REFUSED;
        }
    }

    FILE* bitmapFile = openBitmapFile(bitmapName);
    if (!bitmapFile) {
        say("cannot open '%s': %s", bitmapName, std::strerror(errno));
        return EXIT_REFUSED;
    }
    RegionWalk walk;
    const ConvertResult outlined = outlineBitmap(bitmapFile, settings, walk);
    if (outlined != CONV_OK) {
        sayRefused(outlined, bitmapName);
        std::fclose(bitmapFile);
        return outlined;
    }
    const bool drawn = std::any_of(walk.pixels.words.begin(), walk.pixels.words.end(),
                                   [](uint64_t word) { return word != 0; });
    const int status = writeOut(outName, bitmapFile, walk, settings, options);
    // The same pixels judged as quillet-check judges them.
    FabVerdict verdict;
    const ConvertResult judged =
        status == EXIT_WRITTEN && maker ? judgeBitmap(bitmapFile, *maker, judging, verdict) : CONV_OK;
    std::fclose(bitmapFile);
    if (status != EXIT_WRITTEN) return status;
    if (judged != CONV_OK) {
        say("%s", fabRefusal(judged, bitmapName, judging));
        return EXIT_REFUSED;
    }
    if (!drawn)
        say("note: no pixel of '%s' is drawn with attribute %s, so the footprint has no shapes; attribute %s draws the other colour",
            bitmapName, std::to_string(attribute), std::to_string(attribute ^ ATTR_NEGATIVE));
    if (maker) {
        printFabVerdict(verdict, judging, bitmapName);
        if (!verdict.passes) return EXIT_FAB_BROKEN;
    }
    return EXIT_WRITTEN;
}
