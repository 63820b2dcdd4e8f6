#include "places_file.h"

#include <cstdio>

std::string placesText(const ConversionFindings& findings)
{
    std::string text;
    if (!findings.measured) return text;
    for (const FeaturePlace& place : findings.places) {
        text += place.kind == PlaceKind::Gap ? "gap " : "feature ";
        text += place.direction == PlaceDirection::Down ? "down " : "across ";
        text += std::to_string(place.column) + " " + std::to_string(place.row) + " " +
                std::to_string(place.length) + "\n";
    }
    return text;
}

void writePlacesFile(const ConversionFindings& findings)
{
    if (!findings.measured) return;
    // "x": a file of that name, made by anyone else, is left alone.
    FILE* file = std::fopen(PLACES_FILE, "wx");
    if (!file) return;
    const std::string text = placesText(findings);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}
