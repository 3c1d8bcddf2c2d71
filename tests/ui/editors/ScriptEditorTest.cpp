/*
 * Tests the behaviour the script editor modes share, through NotewrightMode over a Notewright
 * folder that each test fills. Tests open a fresh mode with open(), which opens on the starter
 * script, then list scripts and select, save, create, rename and delete them, and check the
 * console, errors, the script and interface views, syntax colours and saving on close. Buttons are
 * driven with clickSync, which calls the mode's buttonClicked directly so each action has finished
 * before the checks. The console only takes up new text when timerCallback runs, so tests call it
 * by hand before reading it.
 */
#include "ui/editors/EditorTestSupport.h"

#include "hosting/VSTHost.h"
#include "scripting/LuaTokenizer.h"
#include "ui/editors/NotewrightExamples.h"
#include "ui/editors/NotewrightMode.h"
#include "ui/params/VSTEditorViewport.h"

using ::testing::ElementsAre;

namespace
{
// The base's behaviour through the plainest mode: a Notewright editor over a folder the test fills.
class ScriptEditorTest : public EditorTest
{
protected:
    // The mode's script folder under the test's user folder, where write() puts the files each
    // test needs.
    juce::File notewright() { return userFolder("Notewright"); }

    // Built without a main component; the mode selects the starter script on construction.
    std::unique_ptr<NotewrightMode> open() { return std::make_unique<NotewrightMode>(nullptr, controller()); }

