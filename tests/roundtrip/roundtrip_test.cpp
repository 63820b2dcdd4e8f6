// The round trip: bitmaps drawn here go through the quillet program, and
// pcb-rnd, a PCB editor written by other people, judges the files: it must
// load them without a complaint, find every track where the file put it, on
// the layer that Autotrax means by the layer number, and render the picture.
//
// pcb-rnd must be installed (scripts/ci/05-install-pcb-rnd.sh does it); when
// it is missing these tests fail, they never skip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <tuple>

#include "bmp_fixture.h"
#include "drawn_bitmaps.h"
#include "pcb_rnd.h"
#include "picture_check.h"
#include "png_mask.h"
#include "support/autotrax_file.h"
#include "support/files.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;

const char* const kAutotraxFormat = "Protel autotrax and easytrax";

// A fresh directory per test, kept after the run for a look at the files.
std::string testDirectory()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    fs::path dir = fs::path("roundtrip-out") / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

// Runs quillet on `rows` with the given arguments after the two file names.
ProgramRun convert(const std::string& dir, const std::vector<uint8_t>& bmp,
                   const std::vector<std::string>& arguments)
{
    writeFile(dir + "/picture.bmp", bmp);
    std::vector<std::string> command = {QUILLET_PROGRAM, dir + "/picture.bmp", dir + "/picture.pcb"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    RunOptions options;
    options.errorsIntoOutput = true;
    return runPiped(command, options);
}

// The pcb-rnd layer on which Autotrax layer 1 to 13 lands; "" when pcb-rnd
// drops the tracks (12, keep-out). 13, the multilayer of Autotrax, becomes a
// layer named "Multi" in pcb-rnd's top silk group.
std::string pcbRndLayerFor(int autotraxLayer)
{
    static const char* const names[] = {"",         "top copper", "Mid1",      "Mid2",
                                        "Mid3",     "Mid4",       "bottom copper", "top silk",
                                        "bottom silk", "GND",     "Power",     "outline",
                                        "",         "Multi"};
    return names[autotraxLayer];
}

// The kind of layer group that pcb-rnd's CAM export names for that layer.
std::string pcbRndGroupFor(int autotraxLayer)
{
    static const char* const groups[] = {
        "",           "top-copper",    "intern-copper", "intern-copper", "intern-copper",
        "intern-copper", "bottom-copper", "top-silk",   "bottom-silk",   "intern-copper",
        "intern-copper", "boundary",     "",            "top-silk"};
    return groups[autotraxLayer];
}

// A segment with its ends in a fixed order, rounded to 0.01 mil, for
// comparing what we wrote with what pcb-rnd loaded.
using Segment = std::tuple<long, long, long, long, long>;

long centimils(double mils) { return std::lround(mils * 100.0); }

Segment segment(double x1, double y1, double x2, double y2, double width)
{
    if (std::make_pair(x2, y2) < std::make_pair(x1, y1)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    return {centimils(x1), centimils(y1), centimils(x2), centimils(y2), centimils(width)};
}

// pcb-rnd shifts a drawing that reaches below 0 and turns Y downwards; the
// shift is read off the extremes of what it loaded.
Placement placementOf(const std::vector<FtRecord>& records, const PcbLayer& layer)
{
    double fileMinX = 1e18, fileMaxY = -1e18, pcbMinX = 1e18, pcbMinY = 1e18;
    for (const FtRecord& r : records) {
        fileMinX = std::min<double>(fileMinX, std::min(r.x1, r.x2));
        fileMaxY = std::max<double>(fileMaxY, std::max(r.y1, r.y2));
    }
    Placement placement;
    placement.left = placement.top = 1e18;
    placement.right = placement.bottom = -1e18;
    for (const PcbLine& l : layer.lines) {
        pcbMinX = std::min({pcbMinX, l.x1, l.x2});
        pcbMinY = std::min({pcbMinY, l.y1, l.y2});
        const double r = l.thickness / 2;
        placement.left = std::min({placement.left, l.x1 - r, l.x2 - r});
        placement.top = std::min({placement.top, l.y1 - r, l.y2 - r});
        placement.right = std::max({placement.right, l.x1 + r, l.x2 + r});
        placement.bottom = std::max({placement.bottom, l.y1 + r, l.y2 + r});
    }
    placement.offsetX = pcbMinX - fileMinX;
    placement.flipY = pcbMinY + fileMaxY;
    return placement;
}

struct Loaded {
    PcbBoard board;
    Placement placement;
};

// Checks that pcb-rnd reads `pcbPath` exactly as written: no message about
// it, the Autotrax loader, every FT record as one line of the same ends and
// width on the expected layer, nothing anywhere else.
Loaded checkLoadedAsWritten(const std::string& dir, const std::vector<FtRecord>& records,
                            int autotraxLayer)
{
    const std::string pcb = dir + "/picture.pcb";
    const std::string expectedLayer = pcbRndLayerFor(autotraxLayer);
    std::vector<std::string> allowed;
    if (autotraxLayer == 12)
        allowed = {"Ignored " + std::to_string(records.size()) +
                       " keepout track(s) on auto/easytrax layer 12",
                   "Can not determine board extents - empty board?",
                   "Exporting empty board (nothing loaded or drawn)."};

    ProgramRun stat = pcbRndStat(pcb, dir + "/board.stat");
    EXPECT_TRUE(stat.started) << "pcb-rnd is not installed: run scripts/ci/05-install-pcb-rnd.sh";
    EXPECT_EQ(stat.status, 0) << stat.out;
    EXPECT_EQ(joined(unexpectedMessages(stat.out, allowed)), "");
    BoardStats stats = parseStats(stat.started ? readFile(dir + "/board.stat") : "");
    EXPECT_EQ(stats.format, kAutotraxFormat);
    EXPECT_GE(stats.layers.size(), 12u);
    for (const StatLayer& layer : stats.layers) {
        bool expected = layer.name == expectedLayer;
        EXPECT_EQ(layer.empty, !expected) << layer.name;
        if (layer.lines >= 0) {  // a copper layer: pcb-rnd counts its lines
            EXPECT_EQ(layer.lines, expected ? static_cast<long>(records.size()) : 0) << layer.name;
        }
    }
    const StatLayer* statLayer = findStatLayer(stats, expectedLayer);
    if (!expectedLayer.empty()) {
        EXPECT_NE(statLayer, nullptr) << expectedLayer;
    }

    if (autotraxLayer == 12) {
        EXPECT_NE(stat.out.find(allowed[0]), std::string::npos) << stat.out;
        return {};
    }

    ProgramRun save = pcbRndSaveLihata(pcb, dir + "/board.lht");
    EXPECT_EQ(save.status, 0) << save.out;
    EXPECT_EQ(joined(unexpectedMessages(save.out)), "");
    Loaded loaded;
    loaded.board = parseLihata(save.started ? readFile(dir + "/board.lht") : "");
    const PcbLayer* layer = findLayer(loaded.board, expectedLayer);
    EXPECT_NE(layer, nullptr) << expectedLayer;
    if (!layer) return loaded;
    for (const PcbLayer& other : loaded.board.layers) {
        EXPECT_EQ(other.otherObjects, 0) << other.name;
        if (other.name != expectedLayer) {
            EXPECT_EQ(other.lines.size(), 0u) << other.name;
        }
    }

    loaded.placement = placementOf(records, *layer);
    std::vector<Segment> written, read;
    for (const FtRecord& r : records)
        written.push_back(segment(r.x1 + loaded.placement.offsetX, loaded.placement.flipY - r.y1,
                                  r.x2 + loaded.placement.offsetX, loaded.placement.flipY - r.y2,
                                  static_cast<double>(r.width)));
    for (const PcbLine& l : layer->lines) read.push_back(segment(l.x1, l.y1, l.x2, l.y2, l.thickness));
    std::sort(written.begin(), written.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read.size(), written.size());
    EXPECT_TRUE(read == written) << "pcb-rnd loaded other lines than the file holds";
    return loaded;
}

AutotraxFile convertedFile(const std::string& dir)
{
    AutotraxFile file = readAutotrax(readFile(dir + "/picture.pcb"));
    EXPECT_EQ(file.error, "");
    return file;
}

// ---------------------------------------------------------------------------
// How far the drawing may stray from the exactly scaled bitmap, and why.
//
// Horizontally a run ends at the truncated mil of its pixel boundary, less
// than 1 mil before the exact one (0 when a pixel is a whole number of mils),
// and every track has round ends that reach half its width past the run.
//
// Vertically every track is centred on the Y of its row, and rows are stacked
// in whole mils: a row is drawn as a main track as wide as the whole part of
// the row height, and the fraction gathered over several rows is drawn as an
// extra, narrower track on some rows, stacked above the main one. So a row's
// tracks can reach past the exact top or bottom of the row ("stray"), and
// where a narrow extra track follows a wider one a hair-line slit is left
// open between two filled rows, near their boundary ("seam"). The numbers
// below are worked out from the row heights, for instance at 300 dots per
// inch (exact height 3.33): row 0 is a 3-mil track at Y 0 (-1.5 to 1.5) and
// a 1-mil track at Y 3 (2.5 to 3.5), 1.83 past the exact top of the row
// (1.67); row 1 is a 3-mil track at Y 4 (2.5 to 5.5), so a filled area has a
// slit from 1.5 to 2.5, at most 0.83 from the boundary at 1.67. At 600 dots
// per inch (1.67) rows are 1-mil tracks plus a 2-mil track on rows 0, 6, ...
// and a 1-mil one on the other even rows: row 2 reaches 5.5 where its exact
// top is 4.17 (1.33), and rows 0 and 1 leave a slit from 2 to 2.5 (0.5). At
// 2000 dots per inch (0.5) only even rows get a track, 1 mil wide, which
// covers the odd row above as well: the odd rows' own pixels are lost.
struct RowSchedule {
    const char* dpi;
    double truncation;  // horizontal, mils
    double widestTrack;
    double stray;
    double seam;
};

const RowSchedule kSchedules[] = {
    {"1000", 0.0, 1, 0.0, 0.0},  {"500", 0.0, 2, 0.0, 0.0},   {"300", 1.0, 3, 1.84, 0.84},
    {"600", 1.0, 2, 1.34, 0.5},  {"2000", 1.0, 1, 0.25, 0.0},
    {"312.5", 1.0, 3, 1.9, 0.9},  // 3.2 mils: 3-mil rows, 1 mil more on every fifth
    {"250", 0.0, 4, 0.0, 0.0},    {"200", 0.0, 5, 0.0, 0.0},
};

const RowSchedule& scheduleFor(const std::string& dpi)
{
    for (const RowSchedule& s : kSchedules)
        if (dpi == s.dpi) return s;
    throw std::invalid_argument("no row schedule worked out for " + dpi);
}

// On top of the above: one pixel of the PNG (pcb-rnd rasterises without
// antialiasing, a pixel is drawn or not), and with a skew the truncated
// offsets of each track end (under 1 mil) and the thicker vertical section of
// a slanted track (width x sqrt(1 + ratio^2)). The truncated offsets also
// make two neighbouring rows slightly unparallel wherever their runs end at
// different X, which opens slits of up to 1 mil round the boundary between
// them: with a skew every row boundary is a seam, so the skewed cases use
// rows several mils tall.
Tolerance toleranceFor(const std::string& xDpi, const std::string& yDpi, double skew, int pngDpi)
{
    const RowSchedule& x = scheduleFor(xDpi);
    const RowSchedule& y = scheduleFor(yDpi);
    const double pixel = 1000.0 / pngDpi;
    const double slant =
        skew == 0.0 ? 0.0 : 1.0 + y.widestTrack / 2 * (std::sqrt(1 + skew * skew) - 1);
    Tolerance t;
    t.edgeX = x.truncation + y.widestTrack / 2 + pixel;
    t.edgeY = y.stray + pixel + slant;
    t.seamY = y.seam + slant > 0 ? y.seam + pixel + slant : 0.0;
    return t;
}

bool symmetricUnder(const PixelRows& rows, int mirror)
{
    for (int k = 0; k < static_cast<int>(rows.size()); ++k)
        for (int c = 0; c < static_cast<int>(rows[0].size()); ++c)
            if (isCopperCell(rows, 0, k, c) != isCopperCell(rows, mirror, k, c)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Pictures through quillet and pcb-rnd.

struct PictureCase {
    const char* name;
    PixelRows (*picture)();
    const char* xDpi;
    const char* yDpi;
    int attribute;
    int layer;
    double skew;
    int pngDpi;  // fine enough that a PNG pixel is a fraction of a bitmap pixel
    bool topDown = false;   // rows stored top row first (negative height)
    uint32_t infoSize = 40;  // 108: the V4 info header
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class PictureRoundTrip : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureRoundTrip, LoadsAsWrittenAndRendersThePicture)
{
    const PictureCase& c = GetParam();
    const std::string dir = testDirectory();
    const PixelRows rows = c.picture();
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%g", c.skew);
    BmpLayout layout;
    layout.topDown = c.topDown;
    layout.infoSize = c.infoSize;
    ProgramRun run = convert(dir, makeBmp(rows, layout),
                             {c.xDpi, c.yDpi, std::to_string(c.attribute), std::to_string(c.layer), ratio});
    ASSERT_EQ(run.status, 0) << run.out;
    AutotraxFile file = convertedFile(dir);
    ASSERT_FALSE(file.records.empty());
    for (const FtRecord& r : file.records) ASSERT_EQ(r.layer, c.layer);

    Loaded loaded = checkLoadedAsWritten(dir, file.records, c.layer);
    ASSERT_FALSE(testing::Test::HasFailure());

    ProgramRun png = pcbRndPng(dir + "/picture.pcb", dir + "/picture.png", pcbRndGroupFor(c.layer),
                               c.pngDpi);
    ASSERT_EQ(png.status, 0) << png.out;
    EXPECT_EQ(joined(unexpectedMessages(png.out)), "");
    PngMask mask = readPngMask(dir + "/picture.png");
    EXPECT_NEAR(mask.width, loaded.board.width * c.pngDpi / 1000, 1.0);
    EXPECT_NEAR(mask.height, loaded.board.height * c.pngDpi / 1000, 1.0);

    DrawingSettings drawing{std::stod(c.xDpi), std::stod(c.yDpi), c.attribute, c.skew};
    const Tolerance tolerance = toleranceFor(c.xDpi, c.yDpi, c.skew, c.pngDpi);
    std::vector<uint8_t> verdicts;
    PictureComparison result =
        comparePicture(rows, drawing, tolerance, loaded.placement, mask, c.pngDpi, &verdicts);
    EXPECT_EQ(result.mismatches, 0) << result.firstMismatch << " (" << result.mismatches << " of "
                                    << result.compared << " compared pixels differ; see "
                                    << dir << "/verdicts.png)";
    writeVerdictPng(verdicts, mask.width, mask.height, dir + "/verdicts.png");
    // The comparison must have had something to judge, of both kinds...
    EXPECT_GT(result.comparedCopper, 0);
    EXPECT_GT(result.compared - result.comparedCopper, 0);
    // ...and must tell a wrong drawing from the right one: the negative, and
    // each mirror image that differs from the picture, fail it.
    for (int wrong : {4, 1, 2}) {
        if (wrong != 4 && symmetricUnder(rows, wrong)) continue;
        DrawingSettings mistaken = drawing;
        mistaken.attribute ^= wrong;
        EXPECT_GT(comparePicture(rows, mistaken, tolerance, loaded.placement, mask, c.pngDpi).mismatches, 0)
            << "the comparison does not notice attribute bit " << wrong;
    }
}

// A row of 40000 pixels at 1000 dots per inch: 40000 mils, beyond the 32767
// of a 16-bit coordinate, with a run across 32767 mils.
PixelRows wideRows()
{
    std::string row(40000, '.');
    for (int x = 1000; x < 40000; x += 4000) row.replace(x, 2000, 2000, '#');
    row.replace(30000, 6000, 6000, '#');
    PixelRows rows(40, row);
    for (int r = 10; r < 20; ++r) rows[r] = std::string(40000, '#');
    return rows;
}

const PictureCase kPictureCases[] = {
    {"Lettering_1000dpi_attr0_topCopper", [] { return lettering(2); }, "1000", "1000", 0, 1, 0.0, 8000},
    {"Ring_500dpi_attr1_bottomCopper", [] { return ring(40, 18.5, 10.5); }, "500", "500", 1, 6, 0.0, 4000},
    {"Checkerboard_300dpi_attr2_topSilk", [] { return checkerboard(36, 24, 4); }, "300", "300", 2, 7, 0.0, 4000},
    {"Grid_1000dpi_attr3_topCopper", [] { return grid(41, 41, 5); }, "1000", "1000", 3, 1, 0.0, 8000},
    {"Diagonal_2000dpi_attr4_mid1", [] { return enlarged(diagonal(32, 8), 2); }, "2000", "2000", 4, 2, 0.0, 8000},
    {"FineNoise_1000dpi_attr5_topCopper", [] { return noise(48, 32, 1, 7); }, "1000", "1000", 5, 1, 0.0, 8000},
    {"Lettering_312point5dpi_attr6_bottomSilk", [] { return lettering(3); }, "312.5", "312.5", 6, 8, 0.0, 4000},
    {"Ring_600x300dpi_attr7_gnd", [] { return ring(36, 17, 9); }, "600", "300", 7, 9, 0.0, 4000},
    {"Checkerboard_500x1000dpi_attr0_multi", [] { return checkerboard(40, 40, 5); }, "500", "1000", 0, 13, 0.0, 4000},
    {"Noise_600dpi_attr4_power", [] { return noise(48, 48, 4, 11); }, "600", "600", 4, 10, 0.0, 4000},
    {"Lettering_250dpi_skew_attr4_topCopper", [] { return lettering(2); }, "250", "250", 4, 1, 0.25, 2000},
    {"Ring_200dpi_negativeSkew_attr0_mid4", [] { return ring(40, 18.5, 10.5); }, "200", "200", 0, 5, -0.5, 2000},
    {"WideRow_1000dpi_attr4_topCopper", wideRows, "1000", "1000", 4, 1, 0.0, 2000},
    {"Lettering_topDown_1000dpi_attr1_topCopper", [] { return lettering(2); }, "1000", "1000", 1, 1, 0.0, 8000, true},
    {"Ring_version4Header_300dpi_attr6_topCopper", [] { return ring(40, 18.5, 10.5); }, "300", "300", 6, 1, 0.0, 4000, false, 108},
};

INSTANTIATE_TEST_SUITE_P(Pictures, PictureRoundTrip, testing::ValuesIn(kPictureCases),
                         [](const testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Layer numbers: every Autotrax layer lands where Autotrax means it, as far
// as pcb-rnd has such a layer. Out-of-range numbers are drawn on layer 1.

class LayerRoundTrip : public testing::TestWithParam<int> {};

TEST_P(LayerRoundTrip, TracksLandOnTheAutotraxLayer)
{
    const int layer = GetParam();
    const int written = layer >= 1 && layer <= 13 ? layer : 1;
    const std::string dir = testDirectory();
    ProgramRun run = convert(dir, makeBmp(checkerboard(8, 4, 2)), {"1000", "1000", "4", std::to_string(layer)});
    ASSERT_EQ(run.status, 0) << run.out;
    AutotraxFile file = convertedFile(dir);
    ASSERT_EQ(file.records.size(), 8u);  // two 2-pixel runs in each of 4 rows
    for (const FtRecord& r : file.records) ASSERT_EQ(r.layer, written);
    checkLoadedAsWritten(dir, file.records, written);
}

INSTANTIATE_TEST_SUITE_P(Layers, LayerRoundTrip, testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 14));

// ---------------------------------------------------------------------------
// Gerber: pcb-rnd's CAM job writes the top copper with one draw per track.
TEST(Gerber, TopCopperHasOneDrawPerTrack)
{
    const std::string dir = testDirectory();
    ProgramRun run = convert(dir, makeBmp(lettering(2)), {"1000", "1000", "0", "1"});
    ASSERT_EQ(run.status, 0) << run.out;
    AutotraxFile file = convertedFile(dir);
    ProgramRun gerber = pcbRndGerber(dir + "/picture.pcb", dir + "/picture");
    ASSERT_EQ(gerber.status, 0) << gerber.out;
    std::string copper;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".gbr") {
            std::string text = readFile(entry.path().string());
            if (text.find("top_copper") != std::string::npos) copper = text;
        }
    ASSERT_NE(copper, "") << "no top copper Gerber file";
    size_t draws = 0;
    for (size_t at = copper.find("D01*"); at != std::string::npos; at = copper.find("D01*", at + 1)) ++draws;
    EXPECT_EQ(draws, file.records.size());
}

}  // namespace
