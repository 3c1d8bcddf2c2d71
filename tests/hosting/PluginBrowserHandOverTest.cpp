// The plug-in's browser hands validation to the standalone program: it asks for the program once,
// checks its version answer and remembers it.
#include "hosting/WordSize.h"
#include "ui/plugins/PluginBrowser.h"
#include "ui/plugins/PluginScanDialog.h"

#include "ValidationTestSupport.h"
#include "app/ControllerTestSupport.h"
#include "support/StandInDialogs.h"
#include "ui/dialogs/AlertComponent.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/toolkit/TNHeaderComponent.h"
#include "ui/toolkit/ToolkitFixture.h"

#include <cstdlib>

namespace
{
class PluginBrowserHandOverDisplay : public ToolkitTest
{
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        // Scans look only into an empty folder: what matters here is which program runs them.
        if (const char* old = std::getenv("VST_PATH"))
            previousVstPath = old;
        emptyFolder.createDirectory();
        setenv("VST_PATH", emptyFolder.getFullPathName().toRawUTF8(), 1);
        fixture = std::make_unique<ControllerFixture>(TonverraInterface::Shell::plugin);
        fixture->start();
        setProductInfo(10, "1.0.0", "VST");
        content = std::make_unique<juce::Component>();
        content->setBounds(0, 0, 960, 562);
        browser = std::make_unique<PluginBrowser>(&archive, *fixture->controller);
        browser->setBounds(content->getLocalBounds());
        content->addAndMakeVisible(browser.get());
        browser->chooseStandalone = [this](const juce::String& title, FileDialog::Answer answer)
        {
            chooserTitles.add(title);
            answer(nextChoice);
        };
        // The add dialog's own chooser: cancelled.
        browser->choosePluginFile = [](FileDialog::Answer answer)
        {
            answer({});
        };
    }

    void TearDown() override
    {
        if (auto* scan = browser != nullptr ? browser->getScanDialog() : nullptr)
            pumpUntil([scan] { return scan->getAlertWindow() == nullptr; }, 60000);
        browser.reset();
        content.reset();
        fixture.reset();
        if (previousVstPath.isNotEmpty())
            setenv("VST_PATH", previousVstPath.toRawUTF8(), 1);
        else
            unsetenv("VST_PATH");
        emptyFolder.deleteRecursively();
        ToolkitTest::TearDown();
    }

    std::vector<DialogOverlayComponent*> dialogs()
    {
        std::vector<DialogOverlayComponent*> found;
        for (auto* child : browser->getChildren())
            if (auto* dialog = dynamic_cast<DialogOverlayComponent*>(child))
                found.push_back(dialog);
        for (auto* child : content->getChildren())
            if (auto* dialog = dynamic_cast<DialogOverlayComponent*>(child))
                found.push_back(dialog);
        return found;
    }

    static juce::String titleOf(DialogOverlayComponent& d)
    {
        return d.getHeader()->getTitleLabel()->getText();
    }
    static juce::String textOf(DialogOverlayComponent& d)
    {
        auto* alert = dynamic_cast<AlertComponent*>(d.getContent());
        return alert != nullptr ? alert->getMessage() : juce::String();
    }

    // The answer of a program check comes later: a test waits for the dialog it brings.
    bool showsOnly(const juce::String& title)
    {
        const auto shown = dialogs();
        return shown.size() == 1u && titleOf(*shown[0]) == title;
    }

    void press(juce::Button* button)
    {
        ASSERT_NE(button, nullptr);
        button->triggerClick();
        pumpFor(30);
    }

    juce::String stored()
    {
        return fixture->controller->getGlobalSettings().getValue(PluginBrowser::standalonePathKey());
    }

    std::unique_ptr<ControllerFixture> fixture;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<PluginBrowser> browser;
    juce::StringArray chooserTitles;
    juce::File nextChoice;
    juce::String previousVstPath;
    juce::File emptyFolder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                 .getNonexistentChildFile("tonverra-no-plugins-", "", false);
};

