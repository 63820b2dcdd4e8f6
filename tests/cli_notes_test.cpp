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
         " show slits of up to 1 mil between rows; 250 or 500 dpi give whole-mil rows without"
         " slits.\n", 0},
        // 600: passes of 1 and 2 mils at Y 0 and 1 cover up to 2; the next
        // row's pass at Y 3 starts at 2.5.
        {"600 dpi", block, "in.bmp", {"100", "600", "4"},
         "Note: at 600 dpi a row is 1.67 mils high, not a whole number of mils, so filled areas"
         " show slits of up to 0.5 mils between rows; 500 or 1000 dpi give whole-mil rows without"
         " slits.\n", 0},
        {"2000 dpi", makeBmp(std::vector<std::string>(40, "#"), blackOnes()), "in.bmp",
         {"100", "2000", "4"},
         // Only the even rows get a pass: 20 of the 40.
         "Note: at 2000 dpi a row is 0.5 mils high, less than a mil, so 20 of the drawing's 40 rows"
         " get no track at all; 1000 dpi or less draws every row.\n", 0},
        {"250 dpi", block, "in.bmp", {"100", "250", "4"}, "", 0},
        // Minimum features, where no disc of 5 pixels fits: two specks, a
        // place each.
        {"specks", makeBmp(SPECKS, blackOnes()), "in.bmp", {"1000", "1000", "4"},
         "Note: the thinnest drawn feature is 1 mil (0.025 mm), below the 5 mils (0.127 mm) that"
         " board makers commonly make on copper, in 2 places; draw it thicker, or give a resolution"
         " of 200 dpi or less (the drawing grows with it).\n", 0},
        // The ring is one place: its corners 3 pixels wide across, the
        // middles of its sides 1 (two across, two down), so 6 pixels across
        // of mean 14 / 6, 2 pixels. The hole is a gap of one pixel.
        {"ring", makeBmp(RING, blackOnes()), "in.bmp", {"1000", "1000", "4"},
         "Note: the thinnest drawn feature is 2 mils (0.051 mm), below the 5 mils (0.127 mm) that"
         " board makers commonly make on copper, in 1 place; draw it thicker, or give a resolution"
         " of 400 dpi or less (the drawing grows with it).\nNote: the narrowest gap between drawn"
         " features is 1 mil (0.025 mm), below the 5 mils (0.127 mm) that board makers commonly"
         " make on copper, in 1 place; widen the gaps in the artwork, or give a resolution of 200"
         " dpi or less (the drawing grows with it).\n", 0},
        // 5 mils pass on copper, not on an overlay; 5 x 1000 / 6 = 833.33.
        {"bar on copper", makeBmp(BAR, blackOnes()), "in.bmp", {"1000", "1000", "4", "6"}, "", 0},
        {"bar on overlay", makeBmp(BAR, blackOnes()), "in.bmp", {"1000", "1000", "4", "7"},
         "Note: the thinnest drawn feature is 5 mils (0.127 mm), below the 6 mils (0.15 mm) that"
         " board makers commonly make on a silkscreen overlay, in 1 place; draw it thicker, or give"
         " a resolution of 833.33 dpi or less (the drawing grows with it).\n", 0},
        {"specks on the outline", makeBmp(SPECKS, blackOnes()), "in.bmp", {"1000", "1000", "4", "11"},
         "", 0},
        // Size: 40000 pixels at 1000 dpi, 33000 rows at 1000 dpi.
        {"wide", wide, "in.bmp", {"1000", "100", "4"},
         "Note: the drawing is 40000 x 10 mils (1016 x 0.3 mm), beyond the 32000 x 32000-mil"
         " board area of Autotrax, which pcb-rnd will not save; give a resolution of at least"
         " 1250 dpi or use a smaller bitmap.\n", 0},
        {"tall", tall, "in.bmp", {"100", "1000", "4"},
         "Note: the drawing is 10 x 33000 mils (0.3 x 838.2 mm), beyond the 32000 x 32000-mil"
         " board area of Autotrax, which pcb-rnd will not save; give a resolution of at least"
         " 1031.25 dpi or use a smaller bitmap.\n", 0},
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
         "Note: 'in.bmp' is a compressed BMP (compression 1), not a 1-bit BMP; ImageMagick makes"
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
    double widestBelowLastRow = 0.0;  // the widest band below the last row's tracks
    double widest = 0.0;              // the widest band of all
    long rowsWithoutTrack = 0;
};

