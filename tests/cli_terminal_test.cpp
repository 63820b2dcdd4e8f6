// quillet at a terminal: a pseudo-terminal with the program as the
// foreground job of its own session, typed at like a person would.
#include <gtest/gtest.h>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "bmp_fixture.h"
#include "cli_transcript.h"
#include "quillet_command.h"
#include "support/files.h"
#include "support/terminal_session.h"

namespace {

struct TerminalTest : ::testing::Test {
    TempDir dir;
    TerminalSession terminal;

    void SetUp() override
    {
        writeFile(dir.file("pic.bmp"), pictureBmp());
        writeFile(dir.file("keep.pcb"), "old contents\r\n");
    }

    void start(const std::vector<std::string>& args)
    {
        startOnTerminal(terminal, quillet(args), runIn(dir.path));
    }

    // Waits until the question is on the screen and the key is awaited.
    void awaitKey(const std::string& question)
    {
        ASSERT_TRUE(waitForOutput(terminal, question)) << terminal.output;
        ASSERT_TRUE(waitForKeyMode(terminal)) << terminal.output;
    }

    ProgramRun finish()
    {
        ProgramRun end = finishOnTerminal(terminal);
        EXPECT_FALSE(end.timedOut) << terminal.output;
        EXPECT_TRUE(sameTerminalSettings(terminal.final, terminal.initial))
            << "the terminal was left in another mode";
        return end;
    }
};

const std::string LEVEL_PCB = pcbFile(ft(0, 0, 1, 0, 1) + ft(0, 1, 2, 1, 1));

TEST_F(TerminalTest, RepliesAreTypedLinesAndShowAsTyped)
{
    // Attribute 0 draws the 0 pixels, which this palette shows black.
    writeFile(dir.file("dark0.bmp"), makeBmp(PICTURE));
    start({"dark0.bmp", "out.pcb"});
    ASSERT_TRUE(waitForOutput(terminal, X_PROMPT)) << terminal.output;
    typeOnTerminal(terminal, "1000\n");
    ASSERT_TRUE(waitForOutput(terminal, Y_PROMPT)) << terminal.output;
    typeOnTerminal(terminal, "1000\n");
    ProgramRun end = finish();
    EXPECT_EQ(terminal.output,
              BANNER + X_PROMPT + "1000\n" + Y_PROMPT + "1000\n" + PICTURE_REPORT + SUCCESS +
                  pictureFeatureNote());
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(readFile(dir.file("out.pcb")), pcbFile(ft(1, 0, 4, 0, 1) + ft(2, 1, 4, 1, 1)));
}

// One key, without Enter and without echo, answers either question: any key
// overwrites, only a capital Y takes the default resolution.
TEST_F(TerminalTest, OneKeyWithoutEnterAndWithoutEchoAnswers)
{
    const struct {
        std::vector<std::string> args;
        std::string question;
        const char* key;
    } cases[] = {
        {{"pic.bmp", "keep.pcb", "1000", "1000", "4"}, overwriteQuestion("keep.pcb"), "n"},
        {{"pic.bmp", "out.pcb", "0", "300", "4"}, defaultQuestion("0 X 300"), "Y"},
    };
    for (const auto& c : cases) {
        TerminalSession session;
        startOnTerminal(session, quillet(c.args), runIn(dir.path));
        ASSERT_TRUE(waitForOutput(session, c.question)) << session.output;
        ASSERT_TRUE(waitForKeyMode(session)) << session.output;
        typeOnTerminal(session, c.key);
        ProgramRun end = finishOnTerminal(session);
        EXPECT_FALSE(end.timedOut) << session.output;
        EXPECT_TRUE(sameTerminalSettings(session.final, session.initial)) << c.key;
        EXPECT_EQ(session.output,
                  BANNER + c.question + PICTURE_REPORT + SUCCESS + pictureFeatureNote());
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(readFile(dir.file(c.args[1])), LEVEL_PCB);
    }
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
        TerminalSession session;
        startOnTerminal(session, quillet({"pic.bmp", "keep.pcb", "1000", "1000"}),
                        runIn(dir.path));
        ASSERT_TRUE(waitForOutput(session, overwriteQuestion("keep.pcb"))) << session.output;
        ASSERT_TRUE(waitForKeyMode(session)) << session.output;
        if (c.typed) typeOnTerminal(session, c.typed);
        else kill(session.program, c.sent);
        ProgramRun end = finishOnTerminal(session);
        EXPECT_FALSE(end.exited);
        EXPECT_EQ(end.signal, c.ending);
        EXPECT_TRUE(sameTerminalSettings(session.final, session.initial)) << "signal " << c.ending;
        EXPECT_EQ(session.output, BANNER + overwriteQuestion("keep.pcb"));
        EXPECT_EQ(readFile(dir.file("keep.pcb")), "old contents\r\n");
    }
}