TEST_F(PluginBrowserHandOverDisplay, FirstScanAsksForTheStandaloneThenRemembersIt)
{
    EXPECT_EQ(PluginBrowser::standalonePathKey(), "standalonepath" + getWordSizeDigits());
    press(browser->getButton("Scan"));
    auto shown = dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(titleOf(*shown[0]), "Find Tonverra Standalone");
    EXPECT_EQ(textOf(*shown[0]),
              "Please locate Tonverra 1.0.0 Standalone " + getWordSizeText() +
                  " to use plugin scanning.\n\nPlugins found when scanning in the standalone "
                  "are also available in the plugin.");
    EXPECT_TRUE(chooserTitles.isEmpty());

    // "Ok": the chooser, then the scan with the chosen program, which is remembered at once.
    nextChoice = juce::File(probeProgram());
    press(shown[0]->getButton(0));
    EXPECT_EQ(chooserTitles, juce::StringArray({"Find Tonverra Standalone"}));
    ASSERT_TRUE(pumpUntil([this] { return browser->getScanDialog() != nullptr; }, 60000));
    EXPECT_EQ(stored(), probeProgram());
    pumpUntil([this] { return browser->getScanDialog()->getAlertWindow() == nullptr; }, 60000);

    // The next scan starts once the remembered program has answered, without a dialog or a chooser.
    // (A scan's end saves the lists.)
    auto& settings = fixture->controller->getGlobalSettings();
    settings.removeValue(PluginBrowser::pluginsKey());
    press(browser->getButton("Scan"));
    ASSERT_TRUE(pumpUntil([&] { return settings.containsKey(PluginBrowser::pluginsKey()); }, 60000));
    EXPECT_EQ(chooserTitles.size(), 1);
}

TEST_F(PluginBrowserHandOverDisplay, AProgramThatDoesNotAnswerWithThisVersionIsRefusedWithWhyAndNotStored)
{
    // Any program that is no standalone of this version and word size; the user is told how it answered.
    nextChoice = juce::File("/bin/echo");
    press(browser->getButton("Scan"));
    ASSERT_EQ(dialogs().size(), 1u);
    press(dialogs()[0]->getButton(0));
    ASSERT_TRUE(pumpUntil([this] { return showsOnly("Error"); }, 60000));
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(browser->getScanDialog(), nullptr);
    auto shown = dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(titleOf(*shown[0]), "Error");
    const auto expected = "TNVERSION 1.0.0" + getWordSizeDigits();
    EXPECT_EQ(textOf(*shown[0]), "Could not open Tonverra 1.0.0 Standalone " + getWordSizeText() +
                                     ": /bin/echo printed \"Tonverra Standalone\" in place of \"" + expected +
                                     "\" and ended with exit code 0");
    writeSnapshot(snapshot(*content), "-refused");
    writeSnapshot(snapshot(*content, 2.0f), "-refused@2x");

    // Add File's location says the same, without the word size.
    press(shown[0]->getButton(0));
    press(browser->getButton("Add File"));
    ASSERT_EQ(dialogs().size(), 1u);
    press(dialogs()[0]->getButton(0));
    ASSERT_TRUE(pumpUntil([this] { return showsOnly("Error"); }, 60000));
    EXPECT_EQ(textOf(*dialogs()[0]), "Could not open Tonverra 1.0.0 Standalone: /bin/echo printed \"Tonverra "
                                     "Standalone\" in place of \"" +
                                         expected + "\" and ended with exit code 0");
    shown = dialogs();

    // A stored program that stops answering is kept but not used: the dialog comes again.
    press(shown[0]->getButton(0));
    chooserTitles.clear();
    fixture->controller->getGlobalSettings().setValue(PluginBrowser::standalonePathKey(), "/bin/echo");
    press(browser->getButton("Add File"));
    ASSERT_TRUE(pumpUntil([this] { return showsOnly("Find Tonverra Standalone"); }, 60000));
    shown = dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(textOf(*shown[0]), "Please locate Tonverra 1.0.0 Standalone to add a plugin");
    press(shown[0]->getButton(1)); // "Cancel" changes nothing
    EXPECT_EQ(stored(), "/bin/echo");
    EXPECT_TRUE(dialogs().empty());
    EXPECT_TRUE(chooserTitles.isEmpty());
}

// The user who cancels the chooser has opened nothing and is told nothing, at Scan and at Add File.
TEST_F(PluginBrowserHandOverDisplay, CancellingTheChooserSaysNothing)
{
    nextChoice = juce::File();
    for (const char* button : {"Scan", "Add File"})
    {
        chooserTitles.clear();
        press(browser->getButton(button));
        ASSERT_TRUE(showsOnly("Find Tonverra Standalone")) << button;
        press(dialogs()[0]->getButton(0));
        ASSERT_TRUE(pumpUntil([this] { return !chooserTitles.isEmpty(); }, 60000)) << button;
        pumpFor(200);
        EXPECT_TRUE(dialogs().empty()) << button << ": " << (dialogs().empty() ? "" : textOf(*dialogs()[0]));
        EXPECT_EQ(browser->getScanDialog(), nullptr) << button;
        EXPECT_EQ(browser->getAddDialog(), nullptr) << button;
        EXPECT_EQ(stored(), "") << button;
    }
}

