/*
 * Provides a script editor panel over a folder of .lua files. It holds a code editor with its
 * document, a file list, buttons for new, rename, delete and apply, a header with name and
 * description, an optional keyboard strip and a console. Selecting a file saves the previous one,
 * loads the new one into the document and rebuilds the shown interface through applyScript().
 * Every save goes through saveScript(), which writes only inside the folder and refreshes the
 * list. A 30 ms timer moves popConsoleLine() output into a ring of consoleSize lines and redraws
 * the console newest first.
 */
#include "ui/editors/LuaEditorAbstractMode.h"

#include "app/TonverraInterface.h"
#include "core/FileReplacement.h"
#include "core/UserFileName.h"
#include "engine/TactusEngine.h"
#include "scripting/LuaTokenizer.h"
#include "ui/editors/ScriptCodeEditor.h"
#include "ui/params/VSTEditorViewport.h"
#include "ui/toolkit/TNFonts.h"
#include "ui/vis/KeyboardVisualization.h"

namespace
{
// Returns an empty label from addLabel with the 14-point font used for the description and the
// "More info:" caption.
juce::Label* makeTextLabel(TNComponent& owner)
{
    auto* label = owner.addLabel({});
    label->setFont(sergoeFont(14.0f));
    return label;
}
} // namespace

LuaEditorAbstractMode::LuaEditorAbstractMode(MainComponent* main, TonverraInterface& controllerToUse,
                                             const juce::String& folderName, bool showKeyboard)
    : SectionComponent(&controllerToUse), ScriptListModel(controllerToUse.getUserFolder(folderName)),
      mainComponent(main)
{
    tokenizer = std::make_unique<LuaTokenizer>();
    codeEditor = std::make_unique<ScriptCodeEditor>(document, tokenizer.get());
    codeEditor->setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain));
    codeEditor->setTabSize(2, true);
    codeEditor->setLineNumbersShown(true);
    addAndMakeVisible(*codeEditor);

    console.reset(
        addTextEditor({}, 14, "Output from Notewright's Print function will appear here", false, true));

    applyButton.reset(addTextButton(this, "Apply", "Apply your changes"));
    interfaceButton.reset(
        addRadioButton(this, "Interface",
                       "This will show the user interface that is automatically created from Notewrights"));
    scriptButton.reset(addRadioButton(this, "Script", "Create or modify Notewrights."));

    fileList = std::make_unique<juce::TableListBox>("Files", this);
    fileList->setColour(juce::ListBox::backgroundColourId, juce::Colour(0xffffffff));
    // There is a single column, id 1, 243 pixels wide with a 30-pixel minimum and no maximum. It
    // is not sortable, so rows keep the list model's order.
    fileList->getHeader().addColumn("  Files", 1, 243, 30, -1, juce::TableHeaderComponent::notSortable);
    fileList->setRowHeight(22);
    addAndMakeVisible(*fileList);

    newButton.reset(addTextButton(this, "New", "Create a new Notewright"));
    renameButton.reset(addTextButton(this, "Rename", "Rename selected Notewright"));
    deleteButton.reset(addTextButton(this, "Delete", "Delete selected Notewright"));

    nameLabel.reset(addLabel({}));
    nameLabel->setMinimumHorizontalScale(0.6f);
    descriptionLabel.reset(makeTextLabel(*this));
    moreInfoLabel.reset(makeTextLabel(*this));
    infoLink.reset(addHyperlink(this, {}, "Get more information about this Notewright"));
    infoLink->setFont(sergoeFont(14.0f), false, juce::Justification::centredLeft);

    renameEditor.reset(addTextEditor({}, 20, "Rename your Lua File", true, false));
    renameEditor->onReturnKey = [this]
    {
        buttonClicked(renameOkButton.get());
    };
    renameOkButton.reset(addTextButton(this, "Ok", "Rename file"));
    renameCancelButton.reset(addTextButton(this, "Cancel", "Don't Rename file"));
    showRenameWidgets(false);

    if (showKeyboard)
    {
        keyboardPanel = std::make_unique<KeyboardVisualization>(*controller);
        addAndMakeVisible(*keyboardPanel);
    }

    // Script is the initial view. The synchronous notification delivers the state change before
    // the constructor goes on.
    scriptButton->setToggleState(true, juce::sendNotificationSync);
    if (auto* engine = controller->getEngine())
        engine->addObserver(this);
    startTimer(30);
}

