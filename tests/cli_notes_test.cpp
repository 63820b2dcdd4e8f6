// The notes on standard error, as a user meets them: the program run through
// pipes on bitmaps and arguments that each make one mistake. The notes add
// lines on standard error and change nothing else.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bmp_fixture.h"
#include "quillet_command.h"
#include "support/autotrax_file.h"
#include "support/files.h"
#include "support/program_run.h"
#include "cli_transcript.h"
#include "notes.h"

namespace {

// A block of 8 x 20 drawn pixels, black on white: at 100 dots per inch it is
// 80 x 200 mils, within every limit.
const std::vector<std::string> BLOCK(20, "########");

// Two lone pixels: at 1000 dots per inch each is a 1-mil speck, a place
// however small.
const std::vector<std::string> SPECKS = {"#.......", "........", "..#....."};

// A ring one pixel thick around a one-pixel hole.
const std::vector<std::string> RING = {"###", "#.#", "###"};

// Five pixels wide and ten high: 5 mils wide at 1000 dots per inch.
const std::vector<std::string> BAR(10, "#####");

std::vector<uint8_t> withBytes(const std::string& bytes)
{
    std::vector<uint8_t> file(bytes.begin(), bytes.end());
    file.resize(std::max<size_t>(file.size(), 80), '0');  // past the 62 bytes of a header
    return file;
}

struct NotesTest : ::testing::Test {
    TempDir dir;

