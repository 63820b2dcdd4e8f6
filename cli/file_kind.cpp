/*
 * Compares a file's first bytes with known signatures, the first match deciding, and returns a
 * phrase for a message, or an empty string when none fits.
 */
#include "file_kind.h"

#include <cstring>

namespace {

bool startsWith(const uint8_t* bytes, size_t count, const char* signature, size_t length)
{
    return count >= length && std::memcmp(bytes, signature, length) == 0;
}

std::string netpbmKind(char digit)
{
    // P4 to P6 repeat the three kinds of P1 to P3: '5' gives index 4 % 3 = 1, PGM.
    const char* names[] = {"PBM", "PGM", "PPM"};
    std::string form = digit <= '3' ? "plain " : "";
    return "a netpbm " + form + names[(digit - '1') % 3] + " image (P" + digit + ")";
}

}  // namespace

std::string pictureKindOf(const uint8_t* bytes, size_t count)
{
    if (startsWith(bytes, count, "\x89PNG\r\n\x1a\n", 8)) return "a PNG image";
    if (startsWith(bytes, count, "\xff\xd8\xff", 3)) return "a JPEG image";
    if (startsWith(bytes, count, "GIF87a", 6) || startsWith(bytes, count, "GIF89a", 6))
        return "a GIF image";
    if (startsWith(bytes, count, "II*\0", 4) || startsWith(bytes, count, "MM\0*", 4))
        return "a TIFF image";
    // strchr also finds the terminating zero of its list, so a zero third byte has to be ruled out
    // separately.
    if (count >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6' &&
        std::strchr(" \t\r\n#", bytes[2]) != nullptr && bytes[2] != '\0')
        return netpbmKind(static_cast<char>(bytes[1]));
    if (startsWith(bytes, count, "BM", 2)) return "a BMP";
    return "";
}