LuaEditorAbstractMode::~LuaEditorAbstractMode()
{
    stopTimer();
    // An empty File means no script is selected. Otherwise the open script is saved, so edits made
    // since the last save reach disk.
    if (selectedFile != juce::File())
        saveCurrentScript(selectedFile);
    if (auto* engine = controller->getEngine())
        engine->removeObserver(this);
    // The editor goes before the document and the tokenizer it shows (declared after them).
    codeEditor.reset();
}

// Reports no line, so timerCallback() only redraws the lines already stored.
bool LuaEditorAbstractMode::popConsoleLine(juce::String&)
{
    return false;
}

void LuaEditorAbstractMode::applyScript(const juce::File&, const juce::String& name,
                                        const juce::String& description, const juce::String& newLink)
{
    // Everything shown belongs to this script: one that did not load shows its name and nothing of the
    // script shown before it.
    if (interfaceView != nullptr)
        removeChildComponent(interfaceView.get());
    interfaceView.reset();
    if (processor != nullptr)
    {
        // The interface view exists only while a processor is loaded. It is added hidden, and
        // updateViews() decides whether it shows.
        interfaceView = std::make_unique<VSTEditorViewport>(resources, processor.get(), 600);
        addChildComponent(*interfaceView);
    }

    nameLabel->setText(name, juce::dontSendNotification);
    descriptionLabel->setText(description, juce::dontSendNotification);
    link = newLink;
    infoLink->setButtonText(newLink);
    infoLink->setTooltip(newLink);
    // The caption is blank when there is no link, so no "More info:" stands beside an empty link.
    moreInfoLabel->setText(newLink.isNotEmpty() ? "More info:" : "", juce::dontSendNotification);
    // resized() places the new interface view first; updateViews() then shows it or the editor, as
    // the radio buttons say.
    resized();
    updateViews();
}

void LuaEditorAbstractMode::resized()
{
    const int w = getWidth(), h = getHeight();
    // bottom is the height kept free below the main views: the 60-pixel keyboard strip, when
    // present, plus footerHeight.
    const int k = keyboardPanel != nullptr ? 60 : 0;
    const int bottom = k + footerHeight;

    nameLabel->setBounds(10, 4, 250, 40);
    renameEditor->setBounds(10, 4, 250, 30);
    renameOkButton->setBounds(270, 4, 50, 24);
    renameCancelButton->setBounds(325, 4, 50, 24);
    descriptionLabel->setBounds(270, 10, w - 274, 14);
    // "More info:" ends where the link begins.
    moreInfoLabel->setBounds(270, 26, 66, 14);
    infoLink->setBounds(340, 26, w - 534, 14);

    interfaceButton->setBounds(12, 44, 80, 24);
    scriptButton->setBounds(96, 44, 80, 24);
    applyButton->setBounds(180, 44, 80, 24);
    for (size_t i = 0; i < extraButtons.size(); ++i)
        extraButtons[i]->setBounds(180 + 84 * (int)(i + 1), 44, 80, 24);
    // The three file buttons sit over the 248-pixel file list in 84-pixel steps, the last ending 4
    // pixels from the right edge.
    newButton->setBounds(w - 252, 44, 80, 24);
    renameButton->setBounds(w - 168, 44, 80, 24);
    deleteButton->setBounds(w - 84, 44, 80, 24);

    // Example: on an 800 by 600 panel without a keyboard, the editor is 540 wide and 425 -
    // footerHeight high, so it ends at 497 - footerHeight. The console starts 4 pixels lower, at
    // 501 - footerHeight.
    codeEditor->setBounds(4, 72, w - 260, h - bottom - 175);
    if (interfaceView != nullptr)
        interfaceView->setBounds(12, 84, w - 272, h - bottom - 92);
    fileList->setBounds(w - 252, 72, 248, h - bottom - 76);
    console->setBounds(4, h - bottom - 99, w - 260, 95);
    if (keyboardPanel != nullptr)
        keyboardPanel->setBounds(0, h - k, w, k);
}