// A job started with Ctrl-C ignored (in the background, say) keeps it
// ignored at the question: the key still decides.
TEST_F(TerminalTest, SignalsIgnoredAtTheStartStayIgnoredAtTheQuestion)
{
    RunOptions ignoring = runIn(dir.path);
    ignoring.ignoredSignals = {SIGINT, SIGUSR1};
    startOnTerminal(terminal, quillet({"pic.bmp", "keep.pcb", "1000", "1000", "4"}), ignoring);
    awaitKey(overwriteQuestion("keep.pcb"));
    typeOnTerminal(terminal, "\x03");
    kill(terminal.program, SIGINT);
    kill(terminal.program, SIGUSR1);
    ASSERT_TRUE(waitForKeyMode(terminal));
    typeOnTerminal(terminal, "n");
    ProgramRun end = finish();
    EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(readFile(dir.file("keep.pcb")), LEVEL_PCB);
}

// The name is judged again when it is opened: a link to the bitmap put in
// place of the file while the question waits is refused, not written.
TEST_F(TerminalTest, LinkToTheBitmapSwappedInDuringTheQuestionIsRefused)
{
    const std::string bitmap = readFile(dir.file("pic.bmp"));
    start({"pic.bmp", "keep.pcb", "1000", "1000", "4"});
    awaitKey(overwriteQuestion("keep.pcb"));
    ASSERT_EQ(unlink(dir.file("keep.pcb").c_str()), 0);
    ASSERT_EQ(symlink("pic.bmp", dir.file("keep.pcb").c_str()), 0);
    typeOnTerminal(terminal, "n");
    ProgramRun end = finish();
    EXPECT_EQ(terminal.output,
              BANNER + overwriteQuestion("keep.pcb") + "\aPCB file 'keep.pcb' is the bitmap itself!\n");
    EXPECT_EQ(end.status, 2);
    EXPECT_EQ(readFile(dir.file("pic.bmp")), bitmap);
}

// The question asks about the file the name leads to; a link to another
// file put in its place while the question waits gets nothing written.
TEST_F(TerminalTest, AnotherFileSwappedInDuringTheQuestionIsNotOverwritten)
{
    writeFile(dir.file("victim.pcb"), "someone else's board");
    start({"pic.bmp", "keep.pcb", "1000", "1000", "4"});
    awaitKey(overwriteQuestion("keep.pcb"));
    ASSERT_EQ(unlink(dir.file("keep.pcb").c_str()), 0);
    ASSERT_EQ(symlink("victim.pcb", dir.file("keep.pcb").c_str()), 0);
    typeOnTerminal(terminal, "n");
    ProgramRun end = finish();
    EXPECT_EQ(terminal.output, BANNER + overwriteQuestion("keep.pcb") +
                                   "\aPCB file 'keep.pcb' changed while it was being asked about; nothing written!\n");
    EXPECT_EQ(end.status, 2);
    EXPECT_EQ(readFile(dir.file("victim.pcb")), "someone else's board");
}

TEST_F(TerminalTest, StoppedWithCtrlZTheTerminalIsBackToNormalAndFgGoesOn)
{
    start({"pic.bmp", "keep.pcb", "1000", "1000", "4"});
    awaitKey(overwriteQuestion("keep.pcb"));
    typeOnTerminal(terminal, "\x1a");
    SessionEvent stopped = nextEvent(terminal);
    ASSERT_EQ(stopped.kind, 'S');
    EXPECT_EQ(WSTOPSIG(stopped.waitStatus), SIGTSTP);
    EXPECT_TRUE(sameTerminalSettings(stopped.settings, terminal.initial));

    continueInForeground(terminal);
    ASSERT_TRUE(waitForKeyMode(terminal)) << terminal.output;
    typeOnTerminal(terminal, "k");
    ProgramRun end = finish();
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(terminal.output, BANNER + overwriteQuestion("keep.pcb") + PICTURE_REPORT + SUCCESS +
                                   pictureFeatureNote());
    EXPECT_EQ(readFile(dir.file("keep.pcb")), LEVEL_PCB);
}

TEST_F(TerminalTest, LowerCaseYDeclinesTheDefaultResolution)
{
    writeFile(dir.file("out.pcb"), "old contents\r\n");
    start({"pic.bmp", "out.pcb", "0", "300", "4"});
    awaitKey(overwriteQuestion("out.pcb"));
    typeOnTerminal(terminal, " ");
    awaitKey(defaultQuestion("0 X 300"));
    typeOnTerminal(terminal, "y");
    ProgramRun declined = finish();
    EXPECT_EQ(terminal.output, BANNER + overwriteQuestion("out.pcb") + defaultQuestion("0 X 300"));
    EXPECT_TRUE(declined.exited);
    EXPECT_EQ(declined.status, 1);
    EXPECT_EQ(readFile(dir.file("out.pcb")), "old contents\r\n");  // declined: the file is kept
}

}  // namespace
