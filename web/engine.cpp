// The page's engine: every program of the page in one WebAssembly
// executable. Its first argument names the program, and the rest are that
// program's own, so the page runs e.g. callMain(["quillet", "logo.bmp",
// "logo.pcb", "500", "500"]). Each run is a fresh instance of the engine,
// since the programs keep process-wide settings.
//
// Beside the programs, the engine hands the page what a run decided (the
// tracks of every pass as numbers, the places below the minimum, the notes
// as records) through the module's quilletPass, quilletRun and quilletNotes,
// when the page gives them, and
// answers the page's questions through the exported functions below
// (page_data.h), each returning JSON text that stays valid until the next
// question.

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "check_program.h"
#include "fab_answers.h"
#include "footprint_program.h"
#include "convert_settings.h"
#include "page_data.h"
#include "picture_program.h"
#include "quillet_program.h"
#include "track_writer.h"

// The tracks of one pass, five numbers each (startX, startY, endX, endY,
// width), with the band of Y and of X they cover, round ends included.
EM_JS(void, handPassToPage, (const int32_t* tracks, int32_t count, double low, double high,
                             double left, double right), {
    if (Module['quilletPass'])
        Module['quilletPass'](HEAP32.subarray(tracks >> 2, (tracks >> 2) + 5 * count), low, high, left, right);
});

// What a run of quillet decided, copied out of the engine's memory, once it
// has opened both files: whether it asked for the default resolution (and,
// as the page gives it no key, ended there); whether it ignored the skew
// ratio typed; the layer of its tracks; the
// picture's size in pixels and a pixel's in mils; for each place below the
// minimum four words (column, row, length, 1 for a gap plus 2 for a run
// down) and its rectangles in the picture and on the board (page_data.h).
EM_JS(void, handRunToPage, (int asked, int skewIgnored, int32_t layer, int32_t columns, int32_t rows, double xMils, double yMils,
                            const uint32_t* places, int32_t placeCount, const double* picture,
                            const double* board), {
    if (!Module['quilletRun']) return;
    Module['quilletRun']({
        askedDefault: !!asked,
        skewIgnored: !!skewIgnored,
        layer: layer,
        columns: columns,
        rows: rows,
        xMils: xMils,
        yMils: yMils,
        places: HEAPU32.slice(places >> 2, (places >> 2) + 4 * placeCount),
        picture: HEAPF64.slice(picture >> 3, (picture >> 3) + 4 * placeCount),
        board: HEAPF64.slice(board >> 3, (board >> 3) + 4 * placeCount),
    });
});

// The board maker and board size the page asked a verdict of (the module's
// quilletFab and quilletBoard), as text the engine frees; null for none.
EM_JS(char*, fabAskedByPage, (int board), {
    const text = board ? Module['quilletBoard'] : Module['quilletFab'];
    if (!text) return 0;
    const size = lengthBytesUTF8(String(text)) + 1;
    const copy = _malloc(size);
    stringToUTF8(String(text), copy, size);
    return copy;
});

// The verdict, as JSON text (fab_answers.h).
EM_JS(void, handVerdictToPage, (const char* json), {
    if (Module['quilletVerdict']) Module['quilletVerdict'](UTF8ToString(json));
});

// The notes a run printed, as the JSON records of notesJson (page_data.h).
EM_JS(void, handNotesToPage, (const char* records), {
    if (Module['quilletNotes']) Module['quilletNotes'](JSON.parse(UTF8ToString(records)));
});