    ProgramRun run(const std::vector<uint8_t>& bitmap, const std::string& name,
                   const std::vector<std::string>& args)
    {
        if (!bitmap.empty()) writeFile(dir.file(name), bitmap);
        std::filesystem::remove(dir.file("out.pcb"));
        std::vector<std::string> all = {name, "out.pcb"};
        all.insert(all.end(), args.begin(), args.end());
        ProgramRun result = runPiped(quillet(all), runIn(dir.path));
        EXPECT_FALSE(result.timedOut);
        return result;
    }
};

TEST_F(NotesTest, EachMistakeGivesItsNote)
{
    const std::vector<uint8_t> block = makeBmp(BLOCK, blackOnes());
    const std::vector<uint8_t> tall = makeBmp(std::vector<std::string>(33000, "#"), blackOnes());
    const std::vector<uint8_t> wide = makeBmp({std::string(40000, '#')}, blackOnes());
    const std::string convert = " -background white -alpha remove -threshold 50% -type bilevel ";
    const struct {
        const char* what;
        std::vector<uint8_t> bitmap;
        std::string name;
        std::vector<std::string> args;
        std::string err;
        int status;
    } cases[] = {
        // Layer: before the conversion, and the file is drawn on layer 1.
        {"layer 14", block, "in.bmp", {"100", "100", "4", "14"},
         "Note: layer '14' is not one of the Autotrax layers 1 to 13, so the tracks go on layer 1,"
         " top copper; give a layer from 1 to 13, such as 7 for the top overlay.\n", 0},
        {"layer 0", block, "in.bmp", {"100", "100", "4", "0"},
         "Note: layer '0' is not one of the Autotrax layers 1 to 13, so the tracks go on layer 1,"
         " top copper; give a layer from 1 to 13, such as 7 for the top overlay.\n", 0},
        {"layer topsilk", block, "in.bmp", {"100", "100", "4", "topsilk"},
         "Note: layer 'topsilk' is not one of the Autotrax layers 1 to 13, so the tracks go on"
         " layer 1, top copper; give a layer from 1 to 13, such as 7 for the top overlay.\n", 0},
        {"layer 13", block, "in.bmp", {"100", "100", "4", "13"}, "", 0},
        // Rows: 1000/300 is 3 1/3, so every third row has a 1-mil pass on
        // top of its 3 mils, centred 2 mils above the 3-mil pass: a 1-mil slit.
        {"300 dpi", block, "in.bmp", {"100", "300", "4"},
         "Note: at 300 dpi a row is 3.33 mils high, not a whole number of mils, so filled areas"
         " show slits of up to 1 mil between rows; 250 dpi gives whole-mil rows without slits.\n", 0},
        // 600: passes of 1 and 2 mils at Y 0 and 1 cover up to 2; the next
        // row's pass at Y 3 starts at 2.5.
        {"600 dpi", block, "in.bmp", {"100", "600", "4"},
         "Note: at 600 dpi a row is 1.67 mils high, not a whole number of mils, so filled areas"
         " show slits of up to 0.5 mils between rows; 500 dpi gives whole-mil rows without slits.\n", 0},
        {"2000 dpi", makeBmp(std::vector<std::string>(40, "#"), blackOnes()), "in.bmp",
         {"100", "2000", "4"},
         // Only the even rows get a pass: 20 of the 40.
         "Note: at 2000 dpi a row is 0.5 mils high, less than a mil, so 20 of the drawing's 40 rows"
         " get no track at all; 1000 dpi draws every row in whole-mil rows.\n", 0},
        {"250 dpi", block, "in.bmp", {"100", "250", "4"}, "", 0},
        // Minimum features, where no disc of 5 pixels fits: two specks, a
        // place each.
        {"specks", makeBmp(SPECKS, blackOnes()), "in.bmp", {"1000", "1000", "4"},
         "Note: the thinnest drawn feature is 1 mil (0.025 mm), below the 5 mils (0.127 mm) that"
         " board makers commonly make on copper, in 2 places; draw it thicker, or give 200, 125 or"
         " 100 dpi across and down (the drawing grows with it).\n", 0},
        // The ring is one place: its corners 3 pixels wide across, the
        // middles of its sides 1 (two across, two down), so 6 pixels across
        // of mean 14 / 6, 2 pixels. The hole is a gap of one pixel across,
        // which needs 5 mils a pixel: both notes give the rows from 5 mils.
        {"ring", makeBmp(RING, blackOnes()), "in.bmp", {"1000", "1000", "4"},
         "Note: the thinnest drawn feature is 2 mils (0.051 mm), below the 5 mils (0.127 mm) that"
         " board makers commonly make on copper, in 1 place; draw it thicker, or give 200, 125 or"
         " 100 dpi across and down (the drawing grows with it).\nNote: the narrowest gap between"
         " drawn features is 1 mil (0.025 mm), below the 5 mils (0.127 mm) that board makers"
         " commonly make on copper, in 1 place; widen the gaps in the artwork, or give 200, 125 or"
         " 100 dpi across and down (the drawing grows with it).\n", 0},
        // 5 mils pass on copper, not on an overlay (here bottom copper,
        // mirrored as it should be).
        {"bar on copper", makeBmp(BAR, blackOnes()), "in.bmp", {"1000", "1000", "6", "6"}, "", 0},
        // One place 5 pixels wide, which need 2 whole mils each to reach 6.
        {"bar on overlay", makeBmp(BAR, blackOnes()), "in.bmp", {"1000", "1000", "4", "7"},
         "Note: the thinnest drawn feature is 5 mils (0.127 mm), below the 6 mils (0.15 mm) that"
         " board makers commonly make on a silkscreen overlay, in 1 place; draw it thicker, or give"
         " 500, 250 or 200 dpi across and down (the drawing grows with it).\n", 0},
        {"specks on the outline", makeBmp(SPECKS, blackOnes()), "in.bmp", {"1000", "1000", "4", "11"},
         "", 0},
        // Lines 1 pixel thick over 7000 pixels, 1 pixel apart: two places,
        // and the row between them one; the 5 mils they need make the
        // drawing 35000 mils wide, beyond the board area.
        {"wide specks", makeBmp({std::string(7000, '#'), std::string(7000, '.'), std::string(7000, '#')},
                                blackOnes()),
         "in.bmp", {"1000", "1000", "4"},
         "Note: the thinnest drawn feature is 1 mil (0.025 mm), below the 5 mils (0.127 mm) that"
         " board makers commonly make on copper, in 2 places; draw it thicker.\nNote: the narrowest"
         " gap between drawn features is 1 mil (0.025 mm), below the 5 mils (0.127 mm) that board"
         " makers commonly make on copper, in 1 place; widen the gaps in the artwork.\n", 0},
        // Bottom layers are seen through the board: the advised attribute
        // mirrors left to right, and draws the darker pixels as the palette
        // note's does.
        {"bottom copper", block, "in.bmp", {"100", "100", "4", "6"},
         "Note: layer 6, bottom copper, is drawn as seen from the top, through the board, so"
         " lettering on it reads backwards on the board's bottom side; attribute 6 mirrors it left"
         " to right.\n", 0},
        {"bottom overlay, lighter copper", makeBmp(BLOCK), "in.bmp", {"100", "100", "5", "8"},
         "Note: the copper of 'in.bmp' is its lighter colour, so it may look negative; attribute 3"
         " draws the darker pixels instead, mirrored left to right for the bottom side.\nNote:"
         " layer 8, the bottom overlay, is drawn as seen from the top, through the board, so"
         " lettering on it reads backwards on the board's bottom side; attribute 3 mirrors it left"
         " to right and draws the darker pixels.\n", 0},
        {"bottom overlay, mirrored", block, "in.bmp", {"100", "100", "6", "8"}, "", 0},
        // A layer typed where the attribute goes: the sixth argument is the
        // layer, after an attribute that draws the black pixels.
        {"layer as attribute", block, "in.bmp", {"250", "250", "7"},
         "Note: '7' stands where the attribute goes, so the tracks are drawn with attribute 7 on"
         " layer 1, top copper; the layer is the sixth argument: for layer 7, the top overlay,"
         " give 250 250 4 7 after the file names.\n", 0},
        {"bottom layer as attribute", block, "in.bmp", {"250", "250", "8"},
         "Note: '8' stands where the attribute goes, so the tracks are drawn with attribute 8 on"
         " layer 1, top copper; the layer is the sixth argument: for layer 8, the bottom overlay,"
         " give 250 250 6 8 after the file names.\n", 0},
        {"attribute 5", block, "in.bmp", {"250", "250", "5"}, "", 0},
        {"attribute 7 with a layer", makeBmp(BLOCK), "in.bmp", {"250", "250", "7", "1"},
         "Note: the copper of 'in.bmp' is its lighter colour, so it may look negative; attribute 3"
         " draws the darker pixels instead.\n", 0},
        // Size: 40000 pixels at 1000 dpi, 33000 rows at 1000 dpi: no
        // whole-mil rows fit. 5000 pixels fit at 6.4 mils or less.
        {"long", makeBmp({std::string(5000, '#')}, blackOnes()), "in.bmp", {"100", "100", "4"},
         "Note: the drawing is 50000 x 10 mils (1270 x 0.3 mm), beyond the 32000 x 32000-mil"
         " board area of Autotrax, which pcb-rnd will not save; give 200 dpi across and down, or"
         " use a smaller bitmap.\n", 0},
        {"wide", wide, "in.bmp", {"1000", "100", "4"},
         "Note: the drawing is 40000 x 10 mils (1016 x 0.3 mm), beyond the 32000 x 32000-mil"
         " board area of Autotrax, which pcb-rnd will not save; give an X resolution of at least"
         " 1250 dpi or use a smaller bitmap.\n", 0},
        {"tall", tall, "in.bmp", {"100", "1000", "4"},
         "Note: the drawing is 10 x 33000 mils (0.3 x 838.2 mm), beyond the 32000 x 32000-mil"
         " board area of Autotrax, which pcb-rnd will not save; use a bitmap of at most 32000"
         " pixels across and 32000 rows.\n", 0},
        // Format, after the header report and the closing message.
        {"PNG", withBytes("\x89PNG\r\n\x1a\n"), "logo.bmp", {"1000", "1000"},
         "Note: 'logo.bmp' is a PNG image, not a 1-bit BMP; quillet-picture makes one of it:"
         " quillet-picture logo.bmp logo-1bit.bmp\n", 255},
        {"JPEG", withBytes("\xff\xd8\xff\xe0"), "photo.jpg", {"1000", "1000"},
         "Note: 'photo.jpg' is a JPEG image, not a 1-bit BMP; quillet-picture makes one of it:"
         " quillet-picture photo.jpg photo.bmp\n", 255},
        {"GIF", withBytes("GIF89a"), "a.gif", {"1000", "1000"},
         "Note: 'a.gif' is a GIF image, not a 1-bit BMP; quillet-picture makes one of it:"
         " quillet-picture a.gif a.bmp\n", 255},
        {"TIFF", withBytes(std::string("MM\0*", 4)), "scan.tif", {"1000", "1000"},
         "Note: 'scan.tif' is a TIFF image, not a 1-bit BMP; ImageMagick makes one of it: convert"
         " scan.tif" + convert + "scan.bmp\n", 255},
        {"PBM, short", {'P', '1', '\n', '1', ' ', '1', '\n', '1', '\n'}, "dot.pbm", {"1000", "1000"},
         "Note: 'dot.pbm' is a netpbm plain PBM image (P1), not a 1-bit BMP; ImageMagick makes one"
         " of it: convert dot.pbm" + convert + "dot.bmp\n", 255},
        {"PPM", withBytes("P6\n2 2\n255\n"), "my logo.ppm", {"1000", "1000"},
         "Note: 'my logo.ppm' is a netpbm PPM image (P6), not a 1-bit BMP; ImageMagick makes one"
         " of it: convert \"my logo.ppm\"" + convert + "\"my logo.bmp\"\n", 255},
        {"24-bit BMP", spoiled(block, 28, 24, 2), "in.bmp", {"1000", "1000"},
         "Note: 'in.bmp' is a BMP of 24 bits per pixel, not a 1-bit BMP; quillet-picture makes one"
         " of it: quillet-picture in.bmp in-1bit.bmp\n", 254},
        {"RLE BMP", spoiled(block, 30, 1, 4), "in.bmp", {"1000", "1000"},
         "Note: 'in.bmp' is a compressed BMP (compression 1), not a 1-bit BMP; quillet-picture makes"
         " one of it: quillet-picture in.bmp in-1bit.bmp\n", 253},
        {"BMP holding a JPEG", spoiled(block, 30, 4, 4), "in.bmp", {"1000", "1000"},
         "Note: 'in.bmp' is a compressed BMP (compression 4), not a 1-bit BMP; ImageMagick makes"
         " one of it: convert in.bmp" + convert + "in-1bit.bmp\n", 253},
        {"bit-field BMP", spoiled(block, 30, 3, 4), "in.bmp", {"1000", "1000"},
         "Note: 'in.bmp' is a compressed BMP (compression 3), not a 1-bit BMP; quillet-picture makes"
         " one of it: quillet-picture in.bmp in-1bit.bmp\n", 253},
        {"garbage", withBytes("hello"), "in.bmp", {"1000", "1000"}, "", 255},
    };
    for (const auto& c : cases) {
        ProgramRun result = run(c.bitmap, c.name, c.args);
        EXPECT_EQ(result.err, c.err) << c.what;
        EXPECT_TRUE(result.exited) << c.what;
        EXPECT_EQ(result.status, c.status) << c.what;
    }
}

// A row just over a whole number of mils is shown with the decimals that
// tell it from one: 1000 / 333.33 is 3.00003 mils, not "3 mils ..., not a
// whole number of mils".
TEST_F(NotesTest, ARowHeightNearAWholeMilIsNotShownAsOne)
{
    for (const auto& [dpi, height] : {std::pair{"333.33", "3.00003 mils"}, {"333.333333", "3.000000003 mils"}}) {
        const ProgramRun result = run(makeBmp(BLOCK, blackOnes()), "in.bmp", {"100", dpi, "4"});
        const std::string says = std::string("Note: at ") + dpi + " dpi a row is " + height + " high, not a whole number";
        EXPECT_NE(result.err.find(says), std::string::npos) << result.err;
        EXPECT_EQ(result.status, 0) << result.err;
    }
}

TEST_F(NotesTest, FilesThatCannotBeOpenedGiveTheSystemsReason)
{
    writeFile(dir.file("in.bmp"), makeBmp(BLOCK, blackOnes()));
    writeFile(dir.file("locked.bmp"), makeBmp(BLOCK, blackOnes()));
    chmod(dir.file("locked.bmp").c_str(), 0);
    std::filesystem::create_directory(dir.file("adir"));
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    } cases[] = {
        {{"nosuch.bmp", "out.pcb", "100", "100"}, "\aOpen nosuch.bmp error!\n",
         "Note: 'nosuch.bmp' could not be opened: No such file or directory; check the name and"
         " the folder.\n"},
        {{"locked.bmp", "out.pcb", "100", "100"}, "\aOpen locked.bmp error!\n",
         "Note: 'locked.bmp' could not be opened: Permission denied; make the file readable for"
         " you.\n"},
        {{"adir", "out.pcb", "100", "100"}, "\aOpen adir error!\n",
         "Note: 'adir' could not be opened: it is a folder; name the bitmap file itself.\n"},
        {{"in.bmp", "nosuch/dir/out.pcb", "100", "100"}, "\aCreating nosuch/dir/out.pcb error!\n",
         "Note: 'nosuch/dir/out.pcb' could not be created: No such file or directory; create its"
         " folder first, or check the name.\n"},
    };
    for (const auto& c : cases) {
        RunOptions options = runIn(dir.path);
        options.withoutOverride = true;  // root may read anything
        ProgramRun result = runPiped(quillet(c.args), options);
        EXPECT_EQ(result.out, BANNER + c.out) << c.args[0];
        EXPECT_EQ(result.err, c.err) << c.args[0];
        EXPECT_EQ(result.status, 2) << c.args[0];
    }
    // A folder as the PCB file: overwritten after a key, then refused.
    RunOptions overwrite = runIn(dir.path);
    overwrite.input = "o";
    ProgramRun folder = runPiped(quillet({"in.bmp", "adir", "100", "100"}), overwrite);
    EXPECT_EQ(folder.out, BANNER + overwriteQuestion("adir") + "\aCreating adir error!\n");
    EXPECT_EQ(folder.err, "Note: 'adir' could not be created: it is a folder; name a file, not a folder.\n");
    EXPECT_EQ(folder.status, 2);