    // Sets a radio button with synchronous notification, so the mode switches views before the
    // call returns.
    static void choose(juce::Button& radio) { radio.setToggleState(true, juce::sendNotificationSync); }
    // Bypasses the button's own click dispatch and runs the mode's handler at once.
    static void clickSync(LuaEditorAbstractMode& mode, juce::Button& button) { mode.buttonClicked(&button); }
};

TEST_F(ScriptEditorTest, ListsTheScriptsOfTheFolderAndItsSubfoldersWithoutExtension)
{
    write(notewright().getChildFile("a.lua"), "-- a");
    write(notewright().getChildFile("Helpers/b.lua"), "-- b");
    write(notewright().getChildFile("notes.txt"), "not a script");
    auto mode = open();

    juce::StringArray shown;
    for (const auto& file : mode->getFiles())
        shown.add(mode->displayName(file));
    EXPECT_TRUE(shown.contains("a"));
    EXPECT_TRUE(shown.contains("Helpers/b"));
    // Not written by the test: the folder holds the Scales library alongside the user's files once
    // the mode is open.
    EXPECT_TRUE(shown.contains("Helpers/Scales"));
    EXPECT_FALSE(shown.contains("notes"));
    EXPECT_EQ(mode->indexOfFile(notewright().getChildFile("Helpers/b.lua")), shown.indexOf("Helpers/b"));
    // indexOfFile matches the exact name: "A.lua" is not found though "a.lua" is listed.
    EXPECT_EQ(mode->indexOfFile(notewright().getChildFile("A.lua")), -1);
}

TEST_F(ScriptEditorTest, ChoosingAnotherScriptSavesTheOneBeingLeft)
{
    const auto first = write(notewright().getChildFile("First.lua"), "-- first");
    const auto second = write(notewright().getChildFile("Second.lua"), "-- second");
    auto mode = open();

    mode->selectScript(first);
    EXPECT_EQ(mode->getDocument().getAllContent(), "-- first");
    // Edited in the editor only; the file still holds the old text until the selection moves.
    mode->getDocument().replaceAllContent("-- first, edited");
    mode->selectRow(mode->indexOfFile(second));

    EXPECT_EQ(first.loadFileAsString(), "-- first, edited");
    EXPECT_EQ(second.loadFileAsString(), "-- second");
    EXPECT_EQ(mode->getDocument().getAllContent(), "-- second");
    EXPECT_EQ(mode->getSelectedFile(), second);
    EXPECT_EQ(mode->getFileList().getSelectedRow(), mode->indexOfFile(second));

    // With nothing selected, choosing a script saves nothing.
    mode->selectScript({});
    mode->getDocument().replaceAllContent("stray text");
    // The stray text typed with nothing selected is written to neither file.
    mode->selectScript(first);
    EXPECT_EQ(first.loadFileAsString(), "-- first, edited");
    EXPECT_EQ(second.loadFileAsString(), "-- second");
}

TEST_F(ScriptEditorTest, SavedScriptHoldsExactlyTheEditorsUtf8Text)
{
    auto mode = open();
    // Text with non-ASCII characters, to check the saved bytes are UTF-8.
    const juce::String text = juce::CharPointer_UTF8("-- Gr\xc3\xbc\xc3\x9f"
                                                     "e\nPrint('\xe2\x99\xaa')");
    mode->getDocument().replaceAllContent(text);
    clickSync(*mode, mode->getApplyButton());

    juce::MemoryBlock bytes;
    mode->getSelectedFile().loadFileAsData(bytes);
    EXPECT_EQ(bytes.toString(), text);
    // The file's size equals the text's UTF-8 byte count, so nothing such as header bytes is
    // added.
    EXPECT_EQ(bytes.getSize(), (size_t)text.getNumBytesAsUTF8());
    // The save replaced the file in one step: no temporary file is left beside it.
    EXPECT_EQ(mode->getSelectedFile()
                  .getParentDirectory()
                  .findChildFiles(juce::File::findFiles, false, ".*")
                  .size(),
              0);
}

TEST_F(ScriptEditorTest, NewMakesANumberedStarterWhenTheNameIsTaken)
{
    auto mode = open();
    // open() already made "My Notewright", so New numbers the next starter "(2)".
    clickSync(*mode, mode->getNewButton());

    const auto numbered = notewright().getChildFile("My Notewright (2).lua");
    EXPECT_TRUE(numbered.existsAsFile());
    EXPECT_EQ(mode->getSelectedFile(), numbered);
    EXPECT_EQ(numbered.loadFileAsString(), NotewrightExamples::getStarterTemplate());
    EXPECT_EQ(mode->getDocument().getAllContent(), NotewrightExamples::getStarterTemplate());
}

TEST_F(ScriptEditorTest, RenamingMovesTheTextAndRefusesTakenOrEscapingNames)
{
    const auto taken = write(notewright().getChildFile("Taken.lua"), "-- taken");
    const auto outside = notewright().getParentDirectory().getChildFile("Escaped.lua");
    auto mode = open();
    const auto starter = mode->getSelectedFile();
    mode->getDocument().replaceAllContent("-- edited starter");

    // Refused: a taken name, a parent path, an absolute path, an empty name, a leading tilde and a
    // leading dot; only "Mine/Chorus" is renamed, into a subfolder.
    const struct
    {
        const char* name;
        bool renamed;
    } cases[] = {
        {"Taken", false},    {"../Escaped", false}, {"/tmp/Escaped", false}, {"", false},
        {"~Escaped", false}, {".Hidden", false},    {"Mine/Chorus", true},
    };
    auto current = starter;
    for (const auto& c : cases)
    {
        clickSync(*mode, mode->getRenameButton());
        EXPECT_TRUE(mode->getRenameEditor().isVisible());
        EXPECT_FALSE(mode->getNameLabel().isVisible());
        EXPECT_EQ(mode->getRenameEditor().getText(), mode->displayName(current)) << c.name;
        mode->getRenameEditor().setText(c.name);
        clickSync(*mode, mode->getRenameOkButton());
        EXPECT_FALSE(mode->getRenameEditor().isVisible());
        EXPECT_TRUE(mode->getNameLabel().isVisible());

        EXPECT_EQ(taken.loadFileAsString(), "-- taken") << c.name;
        EXPECT_FALSE(outside.exists()) << c.name;
        // A tilde name must not land beside the working directory either.
        EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("~Escaped.lua").exists())
            << c.name;
        if (c.renamed)
            current = notewright().getChildFile(c.name + juce::String(".lua"));
        EXPECT_EQ(mode->getSelectedFile(), current) << c.name;
        EXPECT_TRUE(current.existsAsFile()) << c.name;
        // The starter is gone only once the rename succeeds; each refused name leaves it in place.
        EXPECT_EQ(starter.exists(), !c.renamed) << c.name;
    }
    // The unsaved editor text moves with the rename into the new file.
    EXPECT_EQ(current.loadFileAsString(), "-- edited starter");
    EXPECT_EQ(mode->getDocument().getAllContent(), "-- edited starter");
}

