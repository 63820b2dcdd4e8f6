// Notes for the board designer: one line each on standard error, in plain
// words, each naming the fix, for what the program accepts but a board maker
// or a PCB program would not. They never change standard output, the PCB
// file or the exit status.
//
// Every note is first made as a record: its kind, the control of the
// command line it concerns, its text and what it advises. The program prints
// the texts; a front end with controls of its own (the web page) takes the
// records as they are and needs no reading of the words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "conversion_findings.h"
#include "convert_settings.h"
#include "pcb_file.h"

enum class NoteKind : uint8_t {
    LayerOutOfRange,   // the layer argument is no Autotrax layer
    LayerAsAttribute,  // five arguments, and the attribute looks like a layer
    BottomLayer,       // a bottom layer without the left-right mirror
    NotOpened,         // the bitmap could not be opened: the system's reason
    NotCreated,        // the PCB file could not be created: the system's reason
    TemporaryFolder,   // the temporary folder the PCB file needed is missing or refuses
    NotWritten,        // the complete PCB file could not take the name's place
    PictureKind,       // the bitmap is another kind of picture
    Palette,           // the copper is the lighter colour
    BoardArea,         // the drawing is beyond the Autotrax board area
    RowHeight,         // rows that are not whole mils: slits, rows without a track
    Skew,              // a skew ratio that leaves slits
    ThinFeature,       // features thinner than board makers make
    NarrowGap,         // gaps narrower than board makers make
};

// What a note asks the user to change.
enum class NoteControl : uint8_t {
    BitmapFile,   // the bitmap's name or file
    PcbFile,      // the PCB file's name or folder
    Picture,      // the artwork itself, or the picture made into the bitmap
    Size,         // the size a picture is scaled to (where the drawing keeps it)
    Resolution,   // both resolutions
    XResolution,
    YResolution,
    Attribute,
    Layer,
    SkewRatio,
};

struct Note {
    NoteKind kind = NoteKind::LayerOutOfRange;
    NoteControl control = NoteControl::BitmapFile;
    std::string text;  // one line, starting "Note: "; empty for no note

    // What the note advises, for a front end that offers it at its control:
    int16_t attribute = -1;  // the attribute to give, -1 when none is advised
    int16_t layer = 0;       // the layer meant, 0 when none is advised
    // Resolutions to give, as they are typed (the axes that `control` names),
    // each one that the program reads, whose rows are whole mils and whose
    // drawing fits the board area; empty when none is advised.
    std::vector<std::string> resolutions;
    // How many times as large the drawing should be (below 1: as small),
    // where the advice is to change its size; 0 when it is not.
    double sizeFactor = 0.0;
};

// Names for the kinds and controls, the same in every front end:
// "row-height", "y-resolution".
const char* noteKindName(NoteKind kind);
const char* noteControlName(NoteControl control);

// The arguments as typed, nullptr for those not given.
struct NoteArguments {
    int given = 0;  // how many follow the program's name
    const char* bitmapName = nullptr;
    const char* xResolution = nullptr;
    const char* yResolution = nullptr;
    const char* attribute = nullptr;
    const char* layer = nullptr;
};

// How the bitmap came to be.
struct NoteContext {
    // A picture scaled to a size (as the page does): its drawing keeps that
    // size at any resolution, so the advice changes the size instead.
    bool sizeKept = false;
};

// The narrowest feature and gap board makers commonly make on `layer`, in
// mils: copper and the multilayer 5, overlays 6; 0 for the board outline and
// the keep-out layer, which are not made as drawn features.
int32_t boardMakerMinimumMils(int16_t layer);

// Before the conversion: the layer argument as typed (nullptr when there is
// none) and as read, when it is no layer. A note with empty text for none.
Note layerOutOfRangeNote(const char* layerArgument, int16_t layer);

// After "Open <Bmp> error!" and "Creating <PCB> error!": the system's reason,
// `error` being errno as the failed open left it. `temporaryFolder` names
// the folder the PCB file was to be written in first when that folder is
// what failed (nullptr or empty otherwise).
Note notOpenedNote(const char* bitmapName, int error);
Note notCreatedNote(const char* pcbName, int error, const char* temporaryFolder = nullptr);

// The temporary folder named and what failed in it, with the variable that
// chooses another: "('/tmp/x', from TMPDIR) does not exist; set TMPDIR to
// a folder you may write to", for every program that stages files there.
std::string temporaryFolderFailure(const char* temporaryFolder, int error);

// After the closing message of a run whose complete file could not take
// its place (`result` CONV_WRITE_ERROR, with `finish` as the PCB file was
// finished): why, and where the new file (and, where the old content could
// not be put back, the old one) is kept. A note with empty text for any
// other run.
Note notWrittenNote(const char* pcbName, ConvertResult result, const PcbFinish& finish);

// What the notes after a conversion look at.
struct ConversionSubject {
    ConvertResult result = CONV_OK;
    const NoteArguments* arguments = nullptr;
    ConvertSettings settings;
    int16_t attribute = 0;  // as read
    int16_t layer = LAYER_FIRST;  // the layer drawn on
    double skewRatio = 0.0;       // the ratio drawn with
    // The bitmap's first bytes, to tell what kind of picture a refused one is.
    const uint8_t* firstBytes = nullptr;
    size_t firstByteCount = 0;
    const ConversionFindings* findings = nullptr;
    NoteContext context;
};

// The notes on what the conversion found, in the order they are printed.
std::vector<Note> conversionNotes(const ConversionSubject& subject);

// Prints a note's text on standard error, after what standard output holds;
// nothing for a note without text.
void printNote(const Note& note);

// Prints every note of a conversion with the process-wide layer and skew
// ratio it was made with; `bitmapFile` is read again from its start for the
// kind of a refused picture. Returns the notes printed.
std::vector<Note> printConversionNotes(ConvertResult result, FILE* bitmapFile,
                                       const NoteArguments& arguments, const ConvertSettings& settings,
                                       int16_t attribute, const ConversionFindings& findings,
                                       const NoteContext& context = {});
