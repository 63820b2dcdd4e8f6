// quillet-picture as a script meets it: pictures written from their
// samples, each BMP against the rule's model on the pixels a decoder must
// give; and each refusal with its message and status, OUT left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "board_makers.h"
#include "halftone.h"
#include "picture_rule.h"
#include "support/files.h"
#include "support/picture_files.h"
#include "support/picture_model.h"
#include "support/program_run.h"
#include "support/terminal_session.h"

namespace {

const std::string PROGRAM = QUILLET_PICTURE_BINARY;

ProgramRun picture(const std::vector<std::string>& arguments, const TempDir& dir) {
    std::vector<std::string> command = {PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runPiped(command, runIn(dir.path));
}

// The model's BMP of RGBA pixels thresholded at `threshold`, at 1000 dpi.
std::string modelBmp(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, int threshold, bool light) {
    std::vector<std::string> rows(height, std::string(width, '#'));  // '#' is bit 1: undrawn
    for (uint32_t i = 0; i < width * height; ++i) {
        const uint8_t* p = rgba.data() + 4 * i;
        const int luma = modelLuma(p[0], p[1], p[2], p[3]);
        if (light ? luma >= threshold : luma < threshold) rows[i / width][i % width] = '.';
    }
    std::vector<uint8_t> bmp = makeBmp(rows);
    putU32(bmp, 38, 39370);  // 1000 / 0.0254, rounded
    putU32(bmp, 42, 39370);
    putU32(bmp, 50, 2);
    return std::string(bmp.begin(), bmp.end());
}

struct PictureCase {
    std::string name;
    std::string file;           // the picture file's bytes
    std::vector<uint8_t> rgba;  // what it decodes to
};

std::vector<PictureCase> pictureCases() {
    std::mt19937 random(24);
    const uint32_t w = 13, h = 6;
    const uint32_t n = w * h;
    std::vector<PictureCase> cases;
    const auto add = [&](const std::string& name, const PngPicture& png, const std::vector<uint8_t>& rgba) {
        cases.push_back({name, pngFile(png), rgba});
    };
    {
        PngPicture p{w, h, PNG_GREY, 8, {}, {}, {}, false};
        std::vector<uint8_t> rgba;
        for (uint32_t i = 0; i < n; ++i) {
            p.samples.push_back(i * 19 % 256);
            rgba.insert(rgba.end(), {uint8_t(i * 19 % 256), uint8_t(i * 19 % 256), uint8_t(i * 19 % 256), 255});
        }
        add("grey", p, rgba);
        p.gamma = true;
        add("grey with a gamma of 1 (not applied)", p, rgba);
    }
    {
        PngPicture p{w, h, PNG_GREY, 16, {}, {}, {}, false};
        std::vector<uint8_t> rgba;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t sample = random() & 0xffff;  // a low byte that rounding would carry
            p.samples.push_back(sample);
            rgba.insert(rgba.end(), {uint8_t(sample >> 8), uint8_t(sample >> 8), uint8_t(sample >> 8), 255});
        }
        add("16-bit grey, by the high byte", p, rgba);
    }
    {
        PngPicture p{w, h, PNG_RGBA, 16, {}, {}, {}, false};
        std::vector<uint8_t> rgba;
        for (uint32_t i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                const uint32_t sample = random() & 0xffff;
                p.samples.push_back(sample);
                rgba.push_back(uint8_t(sample >> 8));
            }
            const uint32_t alpha = random() & 1 ? 0xffff : 0;
            p.samples.push_back(alpha);
            rgba.push_back(uint8_t(alpha >> 8));
        }
        add("16-bit RGBA, full and zero alpha", p, rgba);
    }
    {
        PngPicture p{w, h, PNG_PALETTE, 4, {}, {}, {}, false};
        for (int e = 0; e < 16; ++e)
            for (int c = 0; c < 3; ++c) p.palette.push_back(uint8_t(random()));
        for (int e = 0; e < 16; ++e) p.transparency.push_back(e % 2 ? 255 : e * 16);  // odd entries opaque
        std::vector<uint8_t> rgba;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t e = random() % 16;
            p.samples.push_back(e);
            rgba.insert(rgba.end(), {p.palette[3 * e], p.palette[3 * e + 1], p.palette[3 * e + 2], p.transparency[e]});
        }
        add("4-bit palette with clear and half-clear entries", p, rgba);
    }
    {
        PngPicture p{w, h, PNG_GREY_ALPHA, 8, {}, {}, {}, false};
        std::vector<uint8_t> rgba;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t g = uint8_t(random()), a = uint8_t(random());
            p.samples.insert(p.samples.end(), {g, a});
            rgba.insert(rgba.end(), {g, g, g, a});
        }
        add("grey, semi-transparent", p, rgba);
    }
    {
        PngPicture p{w, h, PNG_RGBA, 8, {}, {}, {}, false};
        std::vector<uint8_t> rgba;
        for (uint32_t i = 0; i < n * 4; ++i) {
            const uint8_t v = uint8_t(random());
            p.samples.push_back(v);
            rgba.push_back(v);
        }
        add("colour, semi-transparent", p, rgba);
    }
    {
        PngPicture p{w, h, PNG_GREY, 1, {}, {}, {}, false};
        std::vector<uint8_t> rgba;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t bit = uint8_t(random() & 1);
            p.samples.push_back(bit);
            rgba.insert(rgba.end(), {uint8_t(bit * 255), uint8_t(bit * 255), uint8_t(bit * 255), 255});
        }
        add("1-bit grey", p, rgba);
    }
    {
        std::vector<uint8_t> rgba;
        for (uint32_t i = 0; i < n; ++i) rgba.insert(rgba.end(), {uint8_t(random()), uint8_t(random()), uint8_t(random()), 255});
        cases.push_back({"24-bit BMP", rgbBmpFile(w, h, rgba), rgba});
    }
    {
        // The fourth byte of a 32-bit BMP is reserved, not alpha: opaque.
        std::vector<uint8_t> stored, shown;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t r = uint8_t(random()), g = uint8_t(random()), b = uint8_t(random());
            stored.insert(stored.end(), {r, g, b, uint8_t(random() & 1 ? 0 : 77)});
            shown.insert(shown.end(), {r, g, b, 255});
        }
        cases.push_back({"32-bit BMP, its reserved byte not alpha", rgbBmpFile(w, h, stored, 32), shown});
    }
    {
        // 16 bits: each channel of 5 (or 6) bits widened to the nearest of
        // 0 to 255, as browsers show it.
        const auto widened = [](uint32_t v, uint32_t bits) {
            return uint8_t(std::lround(v * 255.0 / double((1u << bits) - 1)));
        };
        std::vector<uint16_t> samples555, samples565;
        std::vector<uint8_t> shown555, shown565;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t r = random() % 32, g = random() % 64, b = random() % 32;
            samples555.push_back(uint16_t(r << 10 | (g >> 1) << 5 | b));
            shown555.insert(shown555.end(), {widened(r, 5), widened(g >> 1, 5), widened(b, 5), 255});
            samples565.push_back(uint16_t(r << 11 | g << 5 | b));
            shown565.insert(shown565.end(), {widened(r, 5), widened(g, 6), widened(b, 5), 255});
        }
        cases.push_back({"16-bit BMP, 5-5-5", sixteenBitBmpFile(w, h, samples555, {}), shown555});
        cases.push_back({"16-bit BMP, 5-6-5 bit fields", sixteenBitBmpFile(w, h, samples565, {0xf800, 0x07e0, 0x001f}),
                         shown565});
    }
    return cases;
}

