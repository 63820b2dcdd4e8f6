// What the page asks the program: the verdict on a bitmap, a resolution as
// read, the resolutions offered for a size, and where the places lie.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "page_data.h"
#include "resolution_scaling.h"

namespace {

std::string verdict(const std::vector<uint8_t>& bytes) { return bitmapVerdictJson(bytes.data(), bytes.size()); }

TEST(PageData, BitmapVerdictIsTheProgramsHeaderCheck)
{
    const std::vector<uint8_t> f = makeBmp(LETTER_F);  // 3780 pixels per metre, 96.01 dpi
    const std::vector<uint8_t> stored = spoiled(f, 42, 11811, 4);  // 300.0 dpi
    const std::vector<uint8_t> none = spoiled(spoiled(f, 38, 0, 4), 42, 0, 4);
    struct Case {
        std::vector<uint8_t> bytes;
        const char* json;
    };
    BmpLayout v4, v5, odd, topDown;
    v4.infoSize = 108;
    v5.infoSize = 124;
    odd.infoSize = 56;
    topDown.topDown = true;
    const Case cases[] = {
        {stored, R"({"bitmap":true,"columns":6,"rows":5,"xDpi":"96","yDpi":"300"})"},
        {none, R"({"bitmap":true,"columns":6,"rows":5,"xDpi":null,"yDpi":null})"},
        {makeBmp(LETTER_F, v4), R"({"bitmap":true,"columns":6,"rows":5,"xDpi":"96","yDpi":"96"})"},
        {makeBmp(LETTER_F, v5), R"({"bitmap":true,"columns":6,"rows":5,"xDpi":"96","yDpi":"96"})"},
        {makeBmp(LETTER_F, topDown), R"({"bitmap":true,"columns":6,"rows":5,"xDpi":"96","yDpi":"96"})"},
        // A header size the program does not take: the browser may open it.
        {makeBmp(LETTER_F, odd), R"({"bitmap":false,"result":-1})"},
        {spoiled(f, 28, 8, 2), R"({"bitmap":false,"result":-2})"},
        {spoiled(f, 30, 1, 4), R"({"bitmap":false,"result":-3})"},
        {spoiled(f, 0, 0x4D43, 2), R"({"bitmap":false,"result":-1})"},
        {spoiled(f, 18, 0, 4), R"({"bitmap":false,"result":-1})"},
        {std::vector<uint8_t>(f.begin(), f.begin() + 30), R"({"bitmap":false,"result":-1})"},
    };
    for (const Case& c : cases) EXPECT_EQ(verdict(c.bytes), c.json);
}

TEST(PageData, ResolutionAsTheProgramReadsIt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"72.27", R"({"read":true,"dpi":72.27})"},
        {"600dpi", R"({"read":true,"dpi":600})"},
        {"1e3", R"({"read":true,"dpi":1000})"},
        {"15.625", R"({"read":true,"dpi":15.625})"},
        {"0.1234567", R"({"read":false,"dpi":null,"why":"decimals","defaultDpi":1000})"},
        {"99999999999", R"({"read":false,"dpi":null,"why":"large","defaultDpi":1000})"},
        {"abc", R"({"read":false,"dpi":null,"why":"default","defaultDpi":1000})"},
        {"0", R"({"read":false,"dpi":null,"why":"default","defaultDpi":1000})"},
        {"-5", R"({"read":false,"dpi":null,"why":"default","defaultDpi":1000})"},
        {"", R"({"read":false,"dpi":null,"why":"default","defaultDpi":1000})"},
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(resolutionJson(text), json) << text;
}

