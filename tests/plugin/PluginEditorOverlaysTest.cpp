// What the plug-in's own editor shows over its pages: the interactive help with the plug-in's pages and
// introduction panels that fit the editor, and dialogs that stay inside it.

#include "app/ControllerTestSupport.h"
#include "plugin/SKPlugin.h"
#include "plugin/TonverraPluginAudioProcessorEditor.h"
#include "support/GuiTestSupport.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/help/HelpOverlay.h"
#include "ui/main/MainComponent.h"
#include "ui/main/PanelServices.h"
#include "ui/main/SimpleControlComponent.h"
#include "ui/toolkit/TNHeaderComponent.h"

#include <algorithm>

namespace
{
// Each test gets a new plug-in and its editor, built while the help table has the standalone
// flavour; main points into the editor's content, so it is valid only while editor lives.
class PluginEditorOverlays : public GuiTest
{
protected:
    void SetUp() override
    {
        // As a standalone process has it, and as the plug-in must not leave it.
        buildHelpPageTable(HelpPageFlavour::standalone);
        // The settings file is written before the plug-in is made, so it is already in place when
        // the plug-in is constructed.
        home.quorvane().createDirectory();
        home.settingsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                            "  <VALUE name=\"eula-plugin\" val=\"1.0.0\"/>\n"
                                            "  <VALUE name=\"updatecheck\" val=\"0\"/>\n</PROPERTIES>\n");
        plugin = std::make_unique<SKPlugin>();
        // The editor is held as its concrete type; a null from the cast fails the assertion, and a
        // fatal failure in SetUp keeps the test body from running.
        editor.reset(dynamic_cast<TonverraPluginAudioProcessorEditor*>(plugin->createEditor()));
        ASSERT_NE(editor, nullptr);
        main = dynamic_cast<MainComponent*>(editor->getContent());
        ASSERT_NE(main, nullptr);
    }

    void TearDown() override
    {
        // The editor goes before the plug-in, as a JUCE editor must not outlive the processor it
        // refers to.
        editor.reset();
        plugin.reset();
        // Whatever table the plug-in built during the test is replaced, so the next test starts
        // from the same standalone table.
        buildHelpPageTable(HelpPageFlavour::standalone);
    }

    // Opens the essential page's help and pages forward to the page with the id.
    HelpComponent* showPage(int id)
    {
        auto* page = dynamic_cast<SimpleControlComponent*>(main->getCurrentPage());
        // Each step that finds nothing returns null; callers assert on the result.
        if (page == nullptr)
            return nullptr;
        page->showHelp();
        auto* overlay = currentHelpOverlay(main);
        if (overlay == nullptr)
            return nullptr;
        const auto& pages = overlay->getPages();
        // The target is looked up by id in the overlay's own page list, so an id the plug-in's
        // help leaves out gives null rather than a wrong page.
        const auto at = std::find(pages.begin(), pages.end(), id);
        if (at == pages.end())
            return nullptr;
        // One Next click per page before the target: an id at index 3 takes three clicks.
        for (auto i = pages.begin(); i != at; ++i)
            overlay->buttonClicked(overlay->getNextButton());
        return overlay;
    }

    TemporaryHome home;
    std::unique_ptr<SKPlugin> plugin;
    std::unique_ptr<TonverraPluginAudioProcessorEditor> editor;
    MainComponent* main = nullptr;
};
} // namespace

TEST_F(PluginEditorOverlays, MidiOutputPageSpeaksOfTheHostAndPointsAtItsRow)
{
    // The table entries are checked first, so a failure here points at the table rather than at
    // the overlay's paging.
    EXPECT_EQ(helpPages().at(33).text, "Not used in plugin");
    EXPECT_EQ(helpPages().at(34).title, "MIDI Output");
    EXPECT_EQ(helpPages().at(35).title, "MIDI Output");

    auto* overlay = showPage(34);
    ASSERT_NE(overlay, nullptr) << "the essential help lists the plug-in's MIDI output page";
    EXPECT_EQ(overlay->getShownPage().title, "MIDI Output");
    EXPECT_EQ(overlay->getShownPage().text, "Enable and disable sending MIDI output to the host/DAW.");
    EXPECT_NE(overlay->getTextBox(), nullptr) << "the text stands beside the MIDI output row";
    EXPECT_NE(overlay->getArrow(), nullptr);
    writeSnapshot(snapshot(*main), ".midi-output");
}