    // A read-only file in a folder open to all, and a new name in a folder
    // that takes no new files: each note names what refuses.
    writeFile(dir.file("readonly.pcb"), "keep");
    chmod(dir.file("readonly.pcb").c_str(), 0444);
    std::filesystem::create_directory(dir.file("shut"));
    chmod(dir.file("shut").c_str(), 0555);
    RunOptions locked = runIn(dir.path, "o");
    locked.withoutOverride = true;
    ProgramRun file = runPiped(quillet({"in.bmp", "readonly.pcb", "100", "100"}), locked);
    EXPECT_EQ(file.out, BANNER + overwriteQuestion("readonly.pcb") + "\aCreating readonly.pcb error!\n");
    EXPECT_EQ(file.err, "Note: 'readonly.pcb' could not be created: the file is read-only for you; make it"
                        " writable, or choose another name.\n");
    ProgramRun shut = runPiped(quillet({"in.bmp", "shut/new.pcb", "100", "100"}), locked);
    EXPECT_EQ(shut.out, BANNER + "\aCreating shut/new.pcb error!\n");
    EXPECT_EQ(shut.err, "Note: 'shut/new.pcb' could not be created: Permission denied; choose a folder you"
                        " may write to.\n");

    // A writable file in that folder is written first in the temporary
    // folder: where that is missing or shut, the note names it.
    chmod(dir.file("shut").c_str(), 0755);
    writeFile(dir.file("shut/keep.pcb"), "keep");
    chmod(dir.file("shut/keep.pcb").c_str(), 0666);
    chmod(dir.file("shut").c_str(), 0555);
    const struct {
        std::string folder;
        std::string failure;
    } temporaryFolders[] = {
        {dir.file("missing"), "does not exist"},
        {dir.file("shut"), "is not writable for you"},
    };
    for (const auto& t : temporaryFolders) {
        RunOptions options = runIn(dir.path, "o");
        options.withoutOverride = true;
        options.environment = {"TMPDIR=" + t.folder};
        ProgramRun kept = runPiped(quillet({"in.bmp", "shut/keep.pcb", "100", "100"}), options);
        EXPECT_EQ(kept.out, BANNER + overwriteQuestion("shut/keep.pcb") + "\aCreating shut/keep.pcb error!\n");
        EXPECT_EQ(kept.err, "Note: 'shut/keep.pcb' could not be created: its folder takes no new files, so it is"
                            " written first in the temporary folder, and that folder ('" + t.folder +
                            "', from TMPDIR) " + t.failure + "; set TMPDIR to a folder you may write to, or"
                            " write the PCB file to such a folder.\n");
        EXPECT_EQ(kept.status, 2);
        EXPECT_EQ(readFile(dir.file("shut/keep.pcb")), "keep");
    }
}

