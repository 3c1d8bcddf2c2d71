#include "platform/FileDialog.h"

#include "support/GuiTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <pthread.h>

namespace
{
const juce::String zenity = "zenity", kdialog = "kdialog";
const juce::String home = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName();

juce::MemoryBlock bytes(const std::string& text)
{
    return juce::MemoryBlock(text.data(), text.size());
}

// glibc runs pthread_atfork's handlers on a fork, not on posix_spawn.
std::atomic<int> forks{0};

// A stand-in dialog first on PATH, for as long as this lives, with the script's body as the test gives it.
class StandInDialog
{
public:
    StandInDialog()
    {
        folder.createDirectory();
        setenv("PATH", (folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
        unsetenv("KDE_FULL_SESSION");
    }
    ~StandInDialog()
    {
        setenv("PATH", previousPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    // The script first waits (a bounded while, forking nothing) for the file "go" beside it.
    void behave(const juce::String& name, const juce::String& body) const
    {
        const auto script = folder.getChildFile(name);
        script.replaceWithText("#!/bin/sh\ni=0\nwhile [ ! -e \"${0%/*}/go\" ] && [ $i -lt 5000000 ]; do "
                               "i=$((i+1)); done\n" +
                                   body + "\n",
                               false, false, "\n");
        script.setExecutePermission(true);
    }

    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getNonexistentChildFile(
                "tonverra-dialog-" + juce::String::toHexString(juce::Random().nextInt64()), "", false);

private:
    const juce::String previousPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
};

class FileDialogTest : public GuiTest
{
};
} // namespace

// The arguments the framework gives each dialog: the title, where it opens (a start that is missing opens in
// its folder or else at home), the filters, the folder mode and the window it stays above.
TEST_F(FileDialogTest, GivesEachDialogTheFrameworksArguments)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    const auto path = folder.getFullPathName();
    const auto missing = juce::File("/nonexistent-tonverra/folder");
    struct Case
    {
        const juce::String& dialog;
        FileDialog::Choose what;
        juce::File start;
        juce::String filters;
        juce::uint64 window;
        juce::StringArray arguments;
    };
    const Case cases[] = {
        {zenity,
         FileDialog::Choose::file,
         folder,
         "*.so",
         77,
         {"--file-selection", "--title=T", "--file-filter=*.so", "--filename=" + path + "/"}},
        {zenity,
         FileDialog::Choose::folder,
         missing,
         "*",
         0,
         {"--file-selection", "--title=T", "--directory", "--filename=" + home + "/"}},
        {zenity,
         FileDialog::Choose::file,
         folder,
         "*.so;*.vst",
         0,
         {"--file-selection", "--title=T", "--file-filter=*.so *.vst", "--filename=" + path + "/"}},
        {kdialog,
         FileDialog::Choose::file,
         folder,
         "*.so;*.vst",
         77,
         {"--title=T", "--attach", "77", "--getopenfilename", path, "(*.so *.vst)"}},
        {kdialog,
         FileDialog::Choose::folder,
         folder.getChildFile("missing"),
         {},
         0,
         {"--title=T", "--getexistingdirectory", path, "()"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileDialog::argumentsFor(c.dialog, c.what, "T", c.start, c.filters, c.window), c.arguments)
            << c.arguments.joinIntoString("|");
}

// What a dialog prints is a path only where its first line is an absolute one, taken as it is.
TEST_F(FileDialogTest, TakesOnlyAnAbsolutePathOnTheFirstLine)
{
    const std::pair<std::string, juce::File> cases[] = {
        {"/home/u/odd 'name' [x] $HOME.so\n", juce::File("/home/u/odd 'name' [x] $HOME.so")},
        {"/a/b.so\n/c/d.so\n", juce::File("/a/b.so")},
        {"/a/b.so", juce::File("/a/b.so")},
        {"", juce::File()},
        {"\n/a/b.so\n", juce::File()},
        {"relative/b.so\n", juce::File()},
        {"~/b.so\n", juce::File()},
        {std::string("/a/b\0.so\n", 9), juce::File()},
        {"/a/\xff\xfe.so\n", juce::File()},
    };
    for (const auto& [printed, file] : cases)
        EXPECT_EQ(FileDialog::answerIn(bytes(printed)), file) << printed;
}

// The dialog on PATH is started without forking this process, and the message loop runs while it is open:
// its choice is taken, also past its toolkit's warnings, and a cancel or its death takes nothing.
TEST_F(FileDialogTest, StartsTheDialogOnPathWithoutForkingAndTakesOnlyItsChoice)
{
    pthread_atfork([] { ++forks; }, nullptr, nullptr);
    const StandInDialog dialog;
    const auto chosen = dialog.folder.getChildFile("odd 'name' [x] $HOME.so");
    // The stand-ins print the path written here.
    dialog.folder.getChildFile("answer").replaceWithText(chosen.getFullPathName() + "\n", false, false, "\n");
    const juce::String printChosen = "read -r answer < \"${0%/*}/answer\"; printf '%s\\n' \"$answer\"";
    struct Case
    {
        const juce::String& name;
        juce::String body;
        juce::File result;
    };
    const Case cases[] = {
        {zenity, printChosen, chosen},
        {zenity, "exit 1", {}},
        {zenity, "printf '/a/b.so\\n'; kill -9 $$", {}},
        {zenity, "echo 'Gtk-WARNING: no display' >&2; " + printChosen, chosen},
    };
    for (const auto& c : cases)
    {
        dialog.behave(c.name, c.body);
        const auto go = dialog.folder.getChildFile("go");
        go.deleteFile();
        juce::MessageManager::callAsync([go] { go.create(); });
        EXPECT_EQ(FileDialog::choose(FileDialog::Choose::file, "T", dialog.folder, "*.so").getFullPathName(),
                  c.result.getFullPathName())
            << c.body;
        EXPECT_TRUE(go.existsAsFile()) << c.body;
    }
    // With zenity missing, kdialog.
    dialog.folder.getChildFile(zenity).deleteFile();
    dialog.behave(kdialog, printChosen);
    EXPECT_EQ(FileDialog::choose(FileDialog::Choose::file, "T", dialog.folder, "*.so").getFullPathName(),
              chosen.getFullPathName());
    EXPECT_EQ(forks.load(), 0);
}
