#pragma once

#include "ui/params/ParameterWidget.h"
#include "ui/toolkit/TNList.h"

#include <memory>

// A file parameter: a path editor over a list of the entries of the folder it names (or of the folder
// of the file it names). Choosing a folder in the list descends into it; choosing a file selects it.
class ParameterFileBrowser : public ParameterWidget, public juce::TextEditor::Listener, public TNListListener
{
public:
    ParameterFileBrowser(int index, ResourceArchive* resources, Parameterized::Ptr object);
    ~ParameterFileBrowser() override;

    /** Puts the parameter's text into the editor; a changed text is reported from the message loop. */
    void refreshFromParameter() override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void listChanged(TNList* list) override;

    juce::TextEditor& getEditor() { return *editor; }
    TNList& getList() { return *list; }
    juce::Label& getNameLabel() { return *nameLabel; }

private:
    std::unique_ptr<juce::TextEditor> editor;
    std::unique_ptr<TNList> list;
    std::unique_ptr<juce::Label> nameLabel;
};