// The overlay's "Ok" opens the desktop's chooser and returns: the overlay is gone before the chooser
// answers, so no second "Ok" or Return can reach it, and a page that goes meanwhile hears nothing.
TEST_F(PluginBrowserHandOverDisplay, TheOverlaysOkOpensTheChooserAndClosesAtOnce)
{
    const StandInDialogs choosers;
    choosers.install("zenity");
    choosers.answerWith(probeProgram() + "\n");
    browser->chooseStandalone = nullptr; // the desktop's chooser

    press(browser->getButton("Scan"));
    ASSERT_EQ(dialogs().size(), 1u);
    press(dialogs()[0]->getButton(0));
    EXPECT_TRUE(dialogs().empty()) << "the overlay closed with the chooser open";
    ASSERT_TRUE(pumpUntil([&] { return choosers.hasStarted(); }, 20000));
    EXPECT_EQ(choosers.arguments()[1], "--title=Find Tonverra Standalone");
    EXPECT_TRUE(FileDialog::isOpen());
    choosers.release();
    ASSERT_TRUE(pumpUntil([this] { return browser->getScanDialog() != nullptr; }, 30000));
    EXPECT_EQ(stored(), probeProgram());
    pumpUntil([this] { return browser->getScanDialog()->getAlertWindow() == nullptr; }, 60000);

    fixture->controller->getGlobalSettings().removeValue(PluginBrowser::standalonePathKey());
    choosers.reset();
    press(browser->getButton("Add File"));
    ASSERT_EQ(dialogs().size(), 1u);
    press(dialogs()[0]->getButton(0));
    ASSERT_TRUE(pumpUntil([&] { return choosers.hasStarted(); }, 20000));
    browser.reset();
    choosers.release();
    ASSERT_TRUE(pumpUntil([] { return !FileDialog::isOpen(); }, 10000));
    pumpFor(100);
    EXPECT_EQ(stored(), "") << "nobody took the answer";
}
// The standalone program is asked for its version off the message thread, which in a host runs inside the
// host's own calls: a click returns at once however long the program takes to answer, and the answer comes
// later. A page that goes while a program is being asked ends it at once and hears nothing. Each bound lies
// far below the time the stand-in takes to answer, so that a wait for its answer shows.
TEST_F(PluginBrowserHandOverDisplay, TheStandalonesVersionIsAskedWithoutHoldingTheMessageThread)
{
    const ScratchFolder scratch;
    const auto started = scratch.folder.getChildFile("started");
    const auto standIn = [&](const char* name, int answersAfterSeconds)
    {
        return scratch.script(name, "echo $$ > '" + started.getFullPathName() + "'\nsleep " +
                                        juce::String(answersAfterSeconds) + "\necho 'TNVERSION " +
                                        getVersionText() + getWordSizeDigits() + "'");
    };
    const auto slow = standIn("slow-standalone", 4);
    const auto slower = standIn("slower-standalone", 20);
    constexpr double boundMs = 1500.0;
    const auto msTakenBy = [](const std::function<void()>& call)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        call();
        return juce::Time::getMillisecondCounterHiRes() - start;
    };

    // The remembered program answers late: the click has returned long before, and the scan starts after.
    fixture->controller->getGlobalSettings().setValue(PluginBrowser::standalonePathKey(),
                                                      slow.getFullPathName());
    EXPECT_LT(msTakenBy([this] { browser->buttonClicked(browser->getButton("Scan")); }), boundMs)
        << "the click waited for the program's answer";
    EXPECT_EQ(browser->getScanDialog(), nullptr) << "the answer came inside the click";
    ASSERT_TRUE(pumpUntil([this] { return browser->getScanDialog() != nullptr; }, 60000));
    EXPECT_TRUE(chooserTitles.isEmpty());
    ASSERT_TRUE(pumpUntil([this] { return browser->getScanDialog()->getAlertWindow() == nullptr; }, 60000));

    // The program the user chooses is asked the same way; the page goes while it is still asked.
    fixture->controller->getGlobalSettings().removeValue(PluginBrowser::standalonePathKey());
    started.deleteFile();
    nextChoice = slower;
    press(browser->getButton("Scan"));
    ASSERT_TRUE(showsOnly("Find Tonverra Standalone"));
    EXPECT_LT(msTakenBy(
                  [this]
                  {
                      dialogs()[0]->getButton(0)->triggerClick();
                      pumpFor(30);
                  }),
              boundMs)
        << "the chooser's answer waited for the program's answer";
    ASSERT_TRUE(pumpUntil([&] { return started.loadFileAsString().trim().isNotEmpty(); }, 60000));
    const int program = started.loadFileAsString().trim().getIntValue();
    EXPECT_LT(msTakenBy([this] { browser.reset(); }), boundMs) << "the page waited for the program";
    EXPECT_FALSE(processExists(program)) << "the program outlived the page";
    pumpFor(200);
    EXPECT_EQ(stored(), "") << "nobody took the answer";
}
} // namespace
