/*
 * Checks that signed run lengths become track records and pen movements, with exact text and exact
 * numbers. A positive run writes one record and a zero or negative run only advances the pen, so
 * position carries from one run to the next. The single-run cases go through a helper that sets
 * layer and ratio and captures the output. The later tests compare the numeric form of the tracks,
 * fill a record buffer to its limit and make a write fail.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "convert_settings.h"
#include "pcb_capture.h"
#include "track_writer.h"

namespace {

std::string track(int32_t rowY, int32_t penX, int16_t run, int32_t width, int16_t layer,
                  double ratio, int32_t* penAfter = nullptr)
{
    // The writer takes neither layer nor ratio as an argument, so this object has to exist before
    // the call.
    TrackSettings settings(layer, ratio);
    PcbCapture capture;
    writeTrack(rowY, penX, run, width, capture.out);
    // The pen was passed by value, so the caller sees where it ended only through this pointer.
    if (penAfter) *penAfter = penX;
    return capture.text();
}

TEST(TrackWriter, GapsMoveThePenAndWriteNothing)
{
    int32_t pen = 0;
    EXPECT_EQ(track(100, 6, -10, 3, 1, 0.0, &pen), "");
    EXPECT_EQ(pen, 16);
    EXPECT_EQ(track(100, 6, 0, 3, 1, 0.0, &pen), "");
    EXPECT_EQ(pen, 6);
}

TEST(TrackWriter, RecordsWithSkew)
{
    struct Case {
        double ratio;
        const char* record;
    };
    // Each Y is 100 plus the truncated product of X and ratio. Truncation goes toward zero: at
    // -0.25, 6 gives -1.5, so 99 and not 98.
    const Case cases[] = {
        {0.0, "FT\r\n6 100 16 100 3 1 0\r\n"},  {0.5, "FT\r\n6 103 16 108 3 1 0\r\n"},
        {-0.25, "FT\r\n6 99 16 96 3 1 0\r\n"},  {1.0, "FT\r\n6 106 16 116 3 1 0\r\n"},
        {-1.0, "FT\r\n6 94 16 84 3 1 0\r\n"},
    };
    for (const Case& c : cases) {
        int32_t pen = 0;
        EXPECT_EQ(track(100, 6, 10, 3, 1, c.ratio, &pen), c.record) << c.ratio;
        EXPECT_EQ(pen, 16);
    }
}

TEST(TrackWriter, EdgeCasesOfTheFields)
{
    // The end Y is 2: a product rounded to double would be 3 and fail here.
    EXPECT_EQ(track(0, 0, 10, 1, 1, 0.3), "FT\r\n0 0 10 2 1 1 0\r\n");
    EXPECT_EQ(track(7, 0, 5, 1, 13, -1.0), "FT\r\n0 7 5 2 1 13 0\r\n");
    EXPECT_EQ(track(-5, 0, 1, 2, 1, 0.0), "FT\r\n0 -5 1 -5 2 1 0\r\n");
    // Beyond 32767 mils the X fields go on counting.
    EXPECT_EQ(track(0, 32767, 32767, 1, 1, 0.0), "FT\r\n32767 0 65534 0 1 1 0\r\n");
    // The skew may carry a Y up to the last value of 32 bits.
    EXPECT_EQ(track(2147483645, 0, 2, 1, 1, 1.0), "FT\r\n0 2147483645 2 2147483647 1 1 0\r\n");
}

TEST(TrackWriter, WorkedRowListGivesTwoRecords)
{
    PcbCapture capture;
    int32_t pen = 0;
    // The pen goes 0, 6, 16, 19, 23, 33, so the closing gap counts too.
    for (int16_t entry : {-6, 10, -3, 4, -10}) writeTrack(0, pen, entry, 3, capture.out);
    EXPECT_EQ(capture.text(), "FT\r\n6 0 16 0 3 1 0\r\nFT\r\n19 0 23 0 3 1 0\r\n");
    EXPECT_EQ(pen, 33);
}

// The numbers handed to the page are the records' fields: the worked list
// above, plain and skewed by 0.5 (trunc(6 x 0.5) = 3, trunc(16 x 0.5) = 8,
// trunc(19 x 0.5) = 9, trunc(23 x 0.5) = 11), and a list that starts with a
// track.
TEST(TrackWriter, PassTracksAreTheRecordsFields)
{
    struct Case {
        double ratio;
        std::vector<int16_t> runs;
        std::vector<TrackEnds> tracks;
    };
    const Case cases[] = {
        {0.0, {-6, 10, -3, 4, -10}, {{6, 0, 16, 0, 3}, {19, 0, 23, 0, 3}}},
        {0.5, {-6, 10, -3, 4, -10}, {{6, 3, 16, 8, 3}, {19, 9, 23, 11, 3}}},
        {0.0, {5, -1, 1}, {{0, 0, 5, 0, 3}, {6, 0, 7, 0, 3}}},
        {0.0, {-4, 0}, {}},
    };
    for (const Case& c : cases) {
        TrackSettings settings(1, c.ratio);
        // A run yields at most one track, so one slot per run is enough.
        std::vector<TrackEnds> out(c.runs.size());
        const int32_t count = passTracks(0, c.runs.data(), static_cast<int32_t>(c.runs.size()), 3, out.data());
        // Stops the test on a wrong count, before the loop could index past the expected tracks.
        ASSERT_EQ(count, static_cast<int32_t>(c.tracks.size())) << c.ratio;
        for (int32_t k = 0; k < count; ++k) {
            const TrackEnds& got = out[static_cast<size_t>(k)];
            const TrackEnds& want = c.tracks[static_cast<size_t>(k)];
            EXPECT_EQ(std::vector<int32_t>({got.startX, got.startY, got.endX, got.endY, got.width}),
                      std::vector<int32_t>({want.startX, want.startY, want.endX, want.endY, want.width}))
                << "track " << k << " at ratio " << c.ratio;
        }
    }
}

TEST(TrackWriter, LongestRecordFitsItsRoom)
{
    // Exactly 74 characters, leaving no place for a terminating null; the string below is
    // therefore built from the returned length.
    char text[TRACK_RECORD_MAX];
    int length = formatTrackRecord(text, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, -32768);
    std::string expected = "FT\r\n-2147483648 -2147483648 -2147483648 -2147483648 -2147483648 -32768 0\r\n";
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), expected);
    EXPECT_EQ(length, TRACK_RECORD_MAX);
}

TEST(PcbOutput, FailedWriteIsReported)
{
    FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    // Without stdio buffering the device's refusal shows at the write itself, not at a later
    // fclose.
    std::setvbuf(full, nullptr, _IONBF, 0);
    std::vector<char> buffer(256);
    PcbOutput out{full, buffer.data(), buffer.size(), 0, false};
    pcbPut(out, "PCB FILE 4\r\n", 12);
    EXPECT_FALSE(pcbFlush(out));
    EXPECT_TRUE(out.failed);
    std::fclose(full);
}

}  // namespace