// A bitmap and arguments that raise the layer, palette, size, row, feature
// and gap notes at once: standard output, the PCB file and the exit status
// are those of the conversion run without any measurement.
TEST_F(NotesTest, NotesChangeNothingButStandardError)
{
    std::string top = "#.#" + std::string(39996, '.') + "#";
    std::string middle = std::string(40000, '.');
    const std::vector<std::string> picture = {top, middle, top};
    const std::vector<uint8_t> bitmap = makeBmp(picture);  // palette: the 1 bits are white
    ProgramRun result = run(bitmap, "in.bmp", {"1000", "300", "4", "14"});

    ConversionRun library = runConversion(bitmap, settingsFor(1000, 300, 4), 1);
    ASSERT_EQ(library.result, CONV_OK);
    EXPECT_EQ(result.out, BANNER + library.console + SUCCESS);
    EXPECT_EQ(readFile(dir.file("out.pcb")), library.pcb);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    const char* starts[] = {"Note: layer '14'", "Note: the copper of 'in.bmp'", "Note: the drawing is 40000",
                            "Note: at 300 dpi", "Note: the thinnest drawn feature is 1 mil",
                            // The gap between the first two pixels of a row
                            // widens into the empty row below and above:
                            // 2 pixels on average.
                            "Note: the narrowest gap between drawn features is 2 mils"};
    size_t at = 0;
    for (const char* start : starts) {
        EXPECT_EQ(result.err.compare(at, std::strlen(start), start), 0) << start << " in\n" << result.err;
        at = result.err.find('\n', at) + 1;
    }
    EXPECT_EQ(at, result.err.size());

    // A PNG: the same header report and message as without the note.
    const std::vector<uint8_t> png = withBytes("\x89PNG\r\n\x1a\n");
    ProgramRun refused = run(png, "logo.bmp", {"1000", "1000"});
    ConversionRun refusedLibrary = runConversion(png, settingsFor(1000, 1000, 0));
    EXPECT_EQ(refusedLibrary.result, CONV_BAD_BMP);
    EXPECT_EQ(refused.out, BANNER + refusedLibrary.console + "\aBMP file is bad or not bmp!\n");
    EXPECT_EQ(fileLength(dir.file("out.pcb")), 0);
    EXPECT_EQ(refused.status, 255);
    EXPECT_NE(refused.err, "");
}