TEST_F(ScriptEditorTest, RenameThatCannotBeWrittenKeepsTheScriptAndItsText)
{
    auto mode = open();
    const auto starter = mode->getSelectedFile();
    // A plain file named Blocked stands where the rename would need a folder, so the move cannot
    // be written.
    write(notewright().getChildFile("Blocked"), "a file where a folder would have to be");
    mode->getDocument().replaceAllContent("-- typed, not yet saved");

    clickSync(*mode, mode->getRenameButton());
    mode->getRenameEditor().setText("Blocked/Mine");
    clickSync(*mode, mode->getRenameOkButton());
    mode->timerCallback();

    EXPECT_EQ(mode->getSelectedFile(), starter);
    // The failed rename saves nothing: the starter still holds its template while the editor keeps
    // the typed text.
    EXPECT_EQ(starter.loadFileAsString(), NotewrightExamples::getStarterTemplate());
    EXPECT_EQ(mode->getDocument().getAllContent(), "-- typed, not yet saved");
    EXPECT_THAT(mode->getConsole().getText().toStdString(), ::testing::HasSubstr("Could not rename"));
}

TEST_F(ScriptEditorTest, RenameCancelChangesNothing)
{
    auto mode = open();
    const auto starter = mode->getSelectedFile();
    clickSync(*mode, mode->getRenameButton());
    mode->getRenameEditor().setText("Other");
    clickSync(*mode, mode->getRenameCancelButton());
    EXPECT_FALSE(mode->getRenameEditor().isVisible());
    EXPECT_TRUE(starter.existsAsFile());
    EXPECT_FALSE(notewright().getChildFile("Other.lua").exists());
}

TEST_F(ScriptEditorTest, DeletingLoadsTheFirstScriptLeftAndTheLastLeavesNothingSelected)
{
    auto mode = open();
    const auto starter = mode->getSelectedFile();
    // Deleting the selected script selects the first script left and loads its text.
    clickSync(*mode, mode->getDeleteButton());
    EXPECT_FALSE(starter.exists());
    ASSERT_FALSE(mode->getFiles().isEmpty());
    EXPECT_EQ(mode->getSelectedFile(), mode->getFiles().getFirst());
    EXPECT_EQ(mode->getDocument().getAllContent(), mode->getFiles().getFirst().loadFileAsString());

    // Deletes until the folder is empty, after which nothing is selected and slot 1 holds no
    // processor.
    while (!mode->getFiles().isEmpty())
        clickSync(*mode, mode->getDeleteButton());
    EXPECT_EQ(mode->getSelectedFile(), juce::File());
    EXPECT_TRUE(mode->getDocument().getAllContent().isEmpty());
    EXPECT_EQ(mode->getFileList().getSelectedRow(), -1);
    EXPECT_EQ(controller().getMidiProcessor(1), nullptr);
}

TEST_F(ScriptEditorTest, ConsoleShowsTheNewestSixPrintedLinesNewestFirst)
{
    write(notewright().getChildFile("Chatty.lua"), "function OnStart(info) end\n"
                                                   "function OnNote(channel, pitch, velocity)\n"
                                                   "  Print('line ' .. pitch)\n"
                                                   "end\n");
    auto mode = open();
    mode->selectScript(notewright().getChildFile("Chatty.lua"));
    // Sends note-ons for pitches from..to through the mode's machine, then runs timerCallback so
    // the printed lines reach the console.
    auto play = [&mode](int from, int to)
    {
        juce::MidiBuffer in, out;
        for (int note = from; note <= to; ++note)
            in.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)100), 0);
        mode->getMachine()->processMidi(in, out, 10.0f);
        mode->timerCallback();
    };
    play(1, 4);
    // Four printed lines, newest first, then empty lines filling the six rows.
    EXPECT_EQ(mode->getConsole().getText(), "line 4\nline 3\nline 2\nline 1\n\n");
    play(5, 7);
    EXPECT_EQ(mode->getConsole().getText(), "line 7\nline 6\nline 5\nline 4\nline 3\nline 2");
}

