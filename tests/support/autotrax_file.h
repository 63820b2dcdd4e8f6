// Reading back the PCB files that quillet writes: the header line, the FT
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

// Every field must be a plain 32-bit decimal (a minus sign when negative, no
// plus sign, no leading zeros, no "-0"), the fields one blank apart, the
// record's last field 0, every line ended by CR LF, and the trailer
// "ENDPCB" and one zero byte must end the file.
AutotraxFile readAutotrax(const std::string& bytes);