// Run-length encoded BMPs, 13 x 6 like the others, written by hand: runs,
// stretches of indices as they are, moves, rows ended early. What the runs
// skip is black, as Chromium shows it.
std::vector<PictureCase> runLengthCases() {
    const std::vector<uint8_t> palette = {255, 255, 255, 0, 0, 200, 250, 10, 10, 60, 60, 60,
                                          130, 130, 130, 90, 220, 40, 200, 200, 0, 10, 120, 240};
    const auto colour = [&](int index) {
        return std::vector<uint8_t>{palette[3 * index], palette[3 * index + 1], palette[3 * index + 2], 255};
    };
    const auto picture = [&](const std::vector<std::string>& rows) {  // top row first; '.' skipped, digits indices
        std::vector<uint8_t> rgba;
        for (const std::string& row : rows)
            for (char c : row) {
                const std::vector<uint8_t> px = c == '.' ? std::vector<uint8_t>{0, 0, 0, 255} : colour(c - '0');
                rgba.insert(rgba.end(), px.begin(), px.end());
            }
        return rgba;
    };
    std::vector<PictureCase> cases;
    // Bottom row: a run of 5 of index 1, then 3 as they are (padded), the
    // row ended early; a move of 4 right and 2 up, a run of 7; two full rows.
    const std::vector<uint8_t> rle8 = {5, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 4, 2, 7, 5, 0, 0, 13, 6, 0, 0, 13, 7, 0, 1};
    cases.push_back({"8-bit run-length BMP with moves", runLengthBmpFile(8, 13, 6, rle8, palette),
                     picture({"7777777777777",
                              "6666666666666",
                              "....5555555..",
                              ".............",
                              ".............",
                              "11111234....."})});
    // 4 bits: a run of two alternating indices, a stretch of 5 (3 bytes,
    // padded to 4), the row ended early, a move of 3 right and 1 up (to the
    // third row), a run, and the end of the picture three rows early.
    const std::vector<uint8_t> rle4 = {6, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 0, 2, 3, 1, 4, 0x77, 0, 1};
    cases.push_back({"4-bit run-length BMP with moves", runLengthBmpFile(4, 13, 6, rle4, palette),
                     picture({".............",
                              ".............",
                              ".............",
                              "...7777......",
                              ".............",
                              "12121234567.."})});
    return cases;
}

