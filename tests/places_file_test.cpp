// The bytes in which the WebAssembly build hands the places below the
// minimum to the page.
#include <gtest/gtest.h>

#include <string>

#include "places_file.h"

namespace {

TEST(PlacesFile, FourWordsAPlaceInTheOrderFound)
{
    ConversionFindings findings;
    FabPlace gap;
    gap.kind = PlaceKind::Gap;
    gap.direction = PlaceDirection::Down;
    gap.width = 2;
    gap.column = 65535;
    gap.row = 7;
    gap.pixels = 40;
    FabPlace feature;
    feature.width = 1;
    feature.row = 4000000000u;
    feature.pixels = 1;
    findings.places = {gap, feature};
    EXPECT_TRUE(placesBytes(findings).empty()) << "not measured: no places";
    findings.measured = true;
    const std::vector<uint8_t> bytes = placesBytes(findings);
    const std::string expected = std::string("QPLACES\n") +
                                 // 65535, 7, 2, a gap down
                                 std::string("\xff\xff\0\0" "\x07\0\0\0" "\x02\0\0\0" "\x03\0\0\0", 16) +
                                 // 0, 4000000000 (0xEE6B2800), 1, a feature across
                                 std::string("\0\0\0\0" "\x00\x28\x6b\xee" "\x01\0\0\0" "\0\0\0\0", 16);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

}  // namespace
