/*
 * Tests the Notewright section of the advanced page, whose numbered slot lists offer the Lua
 * scripts in the user's Notewright folder, run the chosen one as the MIDI processor of that slot,
 * and report scripts that fail. Each test writes scripts into the fixture's home with write(),
 * builds a NotewrightComponent over the controller, and picks entries through the combo boxes with
 * choose(). It then checks the controller's processors, the slot texts and tooltips, the Show
 * buttons, the user notices and the log. Some tests build a main component to open the script
 * editor through Create and check what the slots hold once it is left. Others render snapshots in
 * both the standalone and plugin shells, calling start(shell) again for each shell.
 */
#include "support/LayoutCheck.h"
#include "ui/main/MainUiFixture.h"

#include "scripting/LuaMidiProcessor.h"
#include "ui/editors/NotewrightComponent.h"
#include "ui/editors/NotewrightMode.h"
#include "ui/help/HelpOverlay.h"
#include "ui/help/HelpTargets.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/AudioProcessorEditorMode2.h"
#include "ui/main/PanelServices.h"
#include "ui/toolkit/TNList.h"

#include <array>

namespace
{
// Fixture shared by every test below; its helpers all work on the same controller() and home
// folder, so scripts written by write() are what a freshly built section reads.
class NotewrightSectionTest : public MainUiTest
{
protected:
    // Starts the default shell before each test so controller() and the home folder exist; tests
    // that loop over shells restart with start(shell), which replaces this state.
    void SetUp() override
    {
        MainUiTest::SetUp();
        start();
    }

    // The folder the slot lists and the editor read scripts from, below the fixture home's
    // quorvane() folder.
    juce::File notewright() { return fixture->home.quorvane().getChildFile("Notewright"); }
    // Creates the parent folder first, so names with a subfolder such as "Helpers/Chords.lua" can
    // be written; the text is stored with "\n" line ends and without Unicode header bytes.
    void write(const juce::String& name, const juce::String& text)
    {
        const auto file = notewright().getChildFile(name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text, false, false, "\n");
    }
    // Renders each combo entry as "text=id", so one comparison checks the order, the texts and the
    // ids together, e.g. {"Disabled=1", "Echo=2"}.
    static juce::StringArray items(TNList& list)
    {
        juce::StringArray texts;
        for (int i = 0; i < list.comboBox->getNumItems(); ++i)
            texts.add(list.comboBox->getItemText(i) + "=" + juce::String(list.comboBox->getItemId(i)));
        return texts;
    }
    // Selects by visible text with notification, so the section reacts as to a user's choice; a
    // text that matches no entry selects nothing, and the test then sees the slot unchanged.
    static void choose(TNList& list, const juce::String& text)
    {
        for (int i = 0; i < list.comboBox->getNumItems(); ++i)
            if (list.comboBox->getItemText(i) == text)
                list.setSelectedItemIndex(i, true);
    }

    // Clicks Create and waits up to five seconds for editor mode; the cast gives nullptr if the
    // page shown is not a NotewrightMode, which callers assert on.
    NotewrightMode* openEditor(NotewrightComponent& section, MainComponent& main)
    {
        section.getCreateButton().triggerClick();
        pumpUntil([&main] { return main.getPageMode() == MainComponent::editorMode; }, 5000);
        return dynamic_cast<NotewrightMode*>(main.getCurrentPage());
    }

