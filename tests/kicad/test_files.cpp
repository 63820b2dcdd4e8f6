// The files of the KiCad tests (tests/kicad/test_kicad.py), made and read
// with the helpers that the C++ tests share:
//
//   kicad_test_files bitmaps <folder>   each test bitmap as <name>.bmp, with
//                                       its pixel rows as <name>.rows (top
//                                       row first, '#' for a 1 bit)
//   kicad_test_files outlines <folder>  the footprint's lopsided pictures
//                                       (tests/outline_fixtures.h), the same way
//   kicad_test_files records <file.pcb> the file's FT records, one a line:
//                                       x1 y1 x2 y2 width layer (mils, Y up),
//                                       or its framing fault, status 1

#include <cstdio>
#include <exception>
#include <string>

#include "bmp_fixture.h"
#include "drawn_bitmaps.h"
#include "outline_fixtures.h"
#include "support/autotrax_file.h"
#include "support/files.h"

namespace {

void writeBitmap(const std::string& folder, const std::string& name, const PixelRows& rows)
{
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    writeFile(folder + "/" + name + ".bmp", makeBmp(rows));
    writeFile(folder + "/" + name + ".rows", text);
}

void writeBitmaps(const std::string& folder)
{
    writeBitmap(folder, "lettering", lettering(2));
    writeBitmap(folder, "ring", ring(40, 18.5, 10.5));
    writeBitmap(folder, "checkerboard", checkerboard(36, 24, 4));
    writeBitmap(folder, "noise", noise(48, 32, 2, 7));
    // Two 2-pixel runs in each of 4 rows: 8 tracks on every layer.
    writeBitmap(folder, "small", checkerboard(8, 4, 2));
}

void writeOutlineBitmaps(const std::string& folder)
{
    for (const OutlineFixture& fixture : outlineFixtures()) writeBitmap(folder, fixture.name, fixture.rows);
}

int printRecords(const std::string& path)
{
    const AutotraxFile pcb = readAutotrax(readFile(path));
    if (!pcb.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), pcb.error.c_str());
        return 1;
    }
    for (const FtRecord& r : pcb.records)
        std::printf("%ld %ld %ld %ld %ld %ld\n", r.x1, r.y1, r.x2, r.y2, r.width, r.layer);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string what = argc == 3 ? argv[1] : "";
    try {
        if (what == "bitmaps") {
            writeBitmaps(argv[2]);
            return 0;
        }
        if (what == "outlines") {
            writeOutlineBitmaps(argv[2]);
            return 0;
        }
        if (what == "records") return printRecords(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: kicad_test_files bitmaps <folder> | outlines <folder> | records <file.pcb>\n");
    return 2;
}