// What the records of a file leave uncovered across the rows.
struct RecordedRows {
    double widestBelowLastRow = 0.0;  // the widest band below the last row's tracks, where all rows are drawn
    double widest = 0.0;              // the widest band of all, wherever a filled area ends
    long rowsWithoutTrack = 0;
};

// The widest band between the tracks covering [low, high] in Y, and the
// widest of them below `below`.
struct Bands {
    double widest = 0.0;
    double widestBelow = 0.0;
};

Bands bandsBetween(std::vector<std::pair<double, double>> covered, double below)
{
    Bands bands;
    std::sort(covered.begin(), covered.end());
    double reach = covered.empty() ? 0.0 : covered.front().second;
    for (const auto& [low, high] : covered) {
        if (low > reach) {
            bands.widest = std::max(bands.widest, low - reach);
            if (low <= below) bands.widestBelow = std::max(bands.widestBelow, low - reach);
        }
        reach = std::max(reach, high);
    }
    return bands;
}

// The records of a staircase whose row r (in the order of conversion) is
// drawn from X 0 to `rows` - r mils, without skew: the end X tells each
// record's row. At X 0 to 1 every row is drawn, and between X rows - r - 1
// and rows - r the rows up to r: a filled area whose top edge is row r.
RecordedRows recordedRows(const std::vector<FtRecord>& records, long rows)
{
    RecordedRows recorded;
    std::vector<bool> drawn(static_cast<size_t>(rows), false);
    double lastRowBottom = HUGE_VAL;
    for (const FtRecord& r : records) {
        EXPECT_EQ(r.x1, 0);
        EXPECT_EQ(r.y1, r.y2);
        drawn.at(static_cast<size_t>(rows - r.x2)) = true;
        if (r.x2 == 1) lastRowBottom = std::min(lastRowBottom, r.y1 - r.width / 2.0);
    }
    recorded.rowsWithoutTrack = static_cast<long>(std::count(drawn.begin(), drawn.end(), false));
    for (long top = 0; top < rows; ++top) {
        std::vector<std::pair<double, double>> covered;
        for (const FtRecord& r : records)
            if (r.x2 >= rows - top) covered.emplace_back(r.y1 - r.width / 2.0, r.y1 + r.width / 2.0);
        const Bands bands = bandsBetween(covered, lastRowBottom);
        recorded.widest = std::max(recorded.widest, bands.widest);
        if (top == rows - 1) recorded.widestBelowLastRow = bands.widestBelow;
    }
    return recorded;
}

// The number after `pattern`'s words in `note`, or -1 when they are not there.
double figureIn(const std::string& note, const std::string& pattern)
{
    std::smatch match;
    return std::regex_search(note, match, std::regex(pattern)) ? std::stod(match[1]) : -1.0;
}

// The line of standard error that starts with `start`, or "".
std::string noteStarting(const std::string& err, const std::string& start)
{
    size_t at = err.find(start);
    return at == std::string::npos ? "" : err.substr(at, err.find('\n', at) - at);
}

TEST_F(NotesTest, RowFiguresAgreeWithTheRecordsWritten)
{
    constexpr long ROWS = 71;
    std::vector<std::string> staircase(ROWS);
    for (long r = 0; r < ROWS; ++r)  // the picture's bottom row is converted first
        staircase[static_cast<size_t>(ROWS - 1 - r)] = std::string(ROWS - r, '#') + std::string(r, '.');
    const std::vector<uint8_t> bitmap = makeBmp(staircase, blackOnes());
    // Worked out from the row plans, the 71st row (row 70) last.
    const struct {
        const char* dpi;
        double slit;     // between rows
        double topBand;  // along the top edge of a filled area, when wider
        long rowsWithoutTrack;
    } cases[] = {
        // 142 mils and extra passes of 3 in row 0 (71 to 74 uncovered). Row
        // 2 (main pass at 287, reaching 358) has an extra pass of 1 at 429,
        // from 428.5: 70.5 mils that row 3 covers where it is drawn. Row
        // 70's extra pass of 2 leaves 70.
        {"7", 3.0, 70.5, 0},
        // 13 mils; row 0's extra pass of 4 lies inside row 1's main pass,
        // which starts 4 mils above row 0's; a row's extra mil stands 6 mils
        // above its main pass.
        {"72.27", 4.0, 6.0, 0},
        // 6 mils, extra 2 in row 0 (3 to 5 uncovered), extra 1 in rows 2,
        // 4 ... 70: 2.5 mils above their main passes.
        {"150", 2.0, 2.5, 0},
        {"300", 1.0, -1.0, 0},
        {"250", 0.0, -1.0, 0},
        {"2000", 0.0, -1.0, 35},  // only the even rows 0 to 70 get a pass
    };
    for (const auto& c : cases) {
        ProgramRun result = run(bitmap, "in.bmp", {"1000", c.dpi, "4"});
        ASSERT_EQ(result.status, 0) << c.dpi;
        AutotraxFile file = readAutotrax(readFile(dir.file("out.pcb")));
        ASSERT_EQ(file.error, "") << c.dpi;
        const RecordedRows recorded = recordedRows(file.records, ROWS);
        EXPECT_EQ(recorded.widestBelowLastRow, c.slit) << c.dpi;
        EXPECT_EQ(recorded.widest, std::max(c.slit, c.topBand)) << c.dpi;
        EXPECT_EQ(recorded.rowsWithoutTrack, c.rowsWithoutTrack) << c.dpi;

        const std::string note = noteStarting(result.err, "Note: at ");
        if (note.empty()) {
            EXPECT_EQ(recorded.widest, 0.0) << c.dpi;
            EXPECT_EQ(recorded.rowsWithoutTrack, 0) << c.dpi;
            continue;
        }
        const double slit = figureIn(note, "slits of up to ([0-9.]+) mils? between rows");
        const double topBand = figureIn(note, "up to ([0-9.]+) mils? along their top edges");
        const double without = figureIn(note, "so ([0-9]+) of the drawing's [0-9]+ rows");
        EXPECT_NEAR(slit, recorded.widestBelowLastRow > 0 ? recorded.widestBelowLastRow : -1.0, 0.005)
            << c.dpi << ": " << note;
        EXPECT_NEAR(topBand, recorded.widest > recorded.widestBelowLastRow ? recorded.widest : -1.0, 0.005)
            << c.dpi << ": " << note;
        EXPECT_EQ(without, recorded.rowsWithoutTrack > 0 ? recorded.rowsWithoutTrack : -1.0) << c.dpi << ": " << note;
    }
}