TEST(PictureProgram, EachPictureGivesTheModelsBmp) {
    TempDir dir;
    std::vector<PictureCase> cases = pictureCases();
    for (const PictureCase& c : runLengthCases()) cases.push_back(c);
    for (const PictureCase& c : cases) {
        writeFile(dir.file("in"), c.file);
        for (const auto& [threshold, light] : std::vector<std::pair<int, bool>>{{128, false}, {60, false}, {200, true}}) {
            std::vector<std::string> args = {"--threshold", std::to_string(threshold)};
            if (light) args.push_back("--light");
            args.insert(args.end(), {"in", "out.bmp"});
            const ProgramRun run = picture(args, dir);
            ASSERT_TRUE(run.exited) << c.name;
            EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
            EXPECT_EQ(run.err, "") << c.name;
            EXPECT_TRUE(readFile(dir.file("out.bmp")) == modelBmp(13, 6, c.rgba, threshold, light))
                << c.name << ", threshold " << threshold << (light ? ", light" : "");
        }
    }
}

// Every grey of 5 bits, at the thresholds that tell rounding (browsers)
// from repeating the bits (24 or 25, 57 or 58, 197 or 198, 230 or 231).
TEST(PictureProgram, SixteenBitBmpGreysAreWidenedAsBrowsersShowThem) {
    TempDir dir;
    std::vector<uint16_t> greys555, greys565;
    std::vector<uint8_t> shown;
    for (uint32_t v = 0; v < 32; ++v) {
        greys555.push_back(uint16_t(v << 10 | v << 5 | v));
        greys565.push_back(uint16_t(v << 11 | (v * 2 + v / 16) << 5 | v));  // green's 6 bits as near as they come
        const uint8_t g = uint8_t(std::lround(v * 255.0 / 31));
        shown.insert(shown.end(), {g, g, g, 255});
    }
    writeFile(dir.file("grey555.bmp"), sixteenBitBmpFile(32, 1, greys555, {}));
    for (int threshold : {25, 58, 198, 231}) {
        const ProgramRun run = picture({"--threshold", std::to_string(threshold), "grey555.bmp", "out.bmp"}, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(readFile(dir.file("out.bmp")) == modelBmp(32, 1, shown, threshold, false)) << threshold;
    }
    // 5-6-5: green of 6 bits, (v·2 + v/16)·255/63 rounded.
    std::vector<uint8_t> shown565;
    for (uint32_t v = 0; v < 32; ++v) {
        const uint8_t rb = uint8_t(std::lround(v * 255.0 / 31));
        const uint8_t g = uint8_t(std::lround((v * 2 + v / 16) * 255.0 / 63));
        shown565.insert(shown565.end(), {rb, g, rb, 255});
    }
    writeFile(dir.file("grey565.bmp"), sixteenBitBmpFile(32, 1, greys565, {0xf800, 0x07e0, 0x001f}));
    for (int threshold : {25, 58, 198, 231}) {
        const ProgramRun run = picture({"--threshold", std::to_string(threshold), "grey565.bmp", "out.bmp"}, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(readFile(dir.file("out.bmp")) == modelBmp(32, 1, shown565, threshold, false)) << threshold;
    }
}

// A logo on a clear ground, resampled to 30 mm and screened: the same BMP
// as the library gives for those pixels, and its header at that size.
TEST(PictureProgram, SizeResolutionAndHalftoneReachTheRule) {
    TempDir dir;
    const uint32_t w = 60, h = 24;
    PngPicture png{w, h, PNG_RGBA, 8, {}, {}, {}, false};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool ink = (x / 6 + y / 6) % 2 == 0;
            png.samples.insert(png.samples.end(), {20, 40, uint32_t(90 + x), ink ? 255u : 0u});
        }
    const std::vector<uint8_t> rgba(png.samples.begin(), png.samples.end());
    writeFile(dir.file("logo.png"), pngFile(png));
    struct Case {
        std::vector<std::string> args;
        PictureOptions options;
    };
    PictureOptions at30mm;
    at30mm.width = 1181;  // 30 / 25.4 × 1000 = 1181.1
    at30mm.height = 472;  // 1181.1 × 24 / 60 = 472.4
    PictureOptions high500;
    high500.dpiX = high500.dpiY = 500;
    high500.width = 1500;  // 1.2 in × 500 × 60 / 24
    high500.height = 600;
    PictureOptions screened = at30mm;
    screened.halftone = true;
    screened.minimumMm = 0.2;
    // The board maker's figure for the layer's kind: JLCPCB's silkscreen
    // line for the top overlay, Aisler's copper for the bottom copper.
    PictureOptions jlcpcbOverlay = at30mm;
    jlcpcbOverlay.halftone = true;
    const LayerRules silkscreen = rulesFor(*boardMakerById("jlcpcb"), LayerKind::Silkscreen);
    jlcpcbOverlay.minimumMm = std::max(silkscreen.featureMm, silkscreen.gapMm);
    PictureOptions aislerBottom = jlcpcbOverlay;
    const LayerRules copper = rulesFor(*boardMakerById("aisler"), LayerKind::Copper);
    aislerBottom.minimumMm = std::max(copper.featureMm, copper.gapMm);
    ASSERT_NE(jlcpcbOverlay.minimumMm, aislerBottom.minimumMm);  // the two cases tell the kinds apart
    PictureOptions lightScreen = screened;
    lightScreen.light = true;
    lightScreen.minimumMm = 0.15;
    const std::vector<Case> cases = {
        {{"--width", "30mm"}, at30mm},
        {{"--dpi", "500", "--height", "1.2in"}, high500},
        {{"--halftone", "--minimum", "0.2", "--width", "30 mm"}, screened},
        {{"--halftone", "--fab", "jlcpcb", "--layer", "7", "--width", "30mm"}, jlcpcbOverlay},
        {{"--halftone", "--fab", "aisler", "--layer", "6", "--width", "30mm"}, aislerBottom},
        {{"--halftone", "--light", "--width", "3,0cm"}, lightScreen},
        {{"--width", "3 centimetres"}, at30mm},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"logo.png", "logo.bmp"});
        const ProgramRun run = picture(args, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<uint8_t> expected;
        ASSERT_EQ(bitmapFromPixels(rgba.data(), w, h, c.options, expected), PictureResult::Made);
        EXPECT_TRUE(readFile(dir.file("logo.bmp")) == std::string(expected.begin(), expected.end())) << c.args[0];
    }
}

