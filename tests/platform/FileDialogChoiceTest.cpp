#include "platform/FileDialog.h"

#include "support/GuiTestSupport.h"

#include <cstdlib>
#include <memory>

namespace
{
// Stand-ins for the desktop's dialogs, the only programs on PATH for as long as this lives; each prints a
// path of its own name as the choice. KDE_FULL_SESSION is as the test sets it meanwhile.
class StandInDialogs
{
public:
    StandInDialogs()
    {
        folder.createDirectory();
        setenv("PATH", folder.getFullPathName().toRawUTF8(), 1);
        if (const char* session = std::getenv("KDE_FULL_SESSION"))
            previousSession = session;
    }
    ~StandInDialogs()
    {
        setenv("PATH", previousPath.toRawUTF8(), 1);
        if (previousSession.isNotEmpty())
            setenv("KDE_FULL_SESSION", previousSession.toRawUTF8(), 1);
        else
            unsetenv("KDE_FULL_SESSION");
        folder.deleteRecursively();
    }

    /** Only these dialogs are installed now. */
    void install(const juce::StringArray& names) const
    {
        for (const auto* name : {"zenity", "kdialog"})
            folder.getChildFile(name).deleteFile();
        for (const auto& name : names)
        {
            const auto script = folder.getChildFile(name);
            script.replaceWithText("#!/bin/sh\nprintf '%s\\n' /chosen/by/" + name + "\n", false, false, "\n");
            script.setExecutePermission(true);
        }
    }

    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getNonexistentChildFile(
                "tonverra-dialogs-" + juce::String::toHexString(juce::Random().nextInt64()), "", false);

private:
    const juce::String previousPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    juce::String previousSession;
};

class FileDialogChoiceTest : public GuiTest
{
};
} // namespace

// Which dialog asks: kdialog in a KDE session, zenity elsewhere; each where the other is missing.
TEST_F(FileDialogChoiceTest, KdialogInAKdeSessionZenityElsewhereEachWhereTheOtherIsMissing)
{
    const struct
    {
        juce::StringArray installed;
        bool kdeSession;
        const char* asks;
    } cases[] = {
        {{"zenity", "kdialog"}, true, "kdialog"},
        {{"zenity", "kdialog"}, false, "zenity"},
        {{"zenity"}, true, "zenity"},
        {{"kdialog"}, false, "kdialog"},
    };
    const StandInDialogs dialogs;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.installed.joinIntoString(", ") + (c.kdeSession ? " in a KDE session" : ""));
        dialogs.install(c.installed);
        if (c.kdeSession)
            setenv("KDE_FULL_SESSION", "true", 1);
        else
            unsetenv("KDE_FULL_SESSION");
        // A choice that fell to the framework's own dialog box is closed, unanswered, after a generous while.
        const auto answered = std::make_shared<bool>(false);
        juce::Timer::callAfterDelay(
            30000,
            [answered]
            {
                if (!*answered)
                    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            });
        const auto chosen = FileDialog::choose(FileDialog::Choose::file, "T", dialogs.folder, "*.so");
        *answered = true;
        EXPECT_EQ(chosen.getFullPathName(), "/chosen/by/" + juce::String(c.asks));
    }
}
