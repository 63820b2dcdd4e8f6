// Reading back the PCB files that quillet writes: the header line, FT
// records and the trailer, checked byte for byte as the format frames them.
#pragma once

#include <string>
#include <vector>

struct FtRecord {
    long x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // mils, Y up
    long width = 0;
    long layer = 0;
};

struct AutotraxFile {
    std::vector<FtRecord> records;
    std::string error;  // empty when the file is framed correctly
};

AutotraxFile readAutotrax(const std::string& bytes);
