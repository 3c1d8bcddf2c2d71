/*
 * Drives NotewrightMode, the MIDI script editor, against a running controller in a temporary home.
 * Opening the mode fills the user's Notewright folder with the examples and the starter, then runs
 * the selected script as MIDI processor slot 1. Choosing a row, Apply and createScript each
 * replace what runs there and refresh the name, description, link and parameter view. A script
 * that fails to load empties the slot and those labels, and its error reaches the console on the
 * next timer call.
 */
#include "ui/editors/EditorTestSupport.h"

#include "ui/editors/NotewrightExamples.h"
#include "ui/editors/NotewrightMode.h"

namespace
{
class NotewrightModeTest : public EditorTest
{
protected:
    juce::File notewright() { return userFolder("Notewright"); }
    // Each call makes a new mode with no parent over the same controller, so a later open sees
    // what an earlier one wrote.
    std::unique_ptr<NotewrightMode> open() { return std::make_unique<NotewrightMode>(nullptr, controller()); }
};

TEST_F(NotewrightModeTest, FirstOpeningWritesTheExamplesAndRunsTheStarterInSlotOne)
{
    auto mode = open();
    EXPECT_EQ(mode->getName(), "Notewright");

    auto expected = juce::StringArray("My Notewright.lua");
    for (const auto& example : NotewrightExamples::getExamples())
        expected.add(example.name + ".lua");
    expected.sort(false);
    EXPECT_EQ(relativeFiles(notewright()), expected);
    // 15 files: the starter plus every example, helpers included.
    EXPECT_EQ(mode->getFiles().size(), 15);

    const auto starter = notewright().getChildFile("My Notewright.lua");
    EXPECT_EQ(mode->getSelectedFile(), starter);
    EXPECT_EQ(mode->getFileList().getSelectedRow(), mode->indexOfFile(starter));
    EXPECT_EQ(mode->getDocument().getAllContent(), NotewrightExamples::getStarterTemplate());
    ASSERT_NE(mode->getMachine(), nullptr);
    EXPECT_EQ(controller().getMidiProcessor(1).get(), mode->getMachine());
    EXPECT_EQ(mode->getProcessor(), mode->getMachine());
    EXPECT_EQ(mode->getNameLabel().getText(), "My Notewright");
    EXPECT_EQ(mode->getDescriptionLabel().getText(), mode->getMachine()->getDescription());
    EXPECT_EQ(mode->getMoreInfoLabel().getText(), "More info:");
    EXPECT_EQ(mode->getInfoLink().getButtonText(), NotewrightExamples::defaultLink);
    // The slot's script is stored in the project.
    EXPECT_TRUE(controller().getProjectValue("midiprocessor1", {}).isNotEmpty());
}

TEST_F(NotewrightModeTest, ReopeningKeepsEditedExamplesAndBringsBackDeletedOnes)
{
    // The first opening writes the folder, and the mode is then destroyed at once.
    open().reset();
    const auto arpeggiator = notewright().getChildFile("Arpeggiator.lua");
    const auto scales = notewright().getChildFile("Helpers/Scales.lua");
    const auto starter = notewright().getChildFile("My Notewright.lua");
    write(arpeggiator, "-- my own arpeggiator");
    ASSERT_TRUE(scales.deleteFile());
    ASSERT_TRUE(starter.deleteFile());

    auto mode = open();
    EXPECT_EQ(arpeggiator.loadFileAsString(), "-- my own arpeggiator");
    EXPECT_TRUE(scales.existsAsFile());
    EXPECT_EQ(starter.loadFileAsString(), NotewrightExamples::getStarterTemplate());
    // A deleted starter is written again under its own name, not as a numbered copy.
    EXPECT_FALSE(notewright().getChildFile("My Notewright (2).lua").exists());
    EXPECT_EQ(mode->getSelectedFile(), starter);
    EXPECT_EQ(relativeFiles(notewright()).size(), 15);
}

TEST_F(NotewrightModeTest, ChoosingAnExampleRunsItInSlotOne)
{
    auto mode = open();
    const auto delay = notewright().getChildFile("MIDI Delay Effect.lua");
    // Selecting a row is enough to load the script and run it in slot 1; no Apply is needed.
    mode->selectRow(mode->indexOfFile(delay));

    auto slot = controller().getMidiProcessor(1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot.get(), mode->getMachine());
    EXPECT_EQ(slot->getName(), "MIDI Delay Effect");
    EXPECT_EQ(mode->getNameLabel().getText(), "MIDI Delay Effect");
    juce::StringArray names;
    slot->getParameterNames(names);
    EXPECT_EQ(names, juce::StringArray({"delay", "decay", "repeats"}));
}

TEST_F(NotewrightModeTest, ApplyRunsTheEditedTextAndKeepsItOnDisk)
{
    auto mode = open();
    auto before = controller().getMidiProcessor(1);
    mode->getDocument().replaceAllContent("level = 3\n"
                                          "function OnStart(info)\n"
                                          "  info.description = 'Edited'\n"
                                          "  Knob('level', 0, 0, 10, 1)\n"
                                          "end\n");
    mode->buttonClicked(&mode->getApplyButton());

    auto after = controller().getMidiProcessor(1);
    ASSERT_NE(after, nullptr);
    // Apply builds a new processor rather than changing the one that is running.
    EXPECT_NE(after, before);
    EXPECT_EQ(after->getDescription(), "Edited");
    // The knob reads 3, the value of the global level assigned before OnStart.
    EXPECT_EQ(after->getParameterValue(0), 3.0);
    EXPECT_EQ(mode->getDescriptionLabel().getText(), "Edited");
    // The edited script sets no link, so the More info label is emptied.
    EXPECT_EQ(mode->getMoreInfoLabel().getText(), "");
    EXPECT_TRUE(mode->getSelectedFile().loadFileAsString().contains("Edited"));
}

TEST_F(NotewrightModeTest, PanicTurnsOffAllNotes)
{
    auto mode = open();
    // Cleared so that only what Panic sends is checked.
    fixture.audio->sent.clear();
    mode->buttonClicked(&mode->getPanicButton());
    // Controller 123 is the MIDI All Notes Off message.
    const bool allNotesOffSent = std::any_of(fixture.audio->sent.begin(), fixture.audio->sent.end(),
                                             [](const juce::MidiMessage& m)
                                             { return m.isController() && m.getControllerNumber() == 123; });
    EXPECT_TRUE(allNotesOffSent);
    mode->setSize(952, 594);
    // At a size of 952 by 594 the Panic button must sit at exactly these bounds.
    EXPECT_EQ(mode->getPanicButton().getBounds(), juce::Rectangle<int>(264, 44, 80, 24));
}
} // namespace

