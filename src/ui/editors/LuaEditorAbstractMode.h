#pragma once

#include "engine/TactusEngineObserver.h"
#include "processing/MidiProcessor.h"
#include "ui/editors/ScriptListModel.h"
#include "ui/sections/SectionComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <memory>
#include <vector>

class KeyboardVisualization;
class LuaTokenizer;
class MainComponent;
class TonverraInterface;
class VSTEditorViewport;

// The full-page Lua editor that the script editor modes share: the scripts of one folder under the
// user folder in a list, the selected one in a code editor with Lua colouring, a console with the
// last six lines the running script printed, and the parameter interface of the applied script. A
// script being left is saved; "Apply" saves and applies. What applying builds, and where it goes,
// is the derived mode's.
//
// Threading: message thread only; printed lines reach the console through popConsoleLine.
class LuaEditorAbstractMode : public SectionComponent,
                              public juce::Timer,
                              public juce::Button::Listener,
                              public TactusEngineObserver,
                              public ScriptListModel
{
public:
    static constexpr int consoleSize = 6;

    LuaEditorAbstractMode(MainComponent* mainComponent, TonverraInterface& controller,
                          const juce::String& folderName, bool showKeyboard);
    ~LuaEditorAbstractMode() override;

    // The next line the running script printed; none in the base.
    virtual bool popConsoleLine(juce::String& line);
    // Shows the script's name, description and link, and the parameter interface of processor when
    // there is one (none for a script that did not load).
    virtual void applyScript(const juce::File& file, const juce::String& name,
                             const juce::String& description, const juce::String& link);
    // Makes a new script from the mode's template and answers it.
    virtual juce::File createNewScript() = 0;

    void resized() override;
    void timerCallback() override;
    void buttonClicked(juce::Button* button) override;
    void scriptSelectionChanged(const juce::File& newFile, const juce::File& previousFile) override;

    // Writes text into file (atomically, creating its folder) and lists the folder again; false when
    // nothing could be written or the file would lie outside the folder.
    bool saveScript(const juce::File& file, const juce::String& text);
    bool saveCurrentScript(const juce::File& file);
    // Writes text as name + ".lua" (or "name (2).lua" ... when taken) and answers the file, or the
    // empty path when the name is refused or nothing could be written.
    juce::File createScript(const juce::String& name, const juce::String& text, bool select);
    // The listed script of that relative name, else the empty path.
    juce::File findScript(const juce::String& relativeName) const;
    void selectScript(const juce::File& file);
    void updateViews();

    // A name the user typed for a script: refused when empty or when it would leave the folder.
    static bool isValidScriptName(const juce::String& name);

    // For the tests and the help targets.
    juce::CodeDocument& getDocument() { return document; }
    juce::CodeEditorComponent& getCodeEditor() { return *codeEditor; }
    juce::TableListBox& getFileList() { return *fileList; }
    juce::TextEditor& getConsole() { return *console; }
    juce::TextEditor& getRenameEditor() { return *renameEditor; }
    juce::Label& getNameLabel() { return *nameLabel; }
    juce::Label& getDescriptionLabel() { return *descriptionLabel; }
    juce::Label& getMoreInfoLabel() { return *moreInfoLabel; }
    juce::HyperlinkButton& getInfoLink() { return *infoLink; }
    VSTEditorViewport* getInterfaceView() const { return interfaceView.get(); }
    KeyboardVisualization* getKeyboardPanel() const { return keyboardPanel.get(); }
    juce::Button& getScriptButton() { return *scriptButton; }
    juce::Button& getInterfaceButton() { return *interfaceButton; }
    juce::Button& getApplyButton() { return *applyButton; }
    juce::Button& getNewButton() { return *newButton; }
    juce::Button& getRenameButton() { return *renameButton; }
    juce::Button& getDeleteButton() { return *deleteButton; }
    juce::Button& getRenameOkButton() { return *renameOkButton; }
    juce::Button& getRenameCancelButton() { return *renameCancelButton; }
    MidiProcessor* getProcessor() const { return processor.get(); }

protected:
    // Clears the console and shows text alone (on its last line).
    void showConsoleText(const juce::String& text);
    void showInConsole(const juce::String& line);

    MainComponent* const mainComponent;
    MidiProcessor::Ptr processor;
    std::vector<juce::Button*> extraButtons;
    // Height kept free above the keyboard panel for a mode's own view.
    int footerHeight = 0;

private:
    void renameSelectedScript();
    void showRenameWidgets(bool show);
    juce::String readScript(const juce::File& file) const;

    juce::CodeDocument document;
    std::unique_ptr<LuaTokenizer> tokenizer;
    std::unique_ptr<juce::CodeEditorComponent> codeEditor;
    std::unique_ptr<juce::TextEditor> console;
    std::unique_ptr<juce::TextButton> applyButton, interfaceButton, scriptButton;
    std::unique_ptr<juce::TableListBox> fileList;
    std::unique_ptr<juce::TextButton> newButton, renameButton, deleteButton;
    std::unique_ptr<juce::Label> nameLabel, descriptionLabel, moreInfoLabel;
    std::unique_ptr<juce::HyperlinkButton> infoLink;
    std::unique_ptr<juce::TextEditor> renameEditor;
    std::unique_ptr<juce::TextButton> renameOkButton, renameCancelButton;
    std::unique_ptr<KeyboardVisualization> keyboardPanel;
    std::unique_ptr<VSTEditorViewport> interfaceView;
    juce::String link;

    std::array<juce::String, consoleSize> consoleLines;
    int consoleLineCount = 0;
};
