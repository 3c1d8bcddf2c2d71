#include "core/FallbackFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
mode_t modeOf(const juce::File& file)
{
    struct stat status = {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_mode & 07777 : 0;
}

void chmodTo(const juce::File& file, mode_t mode)
{
    ::chmod(file.getFullPathName().toRawUTF8(), mode);
}

void giveAway(const juce::File& file)
{
    ::lchown(file.getFullPathName().toRawUTF8(), 65534, 65534);
}
} // namespace

// The fallback folder is used only where it and the one above it are folders of the user's own (no link, no
// file) that no other user can write in, the folder itself closed to their reading too; missing ones are
// made so, and a folder of the user's own from an earlier run is found with what it holds. Anything else at
// either place is not opened, and why is told in plain words.
TEST(FallbackFolder, OpensOnlyAFolderOfTheUsersOwn)
{
    const struct
    {
        const char* what;
        std::function<void(const juce::File& above, const juce::File& folder)> prepare;
        const char* whyNot; // "" where it opens; %a stands for the one above, %f for the folder
        bool needsRoot = false;
    } cases[] = {
        {"both missing", [](const juce::File&, const juce::File&) {}, ""},
        {"the user's own from an earlier run",
         [](const juce::File&, const juce::File& folder)
         {
             folder.createDirectory();
             chmodTo(folder.getParentDirectory(), 0700);
             chmodTo(folder, 0700);
             folder.getChildFile("cleanend64").replaceWithText("kept");
         },
         ""},
        {"a file at the folder's place",
         [](const juce::File& above, const juce::File& folder)
         {
             above.createDirectory();
             chmodTo(above, 0700);
             folder.replaceWithText("a file");
         },
         "a file or a link stands at %f, where a folder of your own should be"},
        {"a link at the folder's place, to a folder of the user's own",
         [](const juce::File& above, const juce::File& folder)
         {
             above.createDirectory();
             chmodTo(above, 0700);
             const auto elsewhere = above.getSiblingFile("elsewhere");
             elsewhere.createDirectory();
             chmodTo(elsewhere, 0700);
             elsewhere.createSymbolicLink(folder, false);
         },
         "a file or a link stands at %f, where a folder of your own should be"},
        {"a link at the place of the one above",
         [](const juce::File& above, const juce::File&)
         {
             const auto elsewhere = above.getSiblingFile("elsewhere");
             elsewhere.createDirectory();
             chmodTo(elsewhere, 0700);
             elsewhere.createSymbolicLink(above, false);
         },
         "a file or a link stands at %a, where a folder of your own should be"},
        {"a file at the place of the one above",
         [](const juce::File& above, const juce::File&) { above.replaceWithText("a file"); },
         "a file or a link stands at %a, where a folder of your own should be"},
        {"the folder open to other users",
         [](const juce::File&, const juce::File& folder)
         {
             folder.createDirectory();
             chmodTo(folder.getParentDirectory(), 0700);
             chmodTo(folder, 0755);
         },
         "other users have access to %f"},
        {"the one above writable by other users",
         [](const juce::File& above, const juce::File&)
         {
             above.createDirectory();
             chmodTo(above, 0777);
         },
         "other users have access to %a"},
        {"the folder another user's",
         [](const juce::File&, const juce::File& folder)
         {
             folder.createDirectory();
             chmodTo(folder.getParentDirectory(), 0700);
             chmodTo(folder, 0700);
             giveAway(folder);
         },
         "%f belongs to another user", true},
        {"the one above another user's",
         [](const juce::File& above, const juce::File&)
         {
             above.createDirectory();
             chmodTo(above, 0700);
             giveAway(above);
         },
         "%a belongs to another user", true},
    };
    juce::StringArray notTried;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0)
        {
            notTried.add(juce::String(c.what) + " (giving a folder to another user needs root)");
            continue;
        }
        const juce::TemporaryFile topName;
        const auto top = topName.getFile();
        ASSERT_TRUE(top.createDirectory());
        const auto above = top.getChildFile("quorvane-0");
        const auto folder = above.getChildFile("Quorvane-1");
        c.prepare(above, folder);
        const auto expected = juce::String(c.whyNot)
                                  .replace("%a", above.getFullPathName())
                                  .replace("%f", folder.getFullPathName());

        juce::String whyNot;
        const auto found = FallbackFolder::open(folder, FallbackFolder::Opening::findOnly, &whyNot);
        EXPECT_EQ(found.isOpen(), folder.isDirectory() && expected.isEmpty());
        const auto opened = FallbackFolder::open(folder, FallbackFolder::Opening::makeWhereMissing, &whyNot);
        EXPECT_EQ(whyNot, expected);
        EXPECT_EQ(opened.isOpen(), expected.isEmpty());
        const int descriptor = FallbackFolder::open(above.getFullPathName().toRawUTF8(), "Quorvane-1");
        EXPECT_EQ(descriptor >= 0, expected.isEmpty());
        if (descriptor >= 0)
            ::close(descriptor);
        if (expected.isEmpty())
        {
            EXPECT_EQ(modeOf(above), 0700u);
            EXPECT_EQ(modeOf(folder), 0700u);
            EXPECT_EQ(opened.read("cleanend64").value_or("<none>"),
                      folder.getChildFile("cleanend64").existsAsFile() ? "kept" : "<none>");
        }
        top.deleteRecursively();
    }
    if (!notTried.isEmpty())
        GTEST_SKIP() << "not tried: " << notTried.joinIntoString("; ");
}
