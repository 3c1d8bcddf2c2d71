/*
 * Checks which user-typed file names UserFileName accepts, with and without subfolders, and that
 * resolve turns each accepted name into a path inside the given folder ending in the name plus the
 * extension, and each refused name into an empty File.
 */
#include "core/UserFileName.h"

#include <gtest/gtest.h>

namespace
{
TEST(UserFileName, NamesThatWouldLeaveTheirFolderOrVanishFromItsListAreRefused)
{
    const struct
    {
        const char* name;
        // plain is the expected answer with subfolders off, inSubfolder the answer with them on;
        // in these cases they differ only for Helpers/Chords, a name with one inner slash.
        bool plain, inSubfolder;
    } cases[] = {
        {"Live Set 2", true, true},
        {"a..b", true, true},
        {" ..", true, true},
        {"x~", true, true},
        {"Helpers/Chords", false, true},
        {"", false, false},
        {"   ", false, false},
        {"~", false, false},
        {"~old", false, false},
        {"~/x", false, false},
        {"/tmp/abs", false, false},
        {".", false, false},
        {"..", false, false},
        {"../up", false, false},
        {"sub/../../x", false, false},
        {".hidden", false, false},
        {"sub/.hidden", false, false},
        {"a\\b", false, false},
        {"a//b", false, false},
        {"a/", false, false},
    };
    // The folder is never created; the checks compare paths only.
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("names");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UserFileName::isAllowed(c.name), c.plain);
        EXPECT_EQ(UserFileName::isAllowed(c.name, true), c.inSubfolder);
        for (bool subfolders : {false, true})
        {
            // Each name is resolved with subfolders off and on, and the expected result follows
            // isAllowed for that same setting.
            const auto file = UserFileName::resolve(folder, c.name, ".tnproject", subfolders);
            if (UserFileName::isAllowed(c.name, subfolders))
            {
                EXPECT_TRUE(file.isAChildOf(folder));
                EXPECT_TRUE(file.getFullPathName().endsWith(juce::String(c.name) + ".tnproject"));
            }
            else
                EXPECT_EQ(file, juce::File());
        }
    }
}
} // namespace
