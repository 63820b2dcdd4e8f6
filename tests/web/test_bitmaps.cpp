// Writes the bitmaps of the browser tests into a folder, each as <name>.bmp
// with its pixel rows beside it as <name>.rows (top row first, '#' for a 1
// bit), so that the tests in Python judge pictures from the same rows that
// made the files.
//
//   web_test_bitmaps <folder>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "drawn_bitmaps.h"
#include "support/files.h"

namespace {

void writeBitmap(const std::string& folder, const std::string& name, const PixelRows& rows,
                 const BmpLayout& layout = {})
{
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    writeFile(folder + "/" + name + ".bmp", makeBmp(rows, layout));
    writeFile(folder + "/" + name + ".rows", text);
}

// A bitmap spoiled in one header field.
void writeSpoiled(const std::string& folder, const std::string& name, size_t offset, uint32_t value,
                  int bytes)
{
    std::vector<uint8_t> bmp = makeBmp(LETTER_F);
    if (bytes == 2)
        putU16(bmp, offset, static_cast<uint16_t>(value));
    else
        putU32(bmp, offset, value);
    writeFile(folder + "/" + name + ".bmp", bmp);
}

// A block with a hole and, 2 pixels to its right, a line 2 pixels wide
// that steps one column left in its last row: at 1000 dots per inch, the
// places below 5 mils are known by hand (tests/web/test_findings.py).
const PixelRows THIN_LINES = {
    ".............",
    ".#######..##.",
    ".#######..##.",
    ".#######..##.",
    ".##..###..##.",
    ".#######..##.",
    ".#######..##.",
    ".#######..##.",
    ".........##..",
    ".............",
};

// For the picture of the tracks (tests/web/test_preview.py), at 1000 dots
// per inch with the 1 pixels drawn. A block with a gap of 2 pixels to a
// line 2 pixels wide, and a bar 2 pixels high: the places below 5 mils
// are known by hand.
const PixelRows THIN_MARKS = {
    "..............................",
    ".##########..##...............",
    ".##########..##...............",
    ".##########..##...............",
    ".##########..##...............",
    ".##########..##......########.",
    ".##########..##......########.",
    ".##########..##...............",
    ".##########..##...............",
    ".##########..##...............",
    ".##########..##...............",
    "..............................",
};

// Two lines far apart, 3 and 5 pixels wide: at 1000 dots per inch the
// first is under every maker's copper minimum, the second (0.127 mm) keeps
// the generic and JLCPCB's figures and is under PCBWay's 0.15 mm
// (tests/web/test_fab.py).
const PixelRows MAKER_LINES = {
    "..................",
    ".###........#####.",
    ".###........#####.",
    ".###........#####.",
    ".###........#####.",
    ".###........#####.",
    ".###........#####.",
    ".###........#####.",
    ".###........#####.",
    ".###........#####.",
    ".###........#####.",
    "..................",
};

// Two blocks with a slit of one row between them.
PixelRows slit()
{
    const std::string clear(40, '.');
    std::string drawn(40, '#');
    drawn.front() = drawn.back() = '.';
    PixelRows rows = {clear};
    for (int k = 0; k < 4; ++k) rows.push_back(drawn);
    rows.push_back(clear);
    for (int k = 0; k < 4; ++k) rows.push_back(drawn);
    rows.push_back(clear);
    return rows;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: web_test_bitmaps <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    BmpLayout topDown;
    topDown.topDown = true;
    BmpLayout header124;
    header124.infoSize = 124;
    BmpLayout header56;  // a header the browser opens and the program does not
    header56.infoSize = 56;
    std::vector<uint8_t> truncated = makeBmp(LETTER_F);
    truncated.resize(30);
    try {
        writeBitmap(folder, "letter_f", LETTER_F);
        writeBitmap(folder, "letter_f_top_down", LETTER_F, topDown);
        writeBitmap(folder, "letter_f_124", LETTER_F, header124);
        writeBitmap(folder, "letter_f_56", LETTER_F, header56);
        // 997 pixels across: at most 65 mils a pixel fit the file's 65535.
        writeBitmap(folder, "wide_997", PixelRows(3, "#." + std::string(994, '#') + "."));
        writeBitmap(folder, "lettering", lettering(4));
        writeBitmap(folder, "ring", ring(60, 27, 15));
        writeBitmap(folder, "thin_lines", THIN_LINES);
        writeBitmap(folder, "thin_lines_top_down", THIN_LINES, topDown);
        writeBitmap(folder, "checkerboard", checkerboard(24, 16, 3));
        // Some 4 million records, about 100 MB: work for the worker.
        writeBitmap(folder, "noise", noise(4096, 3072, 1, 7));
        writeBitmap(folder, "thin_marks", THIN_MARKS);
        writeBitmap(folder, "slit", slit());
        writeBitmap(folder, "maker_lines", MAKER_LINES);
        writeBitmap(folder, "block", PixelRows(30, std::string(40, '#')));
        writeBitmap(folder, "half_noise", noise(1600, 1200, 1, 11));
        writeSpoiled(folder, "eight_bits", 28, 8, 2);
        writeSpoiled(folder, "compressed", 30, 1, 4);
        writeFile(folder + "/truncated.bmp", truncated);
        writeFile(folder + "/text.bmp", std::string("not a bitmap at all\n"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