// The offers' texts, in order.
std::vector<std::string> offeredTexts(const std::string& json)
{
    const std::string list = json.substr(json.find("\"wholeMil\""));
    std::vector<std::string> texts;
    const std::regex text(R"re("text":"([^"]*)")re");
    for (auto at = std::sregex_iterator(list.begin(), list.end(), text); at != std::sregex_iterator(); ++at)
        texts.push_back((*at)[1]);
    return texts;
}

TEST(PageData, OffersNearTheExactResolution)
{
    // 200 pixels across 50 mm: exactly 101.6 dpi; whole-mil rows of 5 and
    // 8 mils below it, 10 and 16 above.
    const std::string json = resolutionOffersJson(101.6, 50 / 25.4, 25 / 25.4, 200, 100, 0.0);
    EXPECT_EQ(json.substr(0, json.find(",\"wholeMil\"")), R"({"exact":{"text":"101.6","fits":true})");
    EXPECT_EQ(offeredTexts(json), (std::vector<std::string>{"62.5", "100", "125", "200"}));
    EXPECT_NE(json.find(R"({"text":"62.5","mils":16,"columns":200,"rows":100})"), std::string::npos) << json;
}

// Every offer is one the program reads, with whole-mil rows, and converts:
// among them a 997-pixel row at 25000 mm, where the exact 1.01 dpi and every
// coarse whole-mil row is too wide for the file (at most 65535 mils: 64
// mils a pixel is the coarsest that fits), and pictures drawn to the size.
TEST(PageData, EveryOfferConverts)
{
    struct Case {
        double nearDpi, widthInches, heightInches;
        int32_t columns, rows;
        const char* exact;
        std::vector<std::string> offers;
    };
    const Case cases[] = {
        {997 / (25000 / 25.4), 25000 / 25.4, 3 * 25000 / 25.4 / 997, 997, 3,
         R"({"text":"1.01","fits":false})", {"15.625", "20"}},
        {96, 1.0, 0.5, 0, 0, "null", {"50", "62.5", "100", "125"}},
        {1000, 2.0, 0.25, 0, 0, "null", {"500", "1000"}},
        // Drawn to 100 inches, no whole-mil row fits 65535 mils across.
        {100, 100.0, 1.0, 0, 0, "null", {}},
    };
    for (const Case& c : cases) {
        const std::string json = resolutionOffersJson(c.nearDpi, c.widthInches, c.heightInches, c.columns,
                                                      c.rows, 0.0);
        SCOPED_TRACE(json);
        EXPECT_NE(json.find(std::string("{\"exact\":") + c.exact + ","), std::string::npos);
        const std::vector<std::string> offers = offeredTexts(json);
        EXPECT_EQ(offers, c.offers);
        const std::regex offer(R"re(\{"text":"([^"]*)","mils":(\d+),"columns":(\d+),"rows":(\d+)\})re");
        for (auto at = std::sregex_iterator(json.begin(), json.end(), offer); at != std::sregex_iterator(); ++at) {
            const std::string text = (*at)[1];
            const ScaledResolution scaled = scaleResolution(text.c_str());
            ASSERT_EQ(scaled.outcome, ScalingOutcome::Whole) << text;
            // Whole-mil rows: 1000 / dpi mils.
            EXPECT_EQ(int64_t{1000} * scaled.decimalScale % scaled.dpiScaled, 0) << text;
            EXPECT_EQ(int64_t{1000} * scaled.decimalScale / scaled.dpiScaled, std::stoll((*at)[2])) << text;
            const int32_t columns = std::stoi((*at)[3]), rows = std::stoi((*at)[4]);
            std::vector<std::string> pixels(static_cast<size_t>(rows), std::string(static_cast<size_t>(columns), '#'));
            ConvertSettings settings = scaledSettings(scaled.dpiScaled, scaled.decimalScale, scaled.dpiScaled,
                                                      scaled.decimalScale, 0);
            EXPECT_EQ(runConversion(makeBmp(pixels), settings).result, CONV_OK) << text;
        }
    }
}

// A 6 x 5 picture, a place across three pixels from column 2 of row 1 (as
// a viewer shows it): at 1000 dpi the rows lie on Y 0 (the bottom row) to
// 4, each a mil high about its Y, so row 1 is converted row 3 and covers Y
// 2.5 to 3.5.
TEST(PageData, PlacesInThePictureAndOnTheBoard)
{
    auto placeAt = [](PlaceKind kind, PlaceDirection direction, uint32_t width, uint32_t column, uint32_t row) {
        FabPlace place;
        place.kind = kind;
        place.direction = direction;
        place.width = width;
        place.column = column;
        place.row = row;
        return place;
    };
    const std::vector<FabPlace> places = {
        placeAt(PlaceKind::Feature, PlaceDirection::Across, 3, 2, 1),
        placeAt(PlaceKind::Gap, PlaceDirection::Down, 2, 0, 3),
    };
    struct Case {
        int32_t dpi;
        int16_t attribute;
        double ratio;
        std::vector<double> board;
    };
    const Case cases[] = {
        {1000, 0, 0.0, {2, 5, 2.5, 3.5, 0, 1, -0.5, 1.5}},
        {500, 0, 0.0, {4, 10, 5, 7, 0, 2, -1, 3}},
        {1000, 2, 0.0, {1, 4, 2.5, 3.5, 5, 6, -0.5, 1.5}},  // left-right: column c at 5 - c
        {1000, 1, 0.0, {2, 5, 0.5, 1.5, 0, 1, 2.5, 4.5}},   // upside down: row r is converted row r
        {1000, 0, 0.5, {2, 5, 4.25, 5.25, 0, 1, -0.25, 1.75}},  // moved by the middle X x 0.5
    };
    for (const Case& c : cases) {
        const PlaceRectangles got = placeRectangles(places, 6, 5, settingsFor(c.dpi, c.dpi), c.attribute, c.ratio);
        EXPECT_EQ(got.picture, (std::vector<double>{2, 1, 3, 1, 0, 3, 1, 2}));
        EXPECT_EQ(got.board, c.board) << c.dpi << " " << c.attribute << " " << c.ratio;
    }
}

// Every field of a record, with the text's quotes, backslash and tab
// escaped as JSON has them.
TEST(PageData, NotesAsRecords)
{
    Note rows;
    rows.kind = NoteKind::RowHeight;
    rows.control = NoteControl::YResolution;
    rows.text = "Note: \"a\\b\"\tc";
    rows.resolutions = {"250", "62.5"};
    Note layer;
    layer.kind = NoteKind::LayerAsAttribute;
    layer.control = NoteControl::Layer;
    layer.text = "Note: layer";
    layer.attribute = 0;
    layer.layer = 7;
    layer.sizeFactor = 0.5;
    EXPECT_EQ(notesJson({}), "[]");
    EXPECT_EQ(notesJson({rows, layer}),
              R"([{"kind":"row-height","control":"y-resolution","text":"Note: \"a\\b\"\u0009c",)"
              R"("attribute":-1,"layer":0,"resolutions":["250","62.5"],"sizeFactor":0},)"
              R"({"kind":"layer-as-attribute","control":"layer","text":"Note: layer",)"
              R"("attribute":0,"layer":7,"resolutions":[],"sizeFactor":0.5}])");
}

}  // namespace