    // The smallest script the lists offer: an OnStart that sets a description and nothing else.
    static constexpr const char* passThrough = "function OnStart(info) info.description = 'Passes' end\n";
};

// With only files lacking an OnStart, every slot offers just "Disabled" with id 1 and hides its
// Show button; scripts added later get ids 2 and 3 in name order, a subfolder script shown by its
// relative path.
TEST_F(NotewrightSectionTest, OffersOnlyScriptsWithAnOnStart)
{
    // Library files with no OnStart function, which the lists must leave out.
    write("Helpers/Chords.lua", "Chords = {}");
    write("Helpers/Scales.lua", "Scales = {}");
    NotewrightComponent section(nullptr, &controller());
    for (int slot = 1; slot <= 3; ++slot)
    {
        EXPECT_EQ(items(section.getList(slot)), juce::StringArray("Disabled=1")) << slot;
        EXPECT_EQ(section.getList(slot).getText(), "Disabled");
        EXPECT_FALSE(section.getShowButton(slot).isVisible());
    }

    write("Echo.lua", passThrough);
    write("Mine/Split.lua", passThrough);
    // The section read the folder when it was built, so the new scripts only appear after this
    // reread.
    section.refreshFromSettings();
    EXPECT_EQ(items(section.getList(2)), juce::StringArray({"Disabled=1", "Echo=2", "Mine/Split=3"}));
}

// The examples are there from the first start, in both flavours, before the editor was ever opened; one
// the user changed is kept.
TEST_F(NotewrightSectionTest, AFreshHomesSlotListsOfferTheExamples)
{
    for (const auto shell : {TonverraInterface::Shell::standalone, TonverraInterface::Shell::plugin})
    {
        start(shell);
        // A fresh home holds no scripts yet, so the examples found below come from starting the
        // main component, not from the test.
        ASSERT_TRUE(notewright().findChildFiles(juce::File::findFiles, true, "*.lua").isEmpty());
        // A user's own file under an example's name, written before the examples are set up; the
        // check after the loop shows it is not overwritten.
        write("Arpeggiator.lua", passThrough);
        auto main = makeMain();
        main->showPageMode(MainComponent::advancedMode);
        auto* page = dynamic_cast<AdvancedControlComponent*>(main->getCurrentPage());
        ASSERT_NE(page, nullptr);
        for (int slot = 1; slot <= NotewrightComponent::slots; ++slot)
        {
            const auto offered = items(page->notewrightSection->getList(slot));
            // Every entry after "Disabled=1" follows a newline in the joined text, so "\n" + name
            // + "=" matches an entry with exactly that name.
            for (const auto* example : {"Arpeggiator", "Harmonizer", "Scale Filter"})
                EXPECT_TRUE(offered.joinIntoString("\n").contains(juce::String("\n") + example + "="))
                    << example << " in slot " << slot << ":\n"
                    << offered.joinIntoString("\n");
        }
        EXPECT_EQ(notewright().getChildFile("Arpeggiator.lua").loadFileAsString(), passThrough);
        // The main component is dropped before the next shell's start replaces the fixture state
        // it was built on.
        main.reset();
    }
}

// The folder is read again when a slot's list opens: a script saved there while the program runs is in
// the menu, and the arrows of the touch layouts step onto it.
TEST_F(NotewrightSectionTest, AScriptWrittenAfterStartIsOfferedWhenASlotListNextOpens)
{
    write("Echo.lua", passThrough);
    NotewrightComponent section(nullptr, &controller());
    section.setSize(600, 135);

    // Written after the section was built, so only a reread when the popup opens can offer it.
    write("Arpeggio.lua", passThrough);
    for (int slot = 1; slot <= NotewrightComponent::slots; ++slot)
    {
        auto& list = section.getList(slot);
        list.comboBox->showPopup();
        // Entries are in name order, so "Arpeggio" takes id 2 before "Echo"; opening the list does
        // not change the slot's choice.
        EXPECT_EQ(items(list).joinIntoString(", "), "Disabled=1, Arpeggio=2, Echo=3") << slot;
        EXPECT_EQ(list.getText(), "Disabled") << slot;
        // The popup is modal; waiting for the modal count to drop to zero lets the next slot's
        // popup open on its own.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; },
                  5000);
    }

    // A step from "Disabled" goes to the first script, the one written last.
    write("Accents.lua", passThrough);
    // The touch layout's right arrow on slot 2, which steps from "Disabled" to the next entry
    // after a reread.
    section.getList(2).selectionList->rightButton->triggerClick();
    // The processor may appear only after messages are pumped, so the test waits up to five
    // seconds before asserting.
    pumpUntil([this] { return controller().getMidiProcessor(2) != nullptr; }, 5000);
    ASSERT_NE(controller().getMidiProcessor(2), nullptr);
    EXPECT_EQ(controller().getMidiProcessor(2)->getName(), "Accents");
    EXPECT_EQ(section.getList(2).getText(), "Accents");
}

