/*
 * Reads a PCB file strictly: the header line, any number of FT records, then the trailer as the
 * very last bytes. The first departure sets error and ends the reading, with the records before it
 * kept, so callers check error first.
 */
#include "autotrax_file.h"

#include <cstdio>

namespace {

const std::string kHeader = "PCB FILE 4\r\n";
// The NUL is appended as a char because a string built from a literal stops at the first NUL.
const std::string kTrailer = std::string("ENDPCB") + '\0';
const std::string kRecordStart = "FT\r\n";

// One field line: seven decimal numbers, single spaces, the last one 0.
bool parseFields(const std::string& line, FtRecord& record)
{
    long last = -1;
    int used = 0;
    int got = std::sscanf(line.c_str(), "%ld %ld %ld %ld %ld %ld %ld%n", &record.x1, &record.y1,
                          &record.x2, &record.y2, &record.width, &record.layer, &last, &used);
    // The %n is not counted in got; "1 2 3 4 5 6 0x" gives 7 with used 13 of 14 characters, so it
    // is refused.
    if (got != 7 || last != 0 || used != static_cast<int>(line.size())) return false;
    char text[128];
    std::snprintf(text, sizeof text, "%ld %ld %ld %ld %ld %ld 0", record.x1, record.y1, record.x2,
                  record.y2, record.width, record.layer);
    return line == text;  // no padding, no plus signs, no leading zeros
}

}  // namespace

AutotraxFile readAutotrax(const std::string& bytes)
{
    AutotraxFile file;
    if (bytes.compare(0, kHeader.size(), kHeader) != 0) {
        file.error = "does not start with the header line";
        return file;
    }
    size_t at = kHeader.size();
    while (bytes.compare(at, kRecordStart.size(), kRecordStart) == 0) {
        at += kRecordStart.size();
        size_t end = bytes.find("\r\n", at);
        FtRecord record;
        if (end == std::string::npos || !parseFields(bytes.substr(at, end - at), record)) {
            file.error = "bad FT field line at byte " + std::to_string(at);
            return file;
        }
        file.records.push_back(record);
        at = end + 2;
    }
    if (bytes.compare(at, std::string::npos, kTrailer) != 0)
        file.error = "no exact trailer at byte " + std::to_string(at);
    return file;
}