namespace {

// The status of a run whose program the engine does not have.
constexpr int EXIT_UNKNOWN_PROGRAM = 1;

// Room for the tracks of the widest pass.
struct PassScratch {
    std::vector<TrackEnds> tracks;
};

void passWritten(void* context, int32_t rowY, const int16_t* runList, int32_t runCount, int32_t width)
{
    auto& scratch = *static_cast<PassScratch*>(context);
    if (scratch.tracks.size() < static_cast<size_t>(runCount)) scratch.tracks.resize(static_cast<size_t>(runCount));
    const int32_t count = passTracks(rowY, runList, runCount, width, scratch.tracks.data());
    if (count == 0) return;
    const double half = (width < 0 ? -static_cast<double>(width) : width) / 2.0;
    double low = scratch.tracks[0].startY, high = low;
    for (int32_t k = 0; k < count; ++k) {
        const TrackEnds& t = scratch.tracks[static_cast<size_t>(k)];
        low = std::min<double>(low, std::min(t.startY, t.endY));
        high = std::max<double>(high, std::max(t.startY, t.endY));
    }
    static_assert(sizeof(TrackEnds) == 5 * sizeof(int32_t));
    handPassToPage(&scratch.tracks[0].startX, count, low - half, high + half,
                   scratch.tracks[0].startX - half, scratch.tracks[static_cast<size_t>(count) - 1].endX + half);
}

// quillet, telling the page what it drew and where the places lie.
int quilletForPage(int argc, char** argv)
{
    PassScratch scratch;
    PassObserver observer{passWritten, &scratch};
    QuilletRun run;
    run.placesWanted = FAB_PLACES_COUNTED;
    // The passes only where the page draws them: working out every track's
    // numbers costs a run of 16 million tracks a tenth of a second or more.
    const char* passes = std::getenv("QUILLET_PASSES");
    if (passes && std::strcmp(passes, "1") == 0) run.passObserver = &observer;
    // The page says so where it draws a picture to a size: the drawing then
    // keeps its size at any resolution, and the notes advise accordingly.
    const char* sizeKept = std::getenv("QUILLET_SIZE_KEPT");
    run.noteContext.sizeKept = sizeKept && std::strcmp(sizeKept, "1") == 0;
    const int status = quilletProgram(argc, argv, &run);
    handNotesToPage(notesJson(run.notes).c_str());
    if (!run.settingsRead) return status;
    const ConversionFindings& findings = run.findings;
    // The places marked: the notes' (the generic figures), or those of the
    // board maker the page chose, by which its verdict judged the art.
    std::vector<FabPlace> makersPlaces;
    bool makersMarked = false;
    // The board maker's verdict on the same bitmap and arguments.
    if (char* fab = fabAskedByPage(0)) {
        char* board = fabAskedByPage(1);
        auto arg = [&](int k) { return k < argc ? argv[k] : ""; };
        const std::string verdict =
            fabVerdictJson(arg(1), fab, arg(3), arg(4), arg(5), arg(6), board ? board : "", &makersPlaces);
        handVerdictToPage(verdict.c_str());
        makersMarked = verdict != "null" && std::strcmp(fab, "generic") != 0;
        std::free(board);
        std::free(fab);
    }
    const std::vector<FabPlace>& places = makersMarked ? makersPlaces : findings.places;
    std::vector<uint32_t> words;
    for (const FabPlace& place : places) {
        words.insert(words.end(), {place.column, place.row, place.width,
                                   (place.kind == PlaceKind::Gap ? 1u : 0u) |
                                       (place.direction == PlaceDirection::Down ? 2u : 0u)});
    }
    const BmpHeaders& h = findings.headers;
    const uint32_t rows = h.biHeight < 0 ? 0 - static_cast<uint32_t>(h.biHeight) : static_cast<uint32_t>(h.biHeight);
    const PlaceRectangles rectangles =
        placeRectangles(places, h.biWidth, rows, run.settings, run.attribute, skewRatio);
    const ConvertSettings& settings = run.settings;
    // (Where the question was asked, the resolutions may be none.)
    auto mils = [](int32_t milsScaled, int32_t dpiScaled) {
        return dpiScaled > 0 ? static_cast<double>(milsScaled) / dpiScaled : 0.0;
    };
    handRunToPage(run.askedDefault, run.skewIgnored, layerNumber, h.biWidth, static_cast<int32_t>(rows),
                  mils(settings.xMilsScaled, settings.xDpiScaled),
                  mils(settings.yMilsScaled, settings.yDpiScaled), words.data(),
                  static_cast<int32_t>(places.size()), rectangles.picture.data(),
                  rectangles.board.data());
    return status;
}

struct Program {
    const char* name;
    int (*body)(int argc, char** argv);
};

constexpr Program PROGRAMS[] = {
    {"quillet", quilletForPage},
    {"quillet-picture", pictureProgram},
    {"quillet-check", checkProgram},
    {"quillet-footprint", footprintProgram},
};

// The last answer, kept until the next question.
std::string answer;

const char* answerWith(std::string text)
{
    answer = std::move(text);
    return answer.c_str();
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* quilletBitmapVerdict(const uint8_t* bytes, int32_t count)
{
    return answerWith(bitmapVerdictJson(bytes, count > 0 ? static_cast<size_t>(count) : 0));
}

EMSCRIPTEN_KEEPALIVE const char* quilletFabs()
{
    return answerWith(fabsJson());
}

EMSCRIPTEN_KEEPALIVE const char* quilletResolution(const char* text)
{
    return answerWith(resolutionJson(text));
}

EMSCRIPTEN_KEEPALIVE const char* quilletResolutionOffers(double nearDpi, double widthInches,
                                                         double heightInches, int32_t columns,
                                                         int32_t rows, double ratio)
{
    return answerWith(resolutionOffersJson(nearDpi, widthInches, heightInches, columns, rows, ratio));
}

}  // extern "C"

int main(int argc, char** argv)
{
    const char* wanted = argc > 1 ? argv[1] : "";
    for (const Program& program : PROGRAMS) {
        // The program sees its own name as argv[0], as a native one does.
        if (std::strcmp(program.name, wanted) == 0) return program.body(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "The engine has no program named '%s'.\n", wanted);
    return EXIT_UNKNOWN_PROGRAM;
}