TEST_F(NotewrightSectionTest, ChoosingAScriptRunsItInItsSlotAndTwoSlotsGetTwoProcessors)
{
    write("Echo.lua", passThrough);
    // A script whose OnStart does not parse; chosen later, it must empty its slot.
    write("Broken.lua", "function OnStart(info)\n  oops(\nend\n");
    NotewrightComponent section(nullptr, &controller());

    choose(section.getList(1), "Echo");
    choose(section.getList(3), "Echo");
    // Choosing the same script in two slots gives each slot its own processor object, checked by
    // pointer below.
    auto first = controller().getMidiProcessor(1), third = controller().getMidiProcessor(3);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(first, third);
    EXPECT_EQ(first->getName(), "Echo");
    EXPECT_TRUE(section.getShowButton(1).isVisible());
    EXPECT_FALSE(section.getShowButton(2).isVisible());
    EXPECT_TRUE(section.getShowButton(3).isVisible());

    // Switching slot 3 from a working script to a broken one removes the old processor rather than
    // keeping it.
    choose(section.getList(3), "Broken");
    EXPECT_EQ(controller().getMidiProcessor(3), nullptr);
    EXPECT_FALSE(section.getShowButton(3).isVisible());
    choose(section.getList(1), "Disabled");
    EXPECT_EQ(controller().getMidiProcessor(1), nullptr);
    EXPECT_FALSE(section.getShowButton(1).isVisible());
}

// A script that does not load, or whose OnStart raises an error, leaves its slot empty and says so: the
// slot reads "Disabled" with the failure as its tooltip, the log keeps it, and the user is told the first
// time, with the script's name and its first error line.
TEST_F(NotewrightSectionTest, AScriptThatFailsShowsItsSlotDisabledWithWhyAndIsToldOnce)
{
    write("Echo.lua", passThrough);
    // Each failing script with the exact tooltip and notice text expected; the line number is
    // where Lua reports the error, the closing "end" for the parse error and the error() call for
    // the raised one.
    const struct
    {
        const char* name;
        const char* source;
        const char* failure;
    } cases[] = {
        {"Broken", "function OnStart(info)\n  oops(\nend\n",
         "Notewright \"Broken\" failed: line 3: unexpected symbol near 'end'"},
        {"Raises", "function OnStart(info)\n  info.description = 'x'\n  error('no scale chosen')\nend\n",
         "Notewright \"Raises\" failed: line 3: no scale chosen"},
    };
    for (const auto& c : cases)
        write(juce::String(c.name) + ".lua", c.source);
    NotewrightComponent section(nullptr, &controller());
    section.setSize(600, 135); // wide enough for "Disabled", whose tooltip then holds the failure alone
    // The tooltip before any failure, compared at the end to show a working choice restores it.
    const auto tip = section.getList(2).comboBox->getTooltip();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a working slot and drains earlier notices, so exactly one notice
        // from this failure is counted.
        choose(section.getList(2), "Echo");
        ASSERT_NE(controller().getMidiProcessor(2), nullptr);
        controller().takeUserNotices();

        choose(section.getList(2), c.name);
        EXPECT_EQ(controller().getMidiProcessor(2), nullptr);
        EXPECT_EQ(section.getList(2).getText(), "Disabled");
        EXPECT_EQ(section.getList(2).comboBox->getTooltip(), c.failure);
        // The failure is put on both the combo box and the arrow list, so it shows in every
        // layout.
        EXPECT_EQ(section.getList(2).selectionList->getTooltip(), c.failure);
        EXPECT_FALSE(section.getShowButton(2).isVisible());
        EXPECT_TRUE(controller().getLogFile().loadFileAsString().contains(c.failure));
        auto notices = controller().takeUserNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_TRUE(notices[0].text.startsWith(c.failure)) << notices[0].text;

        // The same failure again is logged and shown on the slot, but not told again.
        choose(section.getList(2), c.name);
        EXPECT_EQ(section.getList(2).comboBox->getTooltip(), c.failure);
        EXPECT_TRUE(controller().takeUserNotices().empty());
        // A reread from settings still shows the failure, so it outlives the choice that caused
        // it.
        section.refreshFromSettings();
        EXPECT_EQ(section.getList(2).getText(), "Disabled");
        EXPECT_EQ(section.getList(2).comboBox->getTooltip(), c.failure);
    }

    // A working choice takes the failure away.
    choose(section.getList(2), "Echo");
    EXPECT_EQ(section.getList(2).comboBox->getTooltip(), tip);
    EXPECT_TRUE(section.getShowButton(2).isVisible());
}