// The widest slit, square to the tracks, between two records of a skewed
// file at the X of any record's end (the slit between two straight tracks is
// widest at an end of one of them).
double widestSkewedSlit(const std::vector<FtRecord>& records, double ratio)
{
    auto centre = [](const FtRecord& r, double x) {
        return r.y1 + (r.y2 - r.y1) * (x - r.x1) / static_cast<double>(r.x2 - r.x1);
    };
    const double slant = std::sqrt(1.0 + ratio * ratio);
    double widest = 0.0;
    for (const FtRecord& below : records)
        for (const FtRecord& above : records)
            for (long x : {below.x1, below.x2, above.x1, above.x2}) {
                if (&below == &above || x < std::max(below.x1, above.x1) || x > std::min(below.x2, above.x2))
                    continue;
                const double apart = (centre(above, x) - centre(below, x)) / slant;
                if (apart > 0) widest = std::max(widest, apart - (below.width + above.width) / 2.0);
            }
    return widest;
}

TEST_F(NotesTest, SkewFigureAgreesWithTheRecordsWritten)
{
    // Rows of 4 mils that touch at 250 dpi. With the double nearest 0.3 a
    // track from 0 to 10 ends 2 mils up (10 x 0.3 truncates to 2), one from
    // 0 to 27 ends 8 up: at X 10 their centre lines are 4 + 80 / 27 - 2 mils
    // apart in Y, over sqrt(1.09) square to them, less a width of 4: 0.75.
    // The spread of 1 - 1/27 is the widest that tracks within 30 mils can
    // have, so the note's figure is met here.
    const std::string longRun = std::string(27, '#') + "...";
    const std::string shortRun = std::string(10, '#') + std::string(20, '.');
    const double slit = (5.0 - 1.0 / 27.0) / std::sqrt(1.09) - 4.0;
    const struct {
        const char* ratio;
        std::vector<std::string> picture;  // top row first
        double slit;
    } cases[] = {
        {"0.3", {longRun, shortRun}, slit},
        {"-0.3", {shortRun, longRun}, slit},  // the lower row's end now lies higher
        {"0", {longRun, shortRun}, 0.0},
    };
    for (const auto& c : cases) {
        ProgramRun result = run(makeBmp(c.picture, blackOnes()), "in.bmp", {"1000", "250", "4", "1", c.ratio});
        ASSERT_EQ(result.status, 0) << c.ratio;
        AutotraxFile file = readAutotrax(readFile(dir.file("out.pcb")));
        ASSERT_EQ(file.error, "") << c.ratio;
        const double recorded = widestSkewedSlit(file.records, std::stod(c.ratio));
        EXPECT_NEAR(recorded, c.slit, 1e-9) << c.ratio;
        const std::string note = noteStarting(result.err, "Note: with the skew ratio");
        EXPECT_NEAR(figureIn(note, "slits of up to ([0-9.]+) mils? between such rows"),
                    recorded > 0 ? recorded : -1.0, 0.005)
            << c.ratio << ": " << result.err;
    }
}

}  // namespace

