// quillet at a terminal: a pseudo-terminal with the program as the
// foreground job of its own session, typed at like a person would.
#include <gtest/gtest.h>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "bmp_fixture.h"
#include "cli_program.h"
#include "cli_transcript.h"

namespace {

struct TerminalTest : ::testing::Test {
    TempDir dir;
    TerminalRun terminal;

    void SetUp() override
    {
        writeFile(dir.file("pic.bmp"), pictureBmp());
        writeFile(dir.file("keep.pcb"), "old contents\r\n");
    }

    // Waits until the question is on the screen and the key is awaited.
    void awaitKey(const std::string& question)
    {
        ASSERT_TRUE(waitForOutput(terminal, question)) << terminal.output;
        ASSERT_TRUE(waitForKeyMode(terminal)) << terminal.output;
    }

    TerminalEnd finish()
    {
        TerminalEnd end = finishOnTerminal(terminal);
        EXPECT_FALSE(end.end.timedOut) << terminal.output;
        EXPECT_TRUE(sameTerminalSettings(end.settings, terminal.initial))
            << "the terminal was left in another mode";
        return end;
    }
};

const std::string LEVEL_PCB = pcbFile(ft(0, 0, 1, 0, 1) + ft(0, 1, 2, 1, 1));

TEST_F(TerminalTest, RepliesAreTypedLinesAndShowAsTyped)
{
    // Attribute 0 draws the 0 pixels, which this palette shows black.
    writeFile(dir.file("dark0.bmp"), makeBmp(PICTURE));
    startOnTerminal(terminal, dir.path, {"dark0.bmp", "out.pcb"});
    ASSERT_TRUE(waitForOutput(terminal, X_PROMPT)) << terminal.output;
    typeOnTerminal(terminal, "1000\n");
    ASSERT_TRUE(waitForOutput(terminal, Y_PROMPT)) << terminal.output;
    typeOnTerminal(terminal, "1000\n");
    TerminalEnd end = finish();
    EXPECT_EQ(terminal.output,
              BANNER + X_PROMPT + "1000\n" + Y_PROMPT + "1000\n" + PICTURE_REPORT + SUCCESS +
                  pictureFeatureNote(5));
    EXPECT_TRUE(end.end.exited);
    EXPECT_EQ(end.end.status, 0);
    EXPECT_EQ(readFile(dir.file("out.pcb")), pcbFile(ft(1, 0, 4, 0, 1) + ft(2, 1, 4, 1, 1)));
}

TEST_F(TerminalTest, OneKeyWithoutEnterAndWithoutEchoOverwrites)
{
    startOnTerminal(terminal, dir.path, {"pic.bmp", "keep.pcb", "1000", "1000", "4"});
    awaitKey(overwriteQuestion("keep.pcb"));
    typeOnTerminal(terminal, "n");
    TerminalEnd end = finish();
    EXPECT_EQ(terminal.output, BANNER + overwriteQuestion("keep.pcb") + PICTURE_REPORT + SUCCESS +
                                   pictureFeatureNote(4));
    EXPECT_EQ(end.end.status, 0);
    EXPECT_EQ(readFile(dir.file("keep.pcb")), LEVEL_PCB);
}

// However the program is ended while it waits for the key, the existing
// file stays as it was and the terminal gets its settings back.
TEST_F(TerminalTest, EndingAtTheOverwriteQuestionRestoresTheTerminal)
{
    const struct {
        const char* typed;  // a key of the terminal, or nothing
        int sent;           // else a signal sent to the program
        int ending;
    } cases[] = {
        {"\x03", 0, SIGINT},  // Ctrl-C
        {"\x1c", 0, SIGQUIT}, // Ctrl-backslash
        {nullptr, SIGTERM, SIGTERM},
        {nullptr, SIGHUP, SIGHUP},
        {nullptr, SIGUSR1, SIGUSR1},
        {nullptr, SIGUSR2, SIGUSR2},
        {nullptr, SIGALRM, SIGALRM},
        {nullptr, SIGVTALRM, SIGVTALRM},
        {nullptr, SIGPROF, SIGPROF},
        {nullptr, SIGXCPU, SIGXCPU},
    };
    for (const auto& c : cases) {
        TerminalRun run;
        startOnTerminal(run, dir.path, {"pic.bmp", "keep.pcb", "1000", "1000"});
        ASSERT_TRUE(waitForOutput(run, overwriteQuestion("keep.pcb"))) << run.output;
        ASSERT_TRUE(waitForKeyMode(run)) << run.output;
        if (c.typed) typeOnTerminal(run, c.typed);
        else kill(run.program, c.sent);
        TerminalEnd end = finishOnTerminal(run);
        EXPECT_FALSE(end.end.exited);
        EXPECT_EQ(end.end.signal, c.ending);
        EXPECT_TRUE(sameTerminalSettings(end.settings, run.initial)) << "signal " << c.ending;
        EXPECT_EQ(run.output, BANNER + overwriteQuestion("keep.pcb"));
        EXPECT_EQ(readFile(dir.file("keep.pcb")), "old contents\r\n");
    }
}

// A job started with Ctrl-C ignored (in the background, say) keeps it
// ignored at the question: the key still decides.
TEST_F(TerminalTest, SignalsIgnoredAtTheStartStayIgnoredAtTheQuestion)
{
    startOnTerminal(terminal, dir.path, {"pic.bmp", "keep.pcb", "1000", "1000", "4"},
                    {SIGINT, SIGUSR1});
    awaitKey(overwriteQuestion("keep.pcb"));
    typeOnTerminal(terminal, "\x03");
    kill(terminal.program, SIGINT);
    kill(terminal.program, SIGUSR1);
    ASSERT_TRUE(waitForKeyMode(terminal));
    typeOnTerminal(terminal, "n");
    TerminalEnd end = finish();
    EXPECT_TRUE(end.end.exited) << "ended by signal " << end.end.signal;
    EXPECT_EQ(end.end.status, 0);
    EXPECT_EQ(readFile(dir.file("keep.pcb")), LEVEL_PCB);
}

// The name is judged again when it is opened: a link to the bitmap put in
// place of the file while the question waits is refused, not written.
TEST_F(TerminalTest, LinkToTheBitmapSwappedInDuringTheQuestionIsRefused)
{
    const std::string bitmap = readFile(dir.file("pic.bmp"));
    startOnTerminal(terminal, dir.path, {"pic.bmp", "keep.pcb", "1000", "1000", "4"});
    awaitKey(overwriteQuestion("keep.pcb"));
    ASSERT_EQ(unlink(dir.file("keep.pcb").c_str()), 0);
    ASSERT_EQ(symlink("pic.bmp", dir.file("keep.pcb").c_str()), 0);
    typeOnTerminal(terminal, "n");
    TerminalEnd end = finish();
    EXPECT_EQ(terminal.output,
              BANNER + overwriteQuestion("keep.pcb") + "\aPCB file 'keep.pcb' is the bitmap itself!\n");
    EXPECT_EQ(end.end.status, 2);
    EXPECT_EQ(readFile(dir.file("pic.bmp")), bitmap);
}

TEST_F(TerminalTest, StoppedWithCtrlZTheTerminalIsBackToNormalAndFgGoesOn)
{
    startOnTerminal(terminal, dir.path, {"pic.bmp", "keep.pcb", "1000", "1000", "4"});
    awaitKey(overwriteQuestion("keep.pcb"));
    typeOnTerminal(terminal, "\x1a");
    SessionEvent stopped = nextEvent(terminal);
    ASSERT_EQ(stopped.kind, 'S');
    EXPECT_EQ(WSTOPSIG(stopped.waitStatus), SIGTSTP);
    EXPECT_TRUE(sameTerminalSettings(stopped.settings, terminal.initial));

    continueInForeground(terminal);
    ASSERT_TRUE(waitForKeyMode(terminal)) << terminal.output;
    typeOnTerminal(terminal, "k");
    TerminalEnd end = finish();
    EXPECT_EQ(end.end.status, 0);
    EXPECT_EQ(terminal.output, BANNER + overwriteQuestion("keep.pcb") + PICTURE_REPORT + SUCCESS +
                                   pictureFeatureNote(4));
    EXPECT_EQ(readFile(dir.file("keep.pcb")), LEVEL_PCB);
}

TEST_F(TerminalTest, OnlyCapitalYAcceptsTheDefaultResolution)
{
    startOnTerminal(terminal, dir.path, {"pic.bmp", "out.pcb", "0", "300", "4"});
    awaitKey(defaultQuestion("0 X 300"));
    typeOnTerminal(terminal, "Y");
    TerminalEnd accepted = finish();
    EXPECT_EQ(terminal.output, BANNER + defaultQuestion("0 X 300") + PICTURE_REPORT + SUCCESS +
                                   pictureFeatureNote(4));
    EXPECT_EQ(accepted.end.status, 0);
    EXPECT_EQ(readFile(dir.file("out.pcb")), LEVEL_PCB);

    TerminalRun second;
    startOnTerminal(second, dir.path, {"pic.bmp", "out.pcb", "0", "300", "4"});
    ASSERT_TRUE(waitForOutput(second, overwriteQuestion("out.pcb"))) << second.output;
    ASSERT_TRUE(waitForKeyMode(second));
    typeOnTerminal(second, " ");
    ASSERT_TRUE(waitForOutput(second, defaultQuestion("0 X 300"))) << second.output;
    ASSERT_TRUE(waitForKeyMode(second));
    typeOnTerminal(second, "y");
    TerminalEnd declined = finishOnTerminal(second);
    EXPECT_EQ(second.output, BANNER + overwriteQuestion("out.pcb") + defaultQuestion("0 X 300"));
    EXPECT_TRUE(declined.end.exited);
    EXPECT_EQ(declined.end.status, 1);
    EXPECT_TRUE(sameTerminalSettings(declined.settings, second.initial));
    EXPECT_EQ(readFile(dir.file("out.pcb")), LEVEL_PCB);  // declined: the file is kept
}

}  // namespace
