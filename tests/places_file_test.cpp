// The text in which the WebAssembly build hands the places below the
// minimum to the page.
#include <gtest/gtest.h>

#include "places_file.h"

namespace {

TEST(PlacesFile, OnePlaceALineInTheOrderFound)
{
    ConversionFindings findings;
    findings.places = {
        FeaturePlace{PlaceKind::Gap, PlaceDirection::Down, 2, 65535, 7},
        FeaturePlace{PlaceKind::Feature, PlaceDirection::Across, 1, 0, 4000000000u},
    };
    EXPECT_EQ(placesText(findings), "") << "not measured: no places";
    findings.measured = true;
    EXPECT_EQ(placesText(findings), "gap down 65535 7 2\nfeature across 0 4000000000 1\n");
}

}  // namespace