TEST(PictureProgram, HelpAndBadCommandLines) {
    TempDir dir;
    writeFile(dir.file("in.png"), pngFile({1, 1, PNG_GREY, 8, {0}, {}, {}, false}));
    const ProgramRun help = picture({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: quillet-picture"), std::string::npos);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, "give the picture and the BMP to write: IN OUT.bmp"},
        {{"in.png"}, "give the picture and the BMP to write"},
        {{"in.png", "a.bmp", "b.bmp"}, "give the picture and the BMP to write"},
        {{"--threshold", "0", "in.png", "out.bmp"}, "the threshold must be a whole number from 1 to 255, not '0'"},
        {{"--threshold", "256", "in.png", "out.bmp"}, "not '256'"},
        {{"--threshold", "12.5", "in.png", "out.bmp"}, "not '12.5'"},
        {{"--threshold"}, "--threshold needs a value"},
        {{"--dpi", "-3", "in.png", "out.bmp"}, "the resolution must be a positive number, not '-3'"},
        {{"--dpi", "1e999", "in.png", "out.bmp"}, "the resolution must be a positive number"},
        {{"--width", "30px", "in.png", "out.bmp"}, "the size must be a length such as 30mm or 1.2in, not '30px'"},
        {{"--width", "0mm", "in.png", "out.bmp"}, "not '0mm'"},
        {{"--width", "3mm", "--height", "3mm", "in.png", "out.bmp"}, "give --width or --height, not both"},
        {{"--halftone", "--threshold", "90", "in.png", "out.bmp"}, "a halftone has no threshold"},
        {{"--minimum", "0.2", "in.png", "out.bmp"}, "--minimum, --fab and --layer are the halftone's: give --halftone too"},
        {{"--fab", "jlcpcb", "--layer", "7", "in.png", "out.bmp"}, "are the halftone's: give --halftone too"},
        {{"--halftone", "--fab", "jlcpcb", "in.png", "out.bmp"}, "give --fab and --layer together"},
        {{"--halftone", "--layer", "7", "in.png", "out.bmp"}, "give --fab and --layer together"},
        {{"--halftone", "--minimum", "0.2", "--fab", "jlcpcb", "--layer", "7", "in.png", "out.bmp"},
         "give --minimum or --fab and --layer, not both"},
        {{"--halftone", "--fab", "nosuch", "--layer", "7", "in.png", "out.bmp"},
         "no board maker 'nosuch'; the known ones are generic, jlcpcb"},
        {{"--halftone", "--fab", "jlcpcb", "--layer", "14", "in.png", "out.bmp"},
         "the layer '14' is not one of the Autotrax layers 1 to 13"},
        {{"--halftone", "--fab", "oshpark", "--layer", "7", "in.png", "out.bmp"},
         "OSH Park gives no figure for silkscreen; give --minimum MM"},
        {{"--halftone", "--minimum", "x", "in.png", "out.bmp"}, "the minimum must be a positive number of mm, not 'x'"},
        {{"--negative", "in.png", "out.bmp"}, "unknown option '--negative'"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = picture(c.args, dir);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Usage: quillet-picture"), std::string::npos);
        EXPECT_EQ(fileLength(dir.file("out.bmp")), -1) << c.message;
    }
}

// Every refusal leaves an existing OUT byte for byte, and a new name unmade.
TEST(PictureProgram, RefusedPicturesLeaveOutAsItWas) {
    TempDir dir;
    writeFile(dir.file("notes.txt"), std::string("not a picture\n"));
    writeFile(dir.file("empty.png"), std::string());
    const std::string good = pngFile({2, 1, PNG_GREY, 8, {0, 255}, {}, {}, false});
    writeFile(dir.file("cut.png"), good.substr(0, good.size() - 20));
    std::string huge = pngFile({1, 1, PNG_GREY, 8, {0}, {}, {}, false});
    huge[16] = 0; huge[17] = 1; huge[18] = 0; huge[19] = 0;  // 65536 pixels wide, in the header only
    writeFile(dir.file("wide.png"), huge);
    writeFile(dir.file("good.png"), good);
    // Run-length encoded, but cut short before its end.
    writeFile(dir.file("cut.bmp"), runLengthBmpFile(8, 4, 2, {4, 1, 0, 0, 2}, {0, 0, 0, 255, 255, 255}));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"notes.txt"}, 2, "'notes.txt' is not a PNG, JPEG, GIF or BMP picture that can be read"},
        {{"empty.png"}, 2, "'empty.png' is not a PNG, JPEG, GIF or BMP picture that can be read"},
        {{"cut.png"}, 2, "'cut.png' is not a PNG, JPEG, GIF or BMP picture that can be read"},
        {{"wide.png"}, 2, "'wide.png' has more pixels than quillet-picture takes"},
        {{"cut.bmp"}, 2, "'cut.bmp' is not a PNG, JPEG, GIF or BMP picture that can be read (a damaged run-length"},
        {{"missing.png"}, 2, "cannot open 'missing.png': No such file or directory"},
        {{"--width", "3000mm", "good.png"}, 2, "the BMP of 'good.png' would be larger than quillet-picture makes"},
    };
    for (const bool existing : {true, false}) {
        std::remove(dir.file("out.bmp").c_str());
        for (const Case& c : cases) {
            if (existing) writeFile(dir.file("out.bmp"), std::string("old bytes"));
            std::vector<std::string> args = c.args;
            args.push_back("out.bmp");
            const ProgramRun run = picture(args, dir);
            EXPECT_EQ(run.status, c.status) << c.message;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            if (existing) EXPECT_EQ(readFile(dir.file("out.bmp")), "old bytes") << c.message;
            else EXPECT_EQ(fileLength(dir.file("out.bmp")), -1) << c.message;
        }
    }
    // OUT that cannot be made, and OUT that is the picture itself.
    ProgramRun run = picture({"good.png", "no/such/folder/out.bmp"}, dir);
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("cannot create 'no/such/folder/out.bmp'"), std::string::npos) << run.err;
    run = picture({"good.png", "good.png"}, dir);
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("'good.png' is the picture itself"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(dir.file("good.png")), good);
    // A write that fails halfway (a file-size limit below the BMP's 70
    // bytes): the old file whole, or no new name.
    for (const bool existing : {true, false}) {
        std::remove(dir.file("out.bmp").c_str());
        if (existing) writeFile(dir.file("out.bmp"), std::string("old bytes"));
        RunOptions limited = runIn(dir.path);
        limited.fileSizeLimit = 40;
        run = runPiped({PROGRAM, "good.png", "out.bmp"}, limited);
        EXPECT_EQ(run.status, 3);
        EXPECT_NE(run.err.find("cannot write 'out.bmp'"), std::string::npos) << run.err;
        if (existing) EXPECT_EQ(readFile(dir.file("out.bmp")), "old bytes");
        else EXPECT_EQ(fileLength(dir.file("out.bmp")), -1);
    }
}

