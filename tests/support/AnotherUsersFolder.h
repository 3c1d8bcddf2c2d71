// What another local user can leave at the place of the fallback folder, whose name in /tmp anyone can
// predict: a folder of theirs (or the one above it too) that anyone may write in, with a link at each name
// the program keeps a record under, leading to a file of the test's own (the victim's) or to a name where
// nothing is yet, and records of their making. Another user's folder needs root (to give it away, to the
// user "nobody"); isMade() is false otherwise, and why() says so for a clear skip. The victim's folder is
// looked at before and after: nothing in it may be written, made or truncated.
#pragma once

#include "support/FolderContents.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class AnotherUsersFolder
{
public:
    enum class Taken
    {
        folderAndTheOneAbove, // both made by the other user
        folder,               // the one above is the user's own, the folder the other user's
        folderIsALink,        // the user's own folder above, and in it a link to the victim's folder
        folderOpenToAll       // the user's own folder, which anyone may write in: what is there may be
                              // another user's (no root needed)
    };
    static constexpr uid_t otherUser = 65534;

    /** The names the program keeps its records under in the fallback folder. */
    static juce::StringArray recordNames()
    {
        return {"cleanend64",    "runs64.lock",       "leftoutplugins64", "restorecrash64",
                "unsavedatquit", "running64-1-dead1", "newrun64-1-dead2"};
    }

    AnotherUsersFolder(const juce::File& fallbackFolder, const juce::File& victimsFolder, Taken how)
        : place(fallbackFolder), victims(victimsFolder)
    {
        if ((how == Taken::folderAndTheOneAbove || how == Taken::folder) && ::geteuid() != 0)
        {
            reason = "another user's folder needs root, to give it to another user";
            return;
        }
        const auto above = place.getParentDirectory();
        if (!victims.createDirectory() || !above.createDirectory())
        {
            refuse("its folders could not be made");
            return;
        }
        // Half of the links lead to a file of the victim's, half to a name where nothing is.
        for (int i = 0; i < recordNames().size(); ++i)
            if (i % 2 == 0 &&
                !victims.getChildFile(recordNames()[i]).replaceWithText("the victim's own file\n"))
            {
                refuse("the victim's files could not be written");
                return;
            }
        if (how == Taken::folderIsALink)
        {
            ::chmod(above.getFullPathName().toRawUTF8(), 0700);
            if (!victims.createSymbolicLink(place, false))
            {
                refuse("the link could not be made");
                return;
            }
        }
        else
        {
            if (!place.createDirectory())
            {
                refuse("the folder could not be made");
                return;
            }
            for (const auto& name : recordNames())
                if (!victims.getChildFile(name).createSymbolicLink(place.getChildFile(name), false))
                {
                    refuse("a link could not be made");
                    return;
                }
            if (how == Taken::folderOpenToAll)
                ::chmod(place.getFullPathName().toRawUTF8(), 0777);
            else
                giveAway(place, 0777);
            if (how == Taken::folderAndTheOneAbove)
                giveAway(above, 0777);
            else
                ::chmod(above.getFullPathName().toRawUTF8(), 0700);
        }
        before = folderContents(victims);
        made = true;
    }

    bool isMade() const { return made; }
    const std::string& why() const { return reason; }

    /** Puts a record of the other user's making at the name, in place of the link there: the content as
        given, its lines ending in "\n" as the program's own records' do, so that only the owner check keeps
        it from being believed. */
    bool plant(const juce::String& name, const juce::String& content) const
    {
        const auto file = place.getChildFile(name);
        ::unlink(file.getFullPathName().toRawUTF8());
        if (!file.replaceWithText(content, false, false, "\n"))
            return false;
        giveAway(file, 0666);
        return true;
    }

    /** Every file in the victim's folder is as it was, and nothing was made there. */
    ::testing::AssertionResult victimsUntouched() const
    {
        if (folderContents(victims) == before)
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "the victim's folder changed; it now holds:";
        for (const auto& [name, content] : folderContents(victims))
            failure << "\n  " << name << ": " << content;
        return failure;
    }

    /** The other user's folder holds what it held (its records were not removed). */
    bool holds(const juce::String& name) const
    {
        struct stat status = {};
        return ::lstat(place.getChildFile(name).getFullPathName().toRawUTF8(), &status) == 0;
    }

private:
    static void giveAway(const juce::File& file, mode_t mode)
    {
        ::lchown(file.getFullPathName().toRawUTF8(), otherUser, otherUser);
        if (!file.isSymbolicLink())
            ::chmod(file.getFullPathName().toRawUTF8(), mode);
    }
    void refuse(const std::string& what) { reason = "another user's folder could not be made: " + what; }

    juce::File place, victims;
    std::map<std::string, std::string> before;
    bool made = false;
    std::string reason;
};