void LuaEditorAbstractMode::timerCallback()
{
    juce::String line;
    while (popConsoleLine(line))
        consoleLines[(size_t)(consoleLineCount++ % consoleSize)] = line;

    juce::String text;
    for (int i = 0; i < juce::jmin(consoleLineCount, consoleSize); ++i)
    {
        if (i > 0)
            text << "\n";
        text << consoleLines[(size_t)((consoleLineCount - 1 - i) % consoleSize)];
    }
    console->setText(text, false);
}

void LuaEditorAbstractMode::showConsoleText(const juce::String& text)
{
    // The ring is cleared and the text goes to the last slot with the count at consoleSize. The
    // next tick therefore shows this text on top followed by empty lines, and the next added line
    // goes to slot 0.
    for (auto& line : consoleLines)
        line = {};
    consoleLines[consoleSize - 1] = text;
    consoleLineCount = consoleSize;
}

void LuaEditorAbstractMode::showInConsole(const juce::String& line)
{
    consoleLines[(size_t)(consoleLineCount++ % consoleSize)] = line;
}

void LuaEditorAbstractMode::buttonClicked(juce::Button* button)
{
    if (button == scriptButton.get() || button == interfaceButton.get())
        updateViews();
    else if (button == applyButton.get())
    {
        // Apply saves the editor text into the selected file, then applies it under the file's
        // base name with no description or link.
        saveCurrentScript(selectedFile);
        applyScript(selectedFile, selectedFile.getFileNameWithoutExtension(), {}, {});
    }
    else if (button == newButton.get())
        selectScript(createNewScript());
    else if (button == deleteButton.get())
    {
        // A script that stays on disk stays in the editor, with whatever was typed into it.
        if (selectedFile != juce::File() && !deleteSelectedScript())
        {
            showInConsole("Could not delete the script " + displayName(selectedFile));
            return;
        }
        // After a delete nothing is selected. If files remain, the first is loaded through
        // scriptSelectionChanged() with an empty previous file, so nothing is saved back under the
        // deleted name.
        selectScript({});
        if (!files.isEmpty())
            scriptSelectionChanged(files.getFirst(), {});
    }
    else if (button == renameButton.get())
    {
        showRenameWidgets(true);
        renameEditor->setText(selectedFile != juce::File() ? displayName(selectedFile) : juce::String(),
                              false);
        renameEditor->grabKeyboardFocus();
    }
    else if (button == renameOkButton.get())
    {
        showRenameWidgets(false);
        renameSelectedScript();
    }
    else if (button == renameCancelButton.get())
        showRenameWidgets(false);
    else if (button == infoLink.get())
    {
        if (auto* engine = controller->getEngine(); engine != nullptr && link.isNotEmpty())
            engine->getPlatform().openWebLink(link);
    }
}

void LuaEditorAbstractMode::renameSelectedScript()
{
    const auto name = renameEditor->getText().trim();
    if (selectedFile == juce::File() || name.isEmpty())
        return;
    if (!isValidScriptName(name))
    {
        showInConsole("Not a script name: " + name);
        return;
    }
    // The .lua extension is added unless it was typed, in any case. For example "Arp" becomes
    // Arp.lua, while "arp.LUA" stays as typed.
    const auto target =
        UserFileName::resolve(folder, name.endsWithIgnoreCase(".lua") ? name : name + ".lua", {}, true);
    // An existing target is never overwritten: the rename simply does nothing.
    if (target.exists())
        return;
    // The new file is written before the old one goes, so a failed write loses neither.
    const auto old = selectedFile;
    if (!saveCurrentScript(target))
    {
        showInConsole("Could not rename the script to " + name);
        return;
    }
    // A failed delete leaves both files on disk. It is reported, and the selection still moves to
    // the new file.
    if (!deleteSelectedScript())
        showInConsole("Could not delete the script " + displayName(old));
    selectedFile = juce::File(); // the text is in target already: nothing to save into the old file
    selectScript(target);
}