// A halftone of a picture smaller than one cell is all paper, and says so;
// one with room for cells says nothing.
TEST(PictureProgram, AHalftoneWithNoRoomForACellSaysTheBmpIsPaper) {
    TempDir dir;
    writeFile(dir.file("grey.png"), pngFile({2, 1, PNG_GREY, 8, {100, 100}, {}, {}, false}));
    ProgramRun run = picture({"--halftone", "grey.png", "out.bmp"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "quillet-picture: note: a halftone cell for a least dot and gap of 0.15 mm is larger than the"
                       " picture, so the BMP is all paper; give a smaller --minimum or a larger --width or --height.\n");
    // Its one row: two undrawn pixels (bits 1), then the row's padding.
    EXPECT_EQ(readFile(dir.file("out.bmp")).substr(62), std::string("\xc0\0\0\0", 4));
    // A cell is four times 0.15 mm and two pixels, 31.6 pixels at 1000 dpi,
    // so 32; the picture 2 mm wide is 79 by 39 pixels.
    run = picture({"--halftone", "--width", "2mm", "grey.png", "out.bmp"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// A writable BMP in a folder that takes no new files is written first in
// the temporary folder: where that is missing, the message names it, not
// the BMP's folder.
TEST(PictureProgram, AMissingTemporaryFolderIsNamed) {
    TempDir dir;
    writeFile(dir.file("good.png"), pngFile({2, 1, PNG_GREY, 8, {0, 255}, {}, {}, false}));
    ASSERT_EQ(mkdir(dir.file("shut").c_str(), 0755), 0);
    writeFile(dir.file("shut/out.bmp"), std::string("old bytes"));
    chmod(dir.file("shut/out.bmp").c_str(), 0666);
    chmod(dir.file("shut").c_str(), 0555);
    RunOptions options = runIn(dir.path);
    options.withoutOverride = true;
    options.environment = {"TMPDIR=" + dir.file("missing")};
    const ProgramRun run = runPiped({PROGRAM, "good.png", "shut/out.bmp"}, options);
    chmod(dir.file("shut").c_str(), 0755);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "quillet-picture: cannot create 'shut/out.bmp': its folder takes no new files, and the"
                       " temporary folder ('" + dir.file("missing") + "', from TMPDIR) does not exist; set TMPDIR"
                       " to a folder you may write to.\n");
    EXPECT_EQ(readFile(dir.file("shut/out.bmp")), "old bytes");
}

// On a terminal it asks nothing, not even about a BMP that is there, and
// shows only what a refusal says.
TEST(PictureProgram, NeverAsksOnATerminal) {
    TempDir dir;
    writeFile(dir.file("in.png"), pngFile({2, 1, PNG_GREY, 8, {0, 255}, {}, {}, false}));
    writeFile(dir.file("out.bmp"), std::string("old bytes"));
    TerminalSession terminal;
    startOnTerminal(terminal, {PROGRAM, "in.png", "out.bmp"}, runIn(dir.path));
    const ProgramRun end = finishOnTerminal(terminal);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.out, "");
    EXPECT_TRUE(readFile(dir.file("out.bmp")) == modelBmp(2, 1, {0, 0, 0, 255, 255, 255, 255, 255}, 128, false));
    writeFile(dir.file("notes.txt"), std::string("text"));
    TerminalSession refused;
    startOnTerminal(refused, {PROGRAM, "notes.txt", "out.bmp"}, runIn(dir.path));
    const ProgramRun no = finishOnTerminal(refused);
    EXPECT_EQ(no.status, 2);
    EXPECT_NE(no.out.find("'notes.txt' is not a PNG, JPEG, GIF or BMP picture"), std::string::npos) << no.out;
}

}  // namespace