// The records of a staircase whose row r (in the order of conversion) is
// drawn from X 0 to r + 1 mils, without skew: the end X tells each record's
// row, and X 0 to 1 lies in every record, so the bands there are the bands
// between all passes.
RecordedRows recordedRows(const std::vector<FtRecord>& records, long rows)
{
    RecordedRows recorded;
    std::vector<bool> drawn(static_cast<size_t>(rows), false);
    std::vector<std::pair<double, double>> covered;
    double lastRowBottom = HUGE_VAL;
    for (const FtRecord& r : records) {
        EXPECT_EQ(r.x1, 0);
        EXPECT_EQ(r.y1, r.y2);
        drawn.at(static_cast<size_t>(r.x2 - 1)) = true;
        covered.emplace_back(r.y1 - r.width / 2.0, r.y1 + r.width / 2.0);
        if (r.x2 == rows) lastRowBottom = std::min(lastRowBottom, r.y1 - r.width / 2.0);
    }
    recorded.rowsWithoutTrack = static_cast<long>(std::count(drawn.begin(), drawn.end(), false));
    std::sort(covered.begin(), covered.end());
    double reach = covered.empty() ? 0.0 : covered.front().second;
    for (const auto& [low, high] : covered) {
        if (low > reach) {
            recorded.widest = std::max(recorded.widest, low - reach);
            if (low <= lastRowBottom) recorded.widestBelowLastRow = std::max(recorded.widestBelowLastRow, low - reach);
        }
        reach = std::max(reach, high);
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
        staircase[static_cast<size_t>(ROWS - 1 - r)] = std::string(r + 1, '#') + std::string(ROWS - 1 - r, '.');
    const std::vector<uint8_t> bitmap = makeBmp(staircase, blackOnes());
    // Worked out from the row plans, the 71st row (row 70) last.
    const struct {
        const char* dpi;
        double slit;     // between rows
        double topBand;  // beside the last row, when wider
        long rowsWithoutTrack;
    } cases[] = {
        // 142 mils and extra passes of 3 in row 0 (71 to 74 uncovered); row
        // 70 reaches 10080, its extra pass of 2 at 10151 starts at 10150.
        {"7", 3.0, 70.0, 0},
        // 13 mils; row 0's extra pass of 4 lies inside row 1's main pass,
        // which starts 4 mils above row 0's; row 70's extra mil stands 6 mils
        // above its main pass.
        {"72.27", 4.0, 6.0, 0},
        // 6 mils, extra 2 in row 0 (3 to 5 uncovered), extra 1 in row 70.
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
        const double topBand = figureIn(note, "one of ([0-9.]+) mils? beside the drawing's last row");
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
    } cases[] = {
        {"palette and rows", makeBmp(BLOCK), {"100", "300", "4"}, {"palette", "row-height"},
         {"attribute", "y-resolution"}, {0, -1}},
        {"specks", makeBmp(SPECKS, blackOnes()), {"1000", "1000", "4"}, {"thin-feature"}, {"resolution"},
         {-1}},
        {"wide", makeBmp({std::string(40000, '#')}, blackOnes()), {"1000", "100", "4"}, {"board-area"},
         {"resolution"}, {-1}},
        {"PNG", withBytes("\x89PNG\r\n\x1a\n"), {"1000", "1000"}, {"picture-kind"}, {"picture"}, {-1}},
    };
    for (const auto& c : cases) {
        ProgramRun printed = run(c.bitmap, "in.bmp", c.args);
        ConvertSettings settings = settingsFor(std::stoi(c.args[0]), std::stoi(c.args[1]), 0);
        const int16_t attribute = c.args.size() > 2 ? static_cast<int16_t>(std::stoi(c.args[2])) : 0;
        settings.style = styleFromAttribute(attribute);
        ConversionFindings findings;
        findings.minimumMils = boardMakerMinimumMils(1);
        ConversionRun library = runConversion(c.bitmap, settings, 1, 0.0, "", nullptr, &findings);

        std::vector<std::string> all = {"in.bmp", "out.pcb"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        NoteArguments arguments;
        arguments.given = static_cast<int>(all.size());
        arguments.bitmapName = "in.bmp";
        ConversionSubject subject;
        subject.result = library.result;
        subject.arguments = &arguments;
        subject.settings = settings;
        subject.attribute = attribute;
        subject.firstBytes = c.bitmap.data();
        subject.firstByteCount = std::min<size_t>(c.bitmap.size(), 16);
        subject.findings = &findings;
        const std::vector<Note> notes = conversionNotes(subject);

        std::string texts;
        for (const Note& note : notes) texts += note.text + "\n";
        EXPECT_EQ(texts, printed.err) << c.what;
        ASSERT_EQ(notes.size(), c.kinds.size()) << c.what;
        for (size_t k = 0; k < notes.size(); ++k) {
            EXPECT_EQ(noteKindName(notes[k].kind), c.kinds[k]) << c.what;
            EXPECT_EQ(noteControlName(notes[k].control), c.controls[k]) << c.what;
            EXPECT_EQ(notes[k].attribute, c.attributes[k]) << c.what;
        }
    }
}

}  // namespace