namespace {

// The notes of a conversion of `bitmap` on layer 1 through the library, as a
// front end with controls of its own makes them; `given` arguments follow
// the program's name.
std::vector<Note> libraryNotes(const std::vector<uint8_t>& bitmap, const ConvertSettings& settings,
                               int16_t attribute, int given, NoteContext context = {})
{
    ConversionFindings findings;
    findings.minimumMils = boardMakerMinimumMils(1);
    const ConversionRun library = runConversion(bitmap, settings, 1, 0.0, "", nullptr, &findings);
    NoteArguments arguments;
    arguments.given = given;
    arguments.bitmapName = "in.bmp";
    ConversionSubject subject;
    subject.result = library.result;
    subject.arguments = &arguments;
    subject.settings = settings;
    subject.attribute = attribute;
    subject.firstBytes = bitmap.data();
    subject.firstByteCount = std::min<size_t>(bitmap.size(), 16);
    subject.findings = &findings;
    subject.context = context;
    return conversionNotes(subject);
}

// The program's notes, made as records from a conversion through the library
// (as a front end with controls of its own takes them): the same lines the
// program prints, each with its kind and the control it concerns.
TEST_F(NotesTest, RecordsAreTheLinesTheProgramPrints)
{
    const struct {
        const char* what;
        std::vector<uint8_t> bitmap;
        std::vector<std::string> args;  // resolutions, attribute, layer
        std::vector<std::string> kinds;
        std::vector<std::string> controls;
        std::vector<int16_t> attributes;  // advised, -1 for none
        std::vector<std::vector<std::string>> resolutions;  // advised
    } cases[] = {
        {"palette and rows", makeBmp(BLOCK), {"100", "300", "4"}, {"palette", "row-height"},
         {"attribute", "y-resolution"}, {0, -1}, {{}, {"250"}}},
        {"specks", makeBmp(SPECKS, blackOnes()), {"1000", "1000", "4"}, {"thin-feature"}, {"resolution"},
         {-1}, {{"200", "125", "100"}}},
        {"wide", makeBmp({std::string(40000, '#')}, blackOnes()), {"1000", "100", "4"}, {"board-area"},
         {"x-resolution"}, {-1}, {{"1250"}}},
        {"tall", makeBmp(std::vector<std::string>(33000, "#"), blackOnes()), {"100", "1000", "4"},
         {"board-area"}, {"picture"}, {-1}, {{}}},
        {"PNG", withBytes("\x89PNG\r\n\x1a\n"), {"1000", "1000"}, {"picture-kind"}, {"picture"}, {-1}, {{}}},
    };
    for (const auto& c : cases) {
        ProgramRun printed = run(c.bitmap, "in.bmp", c.args);
        ConvertSettings settings = settingsFor(std::stoi(c.args[0]), std::stoi(c.args[1]), 0);
        const int16_t attribute = c.args.size() > 2 ? static_cast<int16_t>(std::stoi(c.args[2])) : 0;
        settings.style = styleFromAttribute(attribute);
        const std::vector<Note> notes = libraryNotes(c.bitmap, settings, attribute, 2 + static_cast<int>(c.args.size()));

        std::string texts;
        for (const Note& note : notes) texts += note.text + "\n";
        EXPECT_EQ(texts, printed.err) << c.what;
        ASSERT_EQ(notes.size(), c.kinds.size()) << c.what;
        for (size_t k = 0; k < notes.size(); ++k) {
            EXPECT_EQ(noteKindName(notes[k].kind), c.kinds[k]) << c.what;
            EXPECT_EQ(noteControlName(notes[k].control), c.controls[k]) << c.what;
            EXPECT_EQ(notes[k].attribute, c.attributes[k]) << c.what;
            EXPECT_EQ(notes[k].resolutions, c.resolutions[k]) << c.what;
            EXPECT_EQ(notes[k].sizeFactor, 0.0) << c.what;
        }
    }
}

// A picture scaled to a size keeps it at any resolution: the notes then
// advise another size, not another resolution.
TEST_F(NotesTest, ForADrawingKeptAtItsSizeTheAdviceIsASize)
{
    NoteContext kept;
    kept.sizeKept = true;
    const struct {
        const char* what;
        std::vector<uint8_t> bitmap;
        int32_t dpi;
        std::string text;
        double sizeFactor;
    } cases[] = {
        {"specks", makeBmp(SPECKS, blackOnes()), 1000,
         "Note: the thinnest drawn feature is 1 mil (0.025 mm), below the 5 mils (0.127 mm) that board makers"
         " commonly make on copper, in 2 places; draw it thicker, or make the drawing at least 5 times as"
         " large.", 5.0},
        // A column a pixel wide at 250 dpi, where the disc is 2 pixels: one
        // place, 4 mils across.
        {"column", makeBmp(std::vector<std::string>(6, "#"), blackOnes()), 250,
         "Note: the thinnest drawn feature is 4 mils (0.102 mm), below the 5 mils (0.127 mm) that board"
         " makers commonly make on copper, in 1 place; draw it thicker, or make the drawing at least 1.25"
         " times as large.", 1.25},
        {"long", makeBmp({std::string(5000, '#')}, blackOnes()), 100,
         "Note: the drawing is 50000 x 10 mils (1270 x 0.3 mm), beyond the 32000 x 32000-mil board area of"
         " Autotrax, which pcb-rnd will not save; make it at most 0.64 times as large.", 0.64},
    };
    for (const auto& c : cases) {
        const std::vector<Note> notes = libraryNotes(c.bitmap, settingsFor(c.dpi, c.dpi, 4), 4, 5, kept);
        ASSERT_EQ(notes.size(), 1u) << c.what;
        EXPECT_EQ(notes[0].text, c.text) << c.what;
        EXPECT_EQ(noteControlName(notes[0].control), std::string("size")) << c.what;
        EXPECT_DOUBLE_EQ(notes[0].sizeFactor, c.sizeFactor) << c.what;
        EXPECT_TRUE(notes[0].resolutions.empty()) << c.what;
    }
    // Rows of 3.33 mils: finer rows keep the size too, so both neighbours
    // are whole-mil rows worth giving.
    const std::vector<Note> notes = libraryNotes(makeBmp(BLOCK, blackOnes()), settingsFor(300, 300, 4), 4, 5, kept);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, NoteKind::RowHeight);
    EXPECT_EQ(notes[0].resolutions, (std::vector<std::string>{"250", "500"}));
}

}  // namespace

