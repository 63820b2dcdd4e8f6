// The runner every test starts its programs with: long input and output at
// once, a program that is not there, the time limit, the two outputs, and
// the signals a program starts with.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include "support/program_run.h"

namespace {

// The program writes a megabyte before it reads its input, which holds
// another: given all input first, both sides would wait on a full pipe.
TEST(ProgramRun, LongInputAndOutputDoNotWaitOnEachOther)
{
    RunOptions options = runIn(".", std::string(1 << 20, 'i'));
    options.timeLimit = std::chrono::seconds(20);
    ProgramRun run = runPiped({"sh", "-c", "head -c 1048576 /dev/zero; cat"}, options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string(1 << 20, '\0') + std::string(1 << 20, 'i'));
}

TEST(ProgramRun, AProgramThatIsNotThereIsNotStarted)
{
    ProgramRun run = runPiped({"quillet-test-no-such-program"});
    EXPECT_FALSE(run.started);
    EXPECT_TRUE(runPiped({"true"}).started);
}

TEST(ProgramRun, APastTimeLimitEndsTheRun)
{
    RunOptions options;
    options.timeLimit = std::chrono::seconds(1);
    ProgramRun run = runPiped({"sleep", "30"}, options);
    EXPECT_TRUE(run.timedOut);
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.signal, SIGKILL);
}

TEST(ProgramRun, StandardErrorOnItsOwnOrJoined)
{
    const std::vector<std::string> command = {"sh", "-c", "echo out; echo err >&2; echo out"};
    ProgramRun apart = runPiped(command);
    EXPECT_EQ(apart.out, "out\nout\n");
    EXPECT_EQ(apart.err, "err\n");
    RunOptions options;
    options.errorsIntoOutput = true;
    ProgramRun joined = runPiped(command, options);
    EXPECT_EQ(joined.out, "out\nerr\nout\n");
    EXPECT_EQ(joined.err, "");
}

// Whatever the test ignores itself, the program starts with the signals at
// their defaults, but for those the run asks to keep ignored.
TEST(ProgramRun, SignalsStartAtTheirDefaultsOrIgnoredAsAsked)
{
    const std::vector<std::string> command = {"sh", "-c", "kill -TERM $$; echo alive"};
    std::signal(SIGTERM, SIG_IGN);
    ProgramRun byDefault = runPiped(command);
    std::signal(SIGTERM, SIG_DFL);
    EXPECT_EQ(shellStatus(byDefault), 128 + SIGTERM);
    RunOptions options;
    options.ignoredSignals = {SIGTERM};
    ProgramRun ignoring = runPiped(command, options);
    EXPECT_EQ(shellStatus(ignoring), 0);
    EXPECT_EQ(ignoring.out, "alive\n");
}

}  // namespace
