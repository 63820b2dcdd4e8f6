// The fuzzer's checks themselves, and its seed corpus run through them in
// the ordinary suite (so the sanitizer build runs it too).

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bmp_fixture.h"
#include "fuzz_one_input.h"
#include "fuzz_seeds.h"

namespace {

// Tests the checks from both sides and then puts them to use. pcbViolation answers with an empty
// string for a sound file and with some text for a broken one, so the first two tests together
// rule out a check that accepts or refuses everything. The last test sends each seed through
// checkOneInput and gathers the results.
TEST(FuzzInvariants, WellFormedFilesPass)
{
    EXPECT_EQ(pcbViolation(pcbFile(""), 1, 0.0), "");
    EXPECT_EQ(pcbViolation(pcbFile(ft(0, 0, 6, 0, 3) + ft(19, 0, 65535, 0, 1)), 1, 0.0), "");
    // The second record falls 5 over a run of 10, from -103 to -108, which is the ratio of -0.5
    // passed as the last argument.
    EXPECT_EQ(pcbViolation(pcbFile(ft(6, -103, 16, -108, 3, -7)), -7, -0.5), "");
}

TEST(FuzzInvariants, BrokenFilesAreCaught)
{
    const std::string good = ft(6, 100, 16, 100, 3);
    // Entries made with ft() break a value, such as 65536 where 65535 passes above; those written
    // out break the text itself, such as a leading zero, a minus zero, a doubled space or a
    // missing field.
    const std::string broken[] = {
        "",
        pcbFile(good).substr(1),
        pcbFile(good) + "x",                     // bytes after the zero byte
        pcbFile(good).substr(0, pcbFile(good).size() - 1),  // no zero byte
        pcbFile(ft(16, 100, 6, 100, 3)),         // runs backwards
        pcbFile(ft(6, 100, 6, 100, 3)),          // no length
        pcbFile(ft(-1, 100, 6, 100, 3)),
        pcbFile(ft(0, 100, 65536, 100, 3)),
        pcbFile(ft(6, 100, 16, 100, 0)),         // no width
        pcbFile(ft(6, 100, 16, 100, 3, 2)),      // another layer
        pcbFile(ft(6, 100, 16, 101, 3)),         // slanted without a ratio
        pcbFile("FT\r\n06 100 16 100 3 1 0\r\n"),
        pcbFile("FT\r\n6 -0 16 0 3 1 0\r\n"),
        pcbFile("FT\r\n6 100 16 100 3 1 1\r\n"),
        pcbFile("FT\r\n6 100 16 100 3 1 0\n"),
        pcbFile("FT\r\n6 100  16 100 3 1 0\r\n"),
        pcbFile("FT\r\n6 100 16 100 3 1\r\n"),
        pcbFile("FT\r\n6 100 16 99999999999 3 1 0\r\n"),
        pcbFile(good + "FT\r\n"),
    };
    for (const std::string& pcb : broken) EXPECT_NE(pcbViolation(pcb, 1, 0.0), "") << pcb;
}

TEST(FuzzInvariants, EverySeedHoldsAndTheSeedsReachEveryResult)
{
    std::set<ConvertResult> results;
    for (const std::vector<uint8_t>& seed : fuzzSeeds()) {
        InputCheck check = checkOneInput(seed.data(), seed.size());
        EXPECT_TRUE(check.converted);
        EXPECT_EQ(check.fault, "") << "seed " << results.size();
        results.insert(check.result);
    }
    // The sets must be equal, so a seed with a result not listed here fails as well as a result no
    // seed reaches. The parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(results, (std::set<ConvertResult>{CONV_OK, CONV_DECLINED, CONV_BAD_BMP, CONV_NOT_MONO,
                                                CONV_COMPRESSED, CONV_TOO_WIDE, CONV_BAD_STYLE,
                                                CONV_WRITE_ERROR}));
}

}  // namespace
