#include "core/FileReplacement.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Each unreadable file is kept under a name of its own that still ends in its own extension and
// ".unreadable"; what was kept before stays as it was.
TEST(KeepUnreadableFileAside, EveryKeptFileGetsItsOwnNameWithTheExtensionLast)
{
    const struct
    {
        const char* file;
        std::vector<const char*> keptBefore;
        const char* expected;
    } cases[] = {
        {"Default.tnproject", {}, "Default.tnproject.unreadable"},
        {"Default.tnproject", {"Default.tnproject.unreadable"}, "Default-2.tnproject.unreadable"},
        {"Default.tnproject",
         {"Default.tnproject.unreadable", "Default-2.tnproject.unreadable"},
         "Default-3.tnproject.unreadable"},
        {"Tonverra.settings", {"Tonverra.settings.unreadable"}, "Tonverra-2.settings.unreadable"},
        {"My Set.v2.tnsetup", {"My Set.v2.tnsetup.unreadable"}, "My Set.v2-2.tnsetup.unreadable"},
        {"notes", {"notes.unreadable"}, "notes-2.unreadable"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        juce::TemporaryFile folderName;
        const auto folder = folderName.getFile();
        ASSERT_TRUE(folder.createDirectory());
        for (const auto* kept : c.keptBefore)
            folder.getChildFile(kept).replaceWithText(juce::String("kept before as ") + kept);
        const auto file = folder.getChildFile(c.file);
        file.replaceWithText("<unreadable");

        const auto aside = keepUnreadableFileAside(file);

        EXPECT_EQ(aside.getFullPathName(), folder.getChildFile(c.expected).getFullPathName());
        EXPECT_EQ(aside.loadFileAsString(), "<unreadable");
        EXPECT_FALSE(file.exists());
        for (const auto* kept : c.keptBefore)
            EXPECT_EQ(folder.getChildFile(kept).loadFileAsString(), juce::String("kept before as ") + kept);
        folder.deleteRecursively();
    }
}
} // namespace