TEST_F(PluginEditorOverlays, IntroductionPanelsFitTheEditor)
{
    ASSERT_EQ(main->getHeight(), TonverraPluginAudioProcessorEditor::contentHeight);
    for (int id : {0, 1, 3, 2, 5})
    {
        SCOPED_TRACE(id);
        auto* overlay = showPage(id);
        ASSERT_NE(overlay, nullptr);
        auto* panel = overlay->getPicturePanel();
        ASSERT_NE(panel, nullptr);
        // The area of main below the overlay's bottom edge; the panel must lie wholly inside it.
        const auto below = main->getLocalBounds().withTrimmedTop(overlay->getBottom());
        EXPECT_TRUE(below.contains(panel->getBounds()))
            << panel->getBounds().toString() << " in " << below.toString();
        if (auto* picture = panel->getPicture())
        {
            // The picture's bounds are in the panel's coordinates, so they are compared with the
            // panel's local bounds.
            EXPECT_TRUE(panel->getLocalBounds().contains(picture->getBoundsInParent()))
                << picture->getBoundsInParent().toString();
        }
        writeSnapshot(snapshot(*main), "." + juce::String(id));
        writeSnapshot(snapshot(*main, 2.0f), "." + juce::String(id) + "@2x");
    }
}

TEST_F(PluginEditorOverlays, LongMessageKeepsItsTitleAndOkInsideTheEditor)
{
    juce::String message;
    // Thirty lines make the message long; the checks below still require the header and the first
    // button inside main.
    for (int i = 1; i <= 30; ++i)
        message << "Could not open /home/player/.vst/instrument-" << i << ".so: the file is no VST plugin.\n";
    // The SafePointer turns null if the dialog is deleted elsewhere, so the final delete is then a
    // no-op.
    juce::Component::SafePointer<DialogOverlayComponent> dialog(
        showMessageDialog("Error", message, main->getCurrentPage()));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getParentComponent(), main);
    const auto room = main->getLocalBounds();
    // getLocalArea converts the header's bounds from the dialog box's coordinates into main's
    // before the containment test.
    EXPECT_TRUE(room.contains(main->getLocalArea(dialog->getBox(), dialog->getHeader()->getBounds())));
    EXPECT_TRUE(room.contains(main->getLocalArea(dialog->getBox(), dialog->getButton(0)->getBounds())));
    writeSnapshot(snapshot(*main));
    writeSnapshot(snapshot(*main, 2.0f), "@2x");
    delete dialog.getComponent();
}

// A state the host restores that the plug-in cannot take is told in its editor, whole inside it: the host's
// next save stores what the plug-in kept in its place, so the user must read it before saving.
TEST_F(PluginEditorOverlays, ARestoreThatFailedIsToldInTheEditor)
{
    // Cleared, so a message left by an earlier test cannot satisfy the wait below.
    PanelServices::shownMessages().clear();
    const juce::MemoryBlock anotherPlugins("FXCH\0\0\0\0\0\0\0\0", 12);
    // A twelve-byte block with only a header; takeHostState must refuse it and return false.
    EXPECT_FALSE(plugin->takeHostState(anotherPlugins.getData(), (int)anotherPlugins.getSize()));
    const juce::String told =
        "Error: The host's restore of Tonverra's state failed: the state it handed over is not one Tonverra "
        "saved, or it is damaged. Tonverra kept the set-up it had, which a save of the host's project now "
        "stores in place of that state.";
    // The message is shown through the message loop, so the test pumps it until the text appears
    // or the limit passes, then prints every message shown.
    ASSERT_TRUE(pumpUntil([&] { return PanelServices::shownMessages().contains(told); }, 30000))
        << PanelServices::shownMessages().joinIntoString("\n");
    writeSnapshot(snapshot(*main));
    writeSnapshot(snapshot(*main, 2.0f), "@2x");
}