// A project whose script fails to start when the project loads: the slot stays empty, and the user
// hears of it.
TEST_F(NotewrightSectionTest, AScriptThatFailsWhenItsProjectLoadsIsToldAndShown)
{
    write("Echo.lua", passThrough);
    NotewrightComponent section(nullptr, &controller());
    section.setSize(600, 135);
    choose(section.getList(3), "Echo");
    // The project is saved while slot 3 runs Echo, so loading it later starts Echo in that slot.
    ASSERT_TRUE(controller().createProject("Echoes", true));
    write("Echo.lua", "function OnStart()\n  error('needs a newer program')\nend\n");
    // Drains notices from the steps above, so only the load's notice is counted.
    controller().takeUserNotices();

    ASSERT_TRUE(controller().loadProject("Echoes", true));
    EXPECT_EQ(controller().getMidiProcessor(3), nullptr);
    const juce::String failure = "Notewright \"Echo\" failed: line 2: needs a newer program";
    auto notices = controller().takeUserNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].text.startsWith(failure)) << notices[0].text;
    section.refreshFromSettings();
    EXPECT_EQ(section.getList(3).getText(), "Disabled");
    EXPECT_EQ(section.getList(3).comboBox->getTooltip(), failure);
    EXPECT_FALSE(section.getShowButton(3).isVisible());
}

// The dialog a failing script brings up, in both flavours.
TEST_F(NotewrightSectionTest, FailureDialogSnapshot)
{
    for (const auto shell : {TonverraInterface::Shell::standalone, TonverraInterface::Shell::plugin})
    {
        const bool plugin = shell == TonverraInterface::Shell::plugin;
        start(shell);
        write("Broken.lua",
              "function OnStart(info)\n  local scale = Scales[root]\n  scale.name = 'x'\nend\n");
        // The plugin shell is checked at 960 by 562, the other at the default size.
        auto main = plugin ? makeMain(960, 562) : makeMain();
        // A parent component sized to main holds it while the snapshots are taken.
        juce::Component window;
        window.setSize(main->getWidth(), main->getHeight());
        window.addAndMakeVisible(main.get());
        main->showPageMode(MainComponent::advancedMode);
        // Built over main, so the failure message is shown on main's window.
        NotewrightComponent section(main.get(), &controller());
        choose(section.getList(1), "Broken");
        // Waits up to three seconds for the failure message to be listed among the shown messages.
        ASSERT_TRUE(pumpUntil(
            [] { return PanelServices::shownMessages().joinIntoString("\n").contains("\"Broken\" failed"); },
            3000));
        // A short pump so the message is painted before the snapshots.
        pumpFor(100);
        // One snapshot at 1x and one at 2x, named e.g. "-plugin-2x".
        for (float scale : {1.0f, 2.0f})
            writeSnapshot(snapshot(*main, scale), juce::String(plugin ? "-plugin-" : "-standalone-") +
                                                      juce::String((int)scale) + "x");
        main.reset();
    }
}

// The advanced page's help on the Notewright section leaves every control of it in the light.
TEST_F(NotewrightSectionTest, TheAdvancedHelpHighlightsTheWholeSection)
{
    for (const auto shell : {TonverraInterface::Shell::standalone, TonverraInterface::Shell::plugin})
    {
        const bool plugin = shell == TonverraInterface::Shell::plugin;
        start(shell);
        auto main = plugin ? makeMain(960, 562) : makeMain();
        juce::Component window;
        window.setSize(main->getWidth(), main->getHeight());
        window.addAndMakeVisible(main.get());
        main->showPageMode(MainComponent::advancedMode);
        auto* page = dynamic_cast<AdvancedControlComponent*>(main->getCurrentPage());
        ASSERT_NE(page, nullptr);
        page->showHelp();
        auto* help = HelpScope::find(main.get())->getOverlay();
        ASSERT_NE(help, nullptr);
        const auto& pages = help->getPages();
        // The help page with id 31 must exist; the loop then presses Next until the overlay
        // reaches its index, pumping between clicks.
        const auto at = std::find(pages.begin(), pages.end(), 31);
        ASSERT_NE(at, pages.end());
        while (help->getCurrentIndex() < (int)(at - pages.begin()))
        {
            help->getNextButton()->triggerClick();
            pumpFor(5);
        }
        auto* scope = HelpScope::find(main.get());
        // The lit area is the gap between the four shade bands: from the left band's right edge to
        // the right band's left edge, and from the top band's bottom to the bottom band's top.
        const juce::Rectangle<int> light(
            scope->getBand(HelpScope::left)->getRight(), scope->getBand(HelpScope::top)->getBottom(),
            scope->getBand(HelpScope::right)->getX() - scope->getBand(HelpScope::left)->getRight(),
            scope->getBand(HelpScope::bottom)->getY() - scope->getBand(HelpScope::top)->getBottom());
        auto& section = *page->notewrightSection;
        // Create plus each slot's list and Show button, checked one by one against the lit area in
        // main's coordinates.
        std::vector<juce::Component*> controls{&section.getCreateButton()};
        for (int slot = 1; slot <= NotewrightComponent::slots; ++slot)
            controls.insert(controls.end(), {&section.getList(slot), &section.getShowButton(slot)});
        for (auto* control : controls)
            EXPECT_TRUE(light.contains(main->getLocalArea(control, control->getLocalBounds())))
                << main->getLocalArea(control, control->getLocalBounds()).toString()
                << " cut by the highlight " << light.toString();
        for (float scale : {1.0f, 2.0f})
            writeSnapshot(snapshot(*main, scale), juce::String(plugin ? "-plugin-" : "-standalone-") +
                                                      juce::String((int)scale) + "x");
        main.reset();
    }
}