namespace {

// The resolutions a note advises, as a user reads them: the numbers before
// "dpi" in what follows its last semicolon.
std::vector<std::string> advisedResolutions(const std::string& note)
{
    std::vector<std::string> found;
    const size_t semicolon = note.rfind("; ");
    if (semicolon == std::string::npos) return found;
    const std::string fix = note.substr(semicolon + 2);
    const size_t dpi = fix.rfind(" dpi");
    if (dpi == std::string::npos) return found;
    const std::string numbers = fix.substr(0, dpi);
    const std::regex number("([0-9]+(\\.[0-9]+)?)");
    for (auto it = std::sregex_iterator(numbers.begin(), numbers.end(), number); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> all;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        all.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return all;
}

// What a note is about, by its opening words.
std::string noteAbout(const std::string& note)
{
    for (const char* start : {"Note: at ", "Note: the drawing is ", "Note: the thinnest", "Note: the narrowest gap",
                              "Note: with the skew ratio"})
        if (note.rfind(start, 0) == 0) return start;
    return note;
}

// Every resolution that a note advises, given as the note says (across and
// down, X alone, or the rows' resolution), converts without a note on rows,
// slits or the board area, and without any note the run before did not have.
TEST_F(NotesTest, EveryAdvisedResolutionLeadsToNoNewNote)
{
    std::vector<std::string> staircase(71);
    for (size_t r = 0; r < staircase.size(); ++r) staircase[r] = std::string(r + 1, '#') + std::string(70 - r, '.');
    // A line 2 pixels thick beside a filled block.
    std::vector<std::string> line(12, "##..########");
    const struct {
        const char* what;
        std::vector<uint8_t> bitmap;
        std::vector<std::string> args;  // resolutions, attribute, layer
        size_t advised;                 // how many resolutions the notes advise in all
    } cases[] = {
        // 2 pixels need 3 mils on copper and on silkscreen: 250, 200, 125.
        {"line on copper", makeBmp(line, blackOnes()), {"1000", "1000", "4", "1"}, 6},
        {"line on silkscreen", makeBmp(line, blackOnes()), {"1000", "1000", "4", "7"}, 6},
        {"line at 400 dpi", makeBmp(line, blackOnes()), {"400", "400", "4", "1"}, 1},
        {"300 dpi", makeBmp(BLOCK, blackOnes()), {"100", "300", "4"}, 1},
        {"7 dpi", makeBmp(staircase, blackOnes()), {"7", "7", "4"}, 2},
        {"72.27 dpi", makeBmp(staircase, blackOnes()), {"72.27", "72.27", "4"}, 2},
        {"2000 dpi", makeBmp(std::vector<std::string>(40, "#"), blackOnes()), {"100", "2000", "4"}, 1},
        // 9000 rows of 3.33 mils fill 30000: at 250 dpi they would not fit,
        // and at 500 nothing tells that every feature down stays 5 mils.
        {"tall at 300 dpi", makeBmp(std::vector<std::string>(9000, "#"), blackOnes()), {"100", "300", "4"}, 0},
        {"wide", makeBmp({std::string(40000, '#')}, blackOnes()), {"1000", "100", "4"}, 1},
        {"long", makeBmp({std::string(5000, '#')}, blackOnes()), {"100", "100", "4"}, 1},
    };
    for (const auto& c : cases) {
        const ProgramRun first = run(c.bitmap, "in.bmp", c.args);
        ASSERT_EQ(first.status, 0) << c.what;
        std::vector<std::string> before;
        for (const std::string& note : lines(first.err)) before.push_back(noteAbout(note));
        size_t advised = 0;
        for (const std::string& note : lines(first.err)) {
            const std::vector<std::string> resolutions = advisedResolutions(note);
            advised += resolutions.size();
            for (const std::string& dpi : resolutions) {
                std::vector<std::string> args = c.args;
                const bool across = note.find("across and down") != std::string::npos;
                const bool xOnly = note.find("an X resolution") != std::string::npos;
                if (across || xOnly) args[0] = dpi;
                if (across || !xOnly) args[1] = dpi;
                const ProgramRun followed = run({}, "in.bmp", args);
                EXPECT_EQ(followed.status, 0) << c.what << " at " << dpi;
                for (const std::string& next : lines(followed.err)) {
                    const std::string about = noteAbout(next);
                    EXPECT_NE(about, noteAbout(note)) << c.what << " at " << dpi << ": " << next;
                    EXPECT_NE(about, "Note: at ") << c.what << " at " << dpi << ": " << next;
                    EXPECT_NE(about, "Note: the drawing is ") << c.what << " at " << dpi << ": " << next;
                    EXPECT_NE(std::find(before.begin(), before.end(), about), before.end())
                        << c.what << " at " << dpi << ": " << next;
                }
            }
        }
        EXPECT_EQ(advised, c.advised) << c.what << ":\n" << first.err;
    }
}

}  // namespace

namespace {

// The attribute a note advises ("attribute 6 mirrors it"), or "" for none.
std::string advisedAttribute(const std::string& note)
{
    std::smatch match;
    return std::regex_search(note, match, std::regex("; attribute ([0-9]+)|attribute ([0-9]+) draws"))
               ? std::string(match[1].matched ? match[1] : match[2])
               : "";
}

// The attribute and layer notes agree: the attribute any of them advises,
// or the arguments the layer-typed-as-attribute note gives, bring none of
// them again.
TEST_F(NotesTest, FollowingAnAttributeOrLayerNoteLeadsToNoOther)
{
    const std::vector<uint8_t> whiteOnes = makeBmp(BLOCK);
    const std::vector<uint8_t> blackOnesBlock = makeBmp(BLOCK, blackOnes());
    const struct {
        const char* what;
        std::vector<uint8_t> bitmap;
        std::vector<std::string> args;
    } cases[] = {
        {"palette", whiteOnes, {"100", "100", "4", "1"}},
        {"palette on the bottom overlay", whiteOnes, {"100", "100", "5", "8"}},
        {"bottom copper", blackOnesBlock, {"100", "100", "4", "6"}},
        {"layer as attribute", blackOnesBlock, {"250", "250", "8"}},
        {"layer as attribute, white ones", whiteOnes, {"250", "250", "7"}},
    };
    const std::regex attributeOrLayer("^Note: (the copper of|layer [0-9]+, |'[0-9]+' stands where)");
    for (const auto& c : cases) {
        const ProgramRun first = run(c.bitmap, "in.bmp", c.args);
        ASSERT_EQ(first.status, 0) << c.what;
        bool advised = false;
        for (const std::string& note : lines(first.err)) {
            std::vector<std::string> args = c.args;
            std::smatch given;
            if (std::regex_search(note, given, std::regex("give ([0-9.]+) ([0-9.]+) ([0-9]+) ([0-9]+) after the file names"))) {
                args = {given[1], given[2], given[3], given[4]};
            } else if (const std::string attribute = advisedAttribute(note); !attribute.empty()) {
                args[2] = attribute;
            } else {
                continue;
            }
            advised = true;
            const ProgramRun followed = run({}, "in.bmp", args);
            EXPECT_EQ(followed.status, 0) << c.what;
            for (const std::string& next : lines(followed.err))
                EXPECT_FALSE(std::regex_search(next, attributeOrLayer)) << c.what << ": " << note << "\n-> " << next;
        }
        EXPECT_TRUE(advised) << c.what << ":\n" << first.err;
    }
}

}  // namespace
