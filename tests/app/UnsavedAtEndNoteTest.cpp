#include "app/UnsavedAtEndNote.h"

#include "support/AnotherUsersFolder.h"
#include "support/ScratchMount.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// XDG_RUNTIME_DIR names the folder (or nothing) for as long as the object lives.
class RuntimeFolderVariable
{
public:
    explicit RuntimeFolderVariable(const juce::File& folder)
    {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            previous = old;
        if (folder == juce::File())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~RuntimeFolderVariable()
    {
        if (previous.has_value())
            setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

private:
    std::optional<std::string> previous;
};

// A temporary folder with a user folder and a runtime folder in it.
struct NoteFolders
{
    NoteFolders()
    {
        user.getParentDirectory().getParentDirectory().createDirectory();
        runtime.createDirectory();
    }
    ~NoteFolders() { root.deleteRecursively(); }

    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("tonverra-unsaved-", "", false);
    juce::File user = root.getChildFile("home/.config/Quorvane");
    juce::File runtime = root.getChildFile("run");
};

const juce::StringArray lost{"When Tonverra last ended, the project Default could not be saved.",
                             "When Tonverra last ended, the settings could not be saved."};
} // namespace

// The note goes where it can be written: the user folder, else the fallback folder in the runtime folder
// (a folder of the user's own in /tmp where none is named), with why the user folder took none. The next
// start takes it from wherever it went, once.
TEST(UnsavedAtEndNote, GoesWhereItCanBeWrittenAndIsTakenOnce)
{
    const struct
    {
        const char* what;
        bool userFolderBlocked, runtimeFolderSet;
        const char* writtenIn; // "user" or "runtime"
    } cases[] = {
        {"a user folder that takes files", false, true, "user"},
        {"a user folder below a file", true, true, "runtime"},
        {"no runtime folder named", true, false, "runtime"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        NoteFolders folders;
        if (c.userFolderBlocked)
            folders.user.getParentDirectory().replaceWithText("a file where a folder should be");
        const RuntimeFolderVariable variable(c.runtimeFolderSet ? folders.runtime : juce::File());
        const UnsavedAtEndNote note(folders.user);
        const bool aboveExisted = note.inRuntimeFolder().getParentDirectory().getParentDirectory().exists();

        juce::String whyNot;
        const auto written = note.write(lost, whyNot);

        const juce::String where = c.writtenIn;
        EXPECT_EQ(written, where == "user" ? note.inUserFolder() : note.inRuntimeFolder());
        if (c.userFolderBlocked)
        {
            EXPECT_EQ(whyNot, "a file stands where a folder should be");
        }
        if (where == "runtime" && c.runtimeFolderSet)
        {
            EXPECT_TRUE(written.isAChildOf(folders.runtime)) << written.getFullPathName();
        }
        EXPECT_EQ(UnsavedAtEndNote(folders.user).take(), lost);
        EXPECT_TRUE(UnsavedAtEndNote(folders.user).take().isEmpty()) << "taken once";
        EXPECT_FALSE(written.exists());
        // The folder made in the user's real /tmp/quorvane-<id> is the test's own (named for its user
        // folder): it goes, and so does the one above where the test made it.
        if (!c.runtimeFolderSet)
        {
            note.inRuntimeFolder().getParentDirectory().deleteRecursively();
            if (!aboveExisted)
                note.inRuntimeFolder().getParentDirectory().getParentDirectory().deleteFile();
        }
    }
}

// The runtime folder is shared by every user folder of the user (another HOME, a test's): a start takes
// only the note that its own user folder's end left.
TEST(UnsavedAtEndNote, OnlyAStartWithTheSameUserFolderTakesItFromTheRuntimeFolder)
{
    NoteFolders folders;
    const RuntimeFolderVariable variable(folders.runtime);
    const auto other = folders.root.getChildFile("other/.config/Quorvane");
    folders.user.getParentDirectory().replaceWithText("a file where a folder should be");
    juce::String whyNot;
    ASSERT_TRUE(UnsavedAtEndNote(folders.user).write(lost, whyNot).isAChildOf(folders.runtime));

    EXPECT_TRUE(UnsavedAtEndNote(other).take().isEmpty());
    EXPECT_EQ(UnsavedAtEndNote(folders.user).take(), lost);
}

// A note the start cannot remove (its folder is read-only now) is not told, so that it is told once: by
// the first start that can remove it.
TEST(UnsavedAtEndNote, ANoteThatCannotBeRemovedWaitsForAStartThatCan)
{
    NoteFolders folders;
    const RuntimeFolderVariable variable(folders.runtime);
    juce::String whyNot;
    ASSERT_EQ(UnsavedAtEndNote(folders.user).write(lost, whyNot),
              UnsavedAtEndNote(folders.user).inUserFolder());
    {
        ScratchMount readOnly(folders.user, ScratchMount::Kind::readOnly);
        if (!readOnly.isMounted())
            GTEST_SKIP() << readOnly.why();
        EXPECT_TRUE(UnsavedAtEndNote(folders.user).take().isEmpty());
        EXPECT_TRUE(UnsavedAtEndNote(folders.user).inUserFolder().existsAsFile());
    }
    EXPECT_EQ(UnsavedAtEndNote(folders.user).take(), lost);
}

// A folder another user made at the fallback folder's place (or a link there to a folder of the victim's):
// a note in it is not told, nor removed, and a note that the user folder cannot take goes nowhere rather
// than through the other user's links.
TEST(UnsavedAtEndNote, ANoteInAFallbackFolderThatIsNotTheUsersOwnIsNeitherToldNorWrittenThrough)
{
    juce::StringArray notMade;
    for (const auto taken : {AnotherUsersFolder::Taken::folderAndTheOneAbove,
                             AnotherUsersFolder::Taken::folder, AnotherUsersFolder::Taken::folderIsALink})
    {
        SCOPED_TRACE((int)taken);
        NoteFolders folders;
        const RuntimeFolderVariable variable(folders.runtime);
        const UnsavedAtEndNote note(folders.user);
        const AnotherUsersFolder other(note.inRuntimeFolder().getParentDirectory(),
                                       folders.root.getChildFile("victim"), taken);
        if (!other.isMade())
        {
            notMade.add(other.why());
            continue;
        }
        if (taken != AnotherUsersFolder::Taken::folderIsALink)
        {
            ASSERT_TRUE(other.plant("unsavedatquit", "Any text the other user wants shown as an error\n"));
        }
        EXPECT_TRUE(note.take().isEmpty());
        EXPECT_TRUE(other.holds("unsavedatquit"));

        folders.user.getParentDirectory().replaceWithText("a file where a folder should be");
        juce::String whyNot;
        EXPECT_EQ(note.write(lost, whyNot), juce::File());
        EXPECT_TRUE(other.victimsUntouched());
    }
    if (!notMade.isEmpty())
        GTEST_SKIP() << "not tried: " << notMade.joinIntoString("; ");
}