// A script that does not load shows its own name, and nothing of the script shown before it: no
// description, no link, no parameters.
TEST_F(NotewrightModeTest, AScriptThatDoesNotLoadShowsNothingOfTheScriptBeforeIt)
{
    auto mode = open();
    mode->selectRow(mode->indexOfFile(notewright().getChildFile("Arpeggiator.lua")));
    ASSERT_NE(mode->getInterfaceView(), nullptr);
    ASSERT_TRUE(mode->getDescriptionLabel().getText().isNotEmpty());

    // The body of OnStart is not valid Lua, so the script fails to load; the name label still
    // shows Broken.
    mode->createScript("Broken", "function OnStart(info)\n  this is not a script\nend\n", true);
    EXPECT_EQ(mode->getMachine(), nullptr);
    EXPECT_EQ(controller().getMidiProcessor(1), nullptr);
    EXPECT_EQ(mode->getNameLabel().getText(), "Broken");
    EXPECT_EQ(mode->getDescriptionLabel().getText(), "");
    EXPECT_EQ(mode->getMoreInfoLabel().getText(), "");
    EXPECT_EQ(mode->getInfoLink().getButtonText(), "");
    EXPECT_EQ(mode->getInterfaceView(), nullptr) << "the Arpeggiator's parameters are gone";
    // The console tells why.
    mode->timerCallback();
    EXPECT_TRUE(mode->getConsole().getText().isNotEmpty());
}
