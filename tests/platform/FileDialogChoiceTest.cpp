#include "platform/FileDialog.h"

#include "support/GuiTestSupport.h"
#include "support/StandInDialogs.h"

#include <cstdlib>
#include <optional>

namespace
{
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
    juce::Component owner;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.installed.joinIntoString(", ") + (c.kdeSession ? " in a KDE session" : ""));
        for (const auto* name : {"zenity", "kdialog"})
            dialogs.remove(name);
        // Each stand-in names itself as the choice.
        for (const auto& name : c.installed)
            dialogs.installScript(name, "printf '%s\\n' /chosen/by/" + name);
        if (c.kdeSession)
            setenv("KDE_FULL_SESSION", "true", 1);
        else
            unsetenv("KDE_FULL_SESSION");

        std::optional<juce::File> chosen;
        ASSERT_TRUE(FileDialog::open(owner, FileDialog::Choose::file, "T", dialogs.folder, "*.so",
                                     [&chosen](const juce::File& file) { chosen = file; }));
        // chosen is set only by open's callback, so this waits up to 20000 ms for the chooser's
        // answer.
        ASSERT_TRUE(pumpUntil([&] { return chosen.has_value(); }, 20000));
        EXPECT_EQ(chosen->getFullPathName(), "/chosen/by/" + juce::String(c.asks));
        // Each case waits for its chooser to close before the next one opens another.
        ASSERT_TRUE(pumpUntil([] { return !FileDialog::isOpen(); }, 10000));
    }
}
