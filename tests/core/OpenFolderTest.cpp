#include "core/OpenFolder.h"
#include "core/FileReplacement.h"

#include "support/FileSizeLimit.h"
#include "support/ScratchMount.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// A folder of the test's own, opened, with a file of the victim's beside it.
struct Opened
{
    Opened()
    {
        place.createDirectory();
        victim.replaceWithText("the victim's own file\n", false, false, "\n");
        folder = OpenFolder::at(place);
    }
    ~Opened() { top.deleteRecursively(); }

    const juce::File top = juce::File::createTempFile("open-folder");
    const juce::File place = top.getChildFile("folder");
    const juce::File victim = top.getChildFile("victim");
    OpenFolder folder;
};

// Another run's step between a replacement's writing and its rename, while the object lives.
struct BeforeRename
{
    explicit BeforeRename(std::function<void(const juce::String&)> step)
    {
        OpenFolder::beforeRename = std::move(step);
    }
    ~BeforeRename() { OpenFolder::beforeRename = nullptr; }
};
} // namespace

// A file of an opened folder is never reached through a link of that name: it is neither opened, written,
// truncated nor read, and what the link leads to stays as it was.
TEST(OpenFolder, AFileIsNeverReachedThroughALink)
{
    Opened opened;
    ASSERT_TRUE(opened.victim.createSymbolicLink(opened.place.getChildFile("cleanend64"), false));

    const int written = opened.folder.open("cleanend64", O_WRONLY | O_TRUNC);
    EXPECT_LT(written, 0);
    if (written >= 0)
        ::close(written);
    EXPECT_FALSE(opened.folder.read("cleanend64").has_value());
    EXPECT_FALSE(opened.folder.hasFile("cleanend64"));
    EXPECT_EQ(opened.victim.loadFileAsString(), "the victim's own file\n");
}

// A start that comes between another run's writing of a file and its rename leaves that run's temporary
// alone (its writer holds it), so the rename puts the file in place; a temporary nobody holds goes, also in a
// folder reached only through its opening (the fallback folder).
TEST(OpenFolder, AStartNeverRemovesATemporaryItsWriterIsAboutToRename)
{
    Opened opened;
    const auto stale = ".cleanend64.tonverra-write-00000000000000ab.tmp";
    int startsBetween = 0;
    {
        const BeforeRename start(
            [&](const juce::String& temporary)
            {
                ++startsBetween;
                removeStaleTemporaryFiles(opened.place);
                removeStaleTemporaryFiles(opened.folder);
                EXPECT_TRUE(opened.folder.hasFile(temporary)) << "the start removed the one being written";
            });
        EXPECT_TRUE(opened.folder.replace("cleanend64", "1234-abcd")) << std::strerror(errno);
    }
    EXPECT_EQ(startsBetween, 1);
    EXPECT_EQ(opened.folder.read("cleanend64").value_or("<none>"), "1234-abcd");

    ASSERT_TRUE(opened.place.getChildFile(stale).replaceWithText("a killed writer's"));
    removeStaleTemporaryFiles(opened.folder);
    EXPECT_FALSE(opened.place.getChildFile(stale).exists());
    EXPECT_EQ(opened.place.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

// The check of an opened folder writes a page there: a disk that takes no more (here a limit on the size
// of the program's files, and a full scratch disk where the test may mount) is told in the user's words,
// and nothing is left behind.
TEST(OpenFolder, TellsWhyItTakesNoFiles)
{
    Opened opened;
    EXPECT_EQ(opened.folder.whyTakesNoFiles(), "");
    {
        const FileSizeLimit limit(1000);
        EXPECT_EQ(opened.folder.whyTakesNoFiles(),
                  "the file would exceed the size limit set for the program");
    }
    EXPECT_EQ(opened.place.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    EXPECT_NE(OpenFolder().whyTakesNoFiles(), "");

    ScratchMount disk(opened.place, ScratchMount::Kind::smallDisk, "256k");
    if (!disk.isMounted())
        GTEST_SKIP() << disk.why();
    ASSERT_TRUE(disk.fill());
    const auto onTheDisk = OpenFolder::at(opened.place);
    EXPECT_EQ(onTheDisk.whyTakesNoFiles(), "no space left on the disk");
    EXPECT_EQ(opened.place.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}
