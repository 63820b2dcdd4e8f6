/*
 * Packs the places found into one run of bytes and saves it to a new file, giving up silently when
 * nothing was measured or the file cannot be created.
 */
#include "places_file.h"

#include <cstdio>

namespace {

void putWord(std::vector<uint8_t>& bytes, uint32_t word)
{
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
}

}  // namespace

std::vector<uint8_t> placesBytes(const ConversionFindings& findings)
{
    std::vector<uint8_t> bytes;
    if (!findings.measured) return bytes;
    // The - 1 drops the literal's terminating zero, leaving 8 bytes.
    bytes.assign(PLACES_MAGIC, PLACES_MAGIC + sizeof PLACES_MAGIC - 1);
    for (const FabPlace& place : findings.places) {
        putWord(bytes, place.column);
        putWord(bytes, place.row);
        putWord(bytes, place.width);
        // Kind and direction take separate bits, so a gap measured down gives 3.
        putWord(bytes, (place.kind == PlaceKind::Gap ? 1u : 0u) | (place.direction == PlaceDirection::Down ? 2u : 0u));
    }
    return bytes;
}

void writePlacesFile(const ConversionFindings& findings)
{
    if (!findings.measured) return;
    // "x": a file of that name, made by anyone else, is left alone.
    FILE* file = std::fopen(PLACES_FILE, "wbx");
    if (!file) return;
    const std::vector<uint8_t> bytes = placesBytes(findings);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}
