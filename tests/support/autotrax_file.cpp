/*
 * Parses a whole PCB file held in memory, moving one byte position from the header through the
 * records to the trailer. The position advances only past text that has matched, so it never
 * passes the end and the compares cannot throw. Reading stops at the first fault, and the records
 * before it are kept.
 */
#include "autotrax_file.h"

#include <cstdint>

namespace {

const std::string kHeader = "PCB FILE 4\r\n";
// The zero byte is appended separately because a string built from a literal stops before the
// literal's own.
const std::string kTrailer = std::string("ENDPCB") + '\0';
const std::string kRecordStart = "FT\r\n";

// Reads a plain decimal integer at `at` and moves `at` past it.
bool readField(const std::string& text, size_t& at, long& value)
{
    bool negative = at < text.size() && text[at] == '-';
    size_t first = at + (negative ? 1 : 0);
    // Taking at most 12 digits keeps std::stoll within range; any number that long is refused by
    // the 32-bit check.
    size_t end = first;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - first < 12) ++end;
    // A lone "0" passes, "07" does not. On failure neither `at` nor `value` has changed.
    if (end == first || (text[first] == '0' && end - first > 1)) return false;
    long long magnitude = std::stoll(text.substr(first, end - first));
    if (negative && magnitude == 0) return false;
    long long signedValue = negative ? -magnitude : magnitude;
    // Checked before narrowing, since long may have only 32 bits; -2147483648 still passes.
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
    value = static_cast<long>(signedValue);
    at = end;
    return true;
}

// The field line after "FT\r\n"; an empty text when it is well formed.
std::string readFields(const std::string& bytes, size_t& at, FtRecord& record)
{
    // In the order the fields stand in the file.
    long* const fields[] = {&record.x1, &record.y1, &record.x2, &record.y2, &record.width, &record.layer};
    for (int k = 0; k < 6; ++k) {
        if (!readField(bytes, at, *fields[k])) return "field " + std::to_string(k) + " is no integer";
        if (bytes.compare(at, 1, " ") != 0) return "no blank after field " + std::to_string(k);
        ++at;
    }
    if (bytes.compare(at, 3, "0\r\n") != 0) return "record does not end in 0 CR LF";
    at += 3;
    return "";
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
        FtRecord record;
        std::string fault = readFields(bytes, at, record);
        if (!fault.empty()) {
            file.error = fault + " (record " + std::to_string(file.records.size()) + ", byte " +
                         std::to_string(at) + ")";
            return file;
        }
        file.records.push_back(record);
    }
    // Compares all that is left, so bytes after the trailer fail, as does a damaged record start
    // that ended the loop.
    if (bytes.compare(at, std::string::npos, kTrailer) != 0)
        file.error = "no exact trailer at byte " + std::to_string(at);
    return file;
}