void LuaEditorAbstractMode::showRenameWidgets(bool show)
{
    renameEditor->setVisible(show);
    renameOkButton->setVisible(show);
    renameCancelButton->setVisible(show);
    nameLabel->setVisible(!show);
    descriptionLabel->setVisible(!show);
    moreInfoLabel->setVisible(!show);
}

juce::String LuaEditorAbstractMode::readScript(const juce::File& file) const
{
    return file.existsAsFile() ? file.loadFileAsString() : juce::String();
}

void LuaEditorAbstractMode::scriptSelectionChanged(const juce::File& newFile, const juce::File& previousFile)
{
    // The outgoing script is saved before the document is replaced; an empty previousFile skips
    // the save.
    if (previousFile != juce::File())
        saveCurrentScript(previousFile);
    selectedFile = newFile;

    document.replaceAllContent(readScript(newFile));
    // Clearing the undo history keeps undo from bringing back the previous file's text.
    document.clearUndoHistory();
    codeEditor->moveCaretTo(juce::CodeDocument::Position(document, 0), false);
    codeEditor->scrollToLine(0);

    // The row is highlighted only when the file is listed; otherwise no row stays selected.
    const int row = indexOfFile(newFile);
    if (row >= 0)
        fileList->selectRow(row);
    else
        fileList->deselectAllRows();

    applyScript(newFile, newFile.getFileNameWithoutExtension(), {}, {});
}

bool LuaEditorAbstractMode::saveScript(const juce::File& file, const juce::String& text)
{
    // Writes are confined to folder. A path outside it, or a parent folder that cannot be created,
    // fails before anything is written.
    if (!file.isAChildOf(folder) || !file.getParentDirectory().createDirectory())
        return false;
    const bool written =
        replaceFileAtomically(file,
                              [&text](juce::OutputStream& out)
                              {
                                  const auto utf8 = text.toUTF8();
                                  // sizeInBytes() counts the terminating zero, so one byte less is
                                  // written. The file holds the bare UTF-8 text.
                                  return out.write(utf8.getAddress(), utf8.sizeInBytes() - 1);
                              });
    refreshFileList();
    if (fileList != nullptr)
        fileList->updateContent();
    return written;
}

bool LuaEditorAbstractMode::saveCurrentScript(const juce::File& file)
{
    return saveScript(file, document.getAllContent());
}

juce::File LuaEditorAbstractMode::createScript(const juce::String& name, const juce::String& text,
                                               bool select)
{
    if (!isValidScriptName(name))
        return {};
    auto file = UserFileName::resolve(folder, name, ".lua", true);
    // Taken names get a number: when Arp.lua exists, the next tries are "Arp (2)", "Arp (3)" and
    // so on until a name is free.
    for (int number = 2; file.exists(); ++number)
        file = UserFileName::resolve(folder, name + " (" + juce::String(number) + ")", ".lua", true);
    if (!saveScript(file, text))
        return {};
    if (select)
        selectScript(file);
    return file;
}

juce::File LuaEditorAbstractMode::findScript(const juce::String& relativeName) const
{
    const auto file = folder.getChildFile(relativeName);
    // Only files the list knows are returned; any other name gives an empty File.
    return indexOfFile(file) >= 0 ? file : juce::File();
}

void LuaEditorAbstractMode::selectScript(const juce::File& file)
{
    // The list is updated first so that a file just created has a row. row is -1 when the file is
    // not listed, and that -1 is passed to selectRow() as well.
    fileList->updateContent();
    const int row = indexOfFile(file);
    selectRow(row);
    if (row >= 0)
        fileList->selectRow(row);
    repaint();
}

void LuaEditorAbstractMode::updateViews()
{
    const bool scriptView = scriptButton->getToggleState();
    codeEditor->setVisible(scriptView);
    console->setVisible(scriptView);
    applyButton->setVisible(scriptView);
    if (interfaceView != nullptr)
        interfaceView->setVisible(!scriptView);
}

bool LuaEditorAbstractMode::isValidScriptName(const juce::String& name)
{
    return UserFileName::isAllowed(name, true);
}