TEST_F(NotewrightSectionTest, ScriptNamedDisabledIsStillAScript)
{
    write("Disabled.lua", passThrough);
    NotewrightComponent section(nullptr, &controller());
    // Selected by id, since the script's text is also "Disabled": id 2 is the script and starts a
    // processor, id 1 is the empty entry and clears it.
    section.getList(1).setSelectedId(2, true);
    ASSERT_NE(controller().getMidiProcessor(1), nullptr);
    section.getList(1).setSelectedId(1, true);
    EXPECT_EQ(controller().getMidiProcessor(1), nullptr);
}

TEST_F(NotewrightSectionTest, CreateOpensTheEditorAndARefreshShowsItsScriptInSlotOne)
{
    auto main = makeMain();
    write("Echo.lua", passThrough);
    NotewrightComponent section(main.get(), &controller());
    choose(section.getList(2), "Echo");
    ASSERT_NE(controller().getMidiProcessor(2), nullptr);

    // Opening the editor takes over slot 1 for the edited script, as the checks below show.
    auto* mode = openEditor(section, *main);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(main->getEditorModeTab()->getButtonText(), "Notewright");
    // The edited script plays alone while the editor is open.
    EXPECT_EQ(controller().getMidiProcessor(2), nullptr);
    EXPECT_EQ(controller().getMidiProcessor(1)->getName(), "My Notewright");
    // Selecting an example in the editor leaves it in slot 1 once the editor is left.
    mode->selectRow(mode->indexOfFile(notewright().getChildFile("Harmonizer.lua")));
    main->showPageMode(MainComponent::essentialMode); // leaving through a page tab

    // The section reads the slots back from settings, where the editor left Harmonizer in slot 1
    // and Echo in slot 2.
    section.refreshFromSettings();
    EXPECT_EQ(section.getList(1).getText(), "Harmonizer");
    EXPECT_TRUE(section.getShowButton(1).isVisible());
    EXPECT_EQ(section.getList(2).getText(), "Echo");
    EXPECT_EQ(section.getList(3).getText(), "Disabled");
    // The editor wrote the examples; the libraries are not offered.
    EXPECT_FALSE(items(section.getList(1)).contains("Helpers/Chords=", true));
    // "Disabled", Echo, the twelve examples and the editor's starter script.
    EXPECT_EQ(section.getList(1).comboBox->getNumItems(), 1 + 1 + 12 + 1);

    // Show on a running slot switches main back to editor mode, now with an
    // AudioProcessorEditorMode2 page.
    section.getShowButton(1).triggerClick();
    pumpUntil([&main] { return main->getPageMode() == MainComponent::editorMode; }, 5000);
    EXPECT_NE(dynamic_cast<AudioProcessorEditorMode2*>(main->getCurrentPage()), nullptr);
}

