// The PCB file's opening against a name that changes after it was looked
// at: what the question asked about, or the free name, is what is written.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "pcb_file.h"
#include "support/files.h"

namespace {

struct Opened {
    PcbOpening opening;
    std::string victim;  // the other file's content afterwards
};

// Looks at `name`, lets `change` act on the folder, then opens the name as
// seen and ends the file as a complete one.
template <typename Change>
Opened openAfter(const TempDir& dir, const std::string& name, Change change)
{
    writeFile(dir.file("victim.pcb"), "someone else's board");
    writeFile(dir.file("in.bmp"), "a bitmap");
    FILE* bitmap = std::fopen(dir.file("in.bmp").c_str(), "rb");
    const PcbNameSeen seen = lookAtPcbName(dir.file(name).c_str());
    change();
    PcbFile pcb;
    PcbOpening opening = openPcbFile(dir.file(name).c_str(), bitmap, pcb, seen);
    if (opening == PcbOpening::Opened) {
        std::fputs("new", pcb.stream);
        finishPcbFile(pcb, bitmap, true);
    }
    std::fclose(bitmap);
    return {opening, readFile(dir.file("victim.pcb"))};
}

TEST(PcbFileOpening, AFreeNameTakenByALinkMeanwhileIsNotWrittenThrough)
{
    TempDir dir;
    Opened opened = openAfter(dir, "new.pcb", [&] { symlink("victim.pcb", dir.file("new.pcb").c_str()); });
    EXPECT_EQ(opened.opening, PcbOpening::ChangedSinceSeen);
    EXPECT_EQ(opened.victim, "someone else's board");
}

TEST(PcbFileOpening, AnExistingNameGivenAnotherFileMeanwhileIsNotWritten)
{
    TempDir dir;
    writeFile(dir.file("old.pcb"), "old");
    Opened opened = openAfter(dir, "old.pcb", [&] {
        unlink(dir.file("old.pcb").c_str());
        symlink("victim.pcb", dir.file("old.pcb").c_str());
    });
    EXPECT_EQ(opened.opening, PcbOpening::ChangedSinceSeen);
    EXPECT_EQ(opened.victim, "someone else's board");
}

TEST(PcbFileOpening, ANameAsSeenIsWritten)
{
    for (bool existing : {false, true}) {
        TempDir dir;
        if (existing) writeFile(dir.file("out.pcb"), "old");
        Opened opened = openAfter(dir, "out.pcb", [] {});
        EXPECT_EQ(opened.opening, PcbOpening::Opened) << existing;
        EXPECT_EQ(readFile(dir.file("out.pcb")), "new") << existing;
        EXPECT_EQ(opened.victim, "someone else's board");
    }
}

}  // namespace