TEST_F(ScriptEditorTest, ScriptErrorShowsInTheConsoleWithItsLineAndEmptiesSlotOne)
{
    auto mode = open();
    ASSERT_NE(controller().getMidiProcessor(1), nullptr);
    mode->getDocument().replaceAllContent("function OnStart(info)\n  local x = \nend\n");
    clickSync(*mode, mode->getApplyButton());
    mode->timerCallback();

    EXPECT_EQ(controller().getMidiProcessor(1), nullptr);
    const auto lines = juce::StringArray::fromLines(mode->getConsole().getText());
    // The error line first, then five empty rows.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_THAT(lines[0].toStdString(), ::testing::HasSubstr(":3:"));
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE(lines[i].isEmpty());

    // Fixed and applied again, the script runs in slot 1 and the console is clean.
    mode->getDocument().replaceAllContent("function OnStart(info)\n  local x = 1\nend\n");
    clickSync(*mode, mode->getApplyButton());
    mode->timerCallback();
    // Once the script loads, slot 1 holds the mode's own machine.
    EXPECT_EQ(controller().getMidiProcessor(1).get(), mode->getMachine());
    EXPECT_TRUE(mode->getConsole().getText().trim().isEmpty());
}

TEST_F(ScriptEditorTest, ScriptAndInterfaceViewsSwapTheEditorForTheParameters)
{
    auto mode = open();
    mode->setSize(1000, 600);
    EXPECT_TRUE(mode->getScriptButton().getToggleState());
    EXPECT_TRUE(mode->getCodeEditor().isVisible());
    EXPECT_TRUE(mode->getConsole().isVisible());
    EXPECT_TRUE(mode->getApplyButton().isVisible());
    ASSERT_NE(mode->getInterfaceView(), nullptr);
    EXPECT_FALSE(mode->getInterfaceView()->isVisible());
    // The starter's knob and list, in its groups 0 and 1.
    EXPECT_EQ(mode->getInterfaceView()->getSections().size(), 2u);
    EXPECT_EQ(mode->getInterfaceView()->getParentComponent(), mode.get());

    choose(mode->getInterfaceButton());
    EXPECT_FALSE(mode->getScriptButton().getToggleState());
    EXPECT_FALSE(mode->getCodeEditor().isVisible());
    EXPECT_FALSE(mode->getApplyButton().isVisible());
    EXPECT_TRUE(mode->getInterfaceView()->isVisible());

    // Help shows the code editor again even from the interface view.
    mode->showHelp();
    EXPECT_TRUE(mode->getCodeEditor().isVisible());
}

TEST_F(ScriptEditorTest, TokenizerColoursKeywordsCommentsAndStrings)
{
    auto mode = open();
    auto& editor = mode->getCodeEditor();
    mode->setSize(1000, 600);
    mode->getDocument().replaceAllContent("local   x = 'tune'\n-- comment\n");
    pumpFor(200); // the editor takes up document changes asynchronously

    const auto image = snapshot(editor);
    writeSnapshot(image);
    const auto scheme = editor.getColourScheme();
    // Scans the top 60 rows for any pixel within 24 of the colour, where the two short test lines
    // are drawn.
    auto contains = [&image](juce::Colour colour)
    {
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (closeColours(image.getPixelAt(x, y), colour, 24))
                    return true;
        return false;
    };
    for (auto type :
         {LuaTokenizer::tokenType_keyword, LuaTokenizer::tokenType_comment, LuaTokenizer::tokenType_string})
        EXPECT_TRUE(contains(scheme.types[type].colour)) << scheme.types[type].name;
}

TEST_F(ScriptEditorTest, ClosingSavesTheSelectedScript)
{
    juce::File starter;
    {
        // The mode is destroyed at the end of this block, and that alone must save the edited
        // text.
        auto mode = open();
        starter = mode->getSelectedFile();
        mode->getDocument().replaceAllContent("-- kept on close");
    }
    EXPECT_EQ(starter.loadFileAsString(), "-- kept on close");
}
} // namespace