// What the user had in the three slots comes back when the editor closes, unless the user chose a script
// there that the slot lists offer.
TEST_F(NotewrightSectionTest, ClosingTheEditorGivesBackTheUsersSlots)
{
    write("Echo.lua", passThrough);
    write("Mine/Split.lua", passThrough);
    struct Case
    {
        const char* chosenInEditor; // nullptr: the user only looks
        const char* slotOneAfter;
        bool consoleSaysWhy;
    };
    // Three cases: only looking keeps Echo; choosing a library without OnStart keeps Echo and the
    // console says why; choosing an offered example puts it in slot 1.
    for (const Case& c : {Case{nullptr, "Echo", false}, Case{"Helpers/Chords.lua", "Echo", true},
                          Case{"Scale Filter.lua", "Scale Filter", false}})
    {
        SCOPED_TRACE(c.chosenInEditor != nullptr ? c.chosenInEditor : "nothing chosen");
        auto main = makeMain();
        NotewrightComponent section(main.get(), &controller());
        choose(section.getList(1), "Echo");
        choose(section.getList(2), "Mine/Split");
        choose(section.getList(3), "Echo");
        // The processors and the stored "midiprocessorN" project values before the editor opens,
        // to compare with what the slots hold after.
        std::array<MidiProcessor::Ptr, 3> before;
        juce::StringArray stored;
        for (int k = 1; k <= 3; ++k)
        {
            before[(size_t)k - 1] = controller().getMidiProcessor(k);
            stored.add(controller().getProjectValue("midiprocessor" + juce::String(k), {}));
        }

        auto* mode = openEditor(section, *main);
        ASSERT_NE(mode, nullptr);
        if (c.chosenInEditor != nullptr)
            mode->selectRow(mode->indexOfFile(notewright().getChildFile(c.chosenInEditor)));
        // Called by hand so the console takes up the editor's messages before it is read.
        mode->timerCallback();
        EXPECT_EQ(mode->getConsole().getText().contains("no OnStart"), c.consoleSaysWhy);
        main->showPageMode(MainComponent::advancedMode);

        EXPECT_EQ(controller().getMidiProcessor(1)->getName(), c.slotOneAfter);
        for (int k = 2; k <= 3; ++k)
        {
            // Slots 2 and 3 get back the very same processor objects, not new ones built from the
            // same script, and their stored values.
            EXPECT_EQ(controller().getMidiProcessor(k), before[(size_t)k - 1]) << k;
            EXPECT_EQ(controller().getProjectValue("midiprocessor" + juce::String(k), {}), stored[k - 1])
                << k;
        }
        if (juce::String(c.slotOneAfter) == "Echo")
        {
            // When slot 1 returns to Echo it is the processor from before, not a restarted one.
            EXPECT_EQ(controller().getMidiProcessor(1), before[0]);
        }
        section.refreshFromSettings();
        EXPECT_EQ(section.getList(1).getText(), c.slotOneAfter);
        EXPECT_EQ(section.getList(2).getText(), "Mine/Split");
    }
}

TEST_F(NotewrightSectionTest, AProjectLoadedWhileTheEditorIsOpenKeepsItsOwnSlots)
{
    write("Echo.lua", passThrough);
    // Created before any slot is chosen, so this project stores no script for slot 2.
    ASSERT_TRUE(controller().createProject("Empty Slots", false));
    auto main = makeMain();
    NotewrightComponent section(main.get(), &controller());
    choose(section.getList(2), "Echo");
    ASSERT_NE(openEditor(section, *main), nullptr);

    // A program change loads "Empty Slots" while the editor is open; the update() ticks let the
    // controller apply it.
    controller().setProgramChangeEnabled(true);
    controller().handleProgramChange(controller().getProjectNames().indexOf("Empty Slots"));
    for (int tick = 0; tick < 10; ++tick)
        controller().update();
    // The "<absent>" default tells a missing key from an empty one: the loaded project has the key
    // with an empty value.
    ASSERT_EQ(controller().getProjectValue("midiprocessor2", "<absent>"), "");
    main->showPageMode(MainComponent::advancedMode);

    // Leaving the editor does not put back Echo over the slot the loaded project left empty.
    EXPECT_EQ(controller().getMidiProcessor(2), nullptr);
    EXPECT_EQ(controller().getProjectValue("midiprocessor2", {}), "");
}

TEST_F(NotewrightSectionTest, Snapshot)
{
    write("Echo.lua", passThrough);
    NotewrightComponent section(nullptr, &controller());
    choose(section.getList(1), "Echo");
    section.setSize(310, 135);
    writeSnapshot(snapshot(section));
    // "Show" stands beside its list, at the right end of the control column, clear of "Notewright 1".
    EXPECT_EQ(section.getShowButton(1).getRight(), 310 - 8);
    // An empty description means the layout check found nothing to report.
    EXPECT_EQ(LayoutCheck::describe(LayoutCheck::findings(section)), juce::String());
}
} // namespace
