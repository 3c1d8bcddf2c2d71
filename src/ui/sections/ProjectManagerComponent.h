/*
 * Declares the project band, which listens to its own list, buttons, delete dialog and name
 * editor, and to the controller's project notices. layoutSection stores its arguments so relayout
 * can repeat the layout when renaming starts or ends.
 */
#pragma once

#include "app/TonverraInterfaceObserver.h"
#include "ui/toolkit/TNComponent.h"
#include "ui/toolkit/TNListeners.h"

class AdvancedControlComponent;
class TonverraInterface;

// The standalone's "Project" band: lists the stored projects, loads the chosen one, and creates, saves,
// renames and deletes projects through the controller. "Default" can be neither renamed nor deleted.
//
// Threading: message thread only.
class ProjectManagerComponent : public TNComponent,
                                public TNListListener,
                                public juce::Button::Listener,
                                public DialogListener,
                                public juce::TextEditor::Listener,
                                public TonverraInterfaceObserver
{
public:
    ProjectManagerComponent(AdvancedControlComponent* page, TonverraInterface* controller);
    ~ProjectManagerComponent() override;

    // width splits the label and control columns; buttonX is where the button row starts.
    void layoutSection(int width, int buttonX);
    void refreshList();
    // Renaming lasts exactly as long as the name editor exists.
    bool isRenaming() const { return nameEditor != nullptr; }

    void paint(juce::Graphics& g) override;
    void listChanged(TNList* list) override;
    void buttonClicked(juce::Button* button) override;
    bool dialogButtonClicked(int dialogId, int buttonIndex, bool& closeDialog) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void projectLoaded() override;

    std::unique_ptr<juce::Label> titleLabel;
    std::unique_ptr<TNList> projectList;
    std::unique_ptr<juce::TextButton> newButton, saveButton, renameButton, deleteButton;
    std::unique_ptr<juce::DrawableButton> helpButton;
    std::unique_ptr<juce::TextEditor> nameEditor;
    std::unique_ptr<juce::TextButton> okButton, cancelButton;

private:
    void refreshSections();
    void showCurrentProject();
    void relayout() { layoutSection(layoutWidth, buttonX); }

    TonverraInterface* const controller;
    AdvancedControlComponent* const page;
    // The defaults match the constructor's first layoutSection call.
    int layoutWidth = 300, buttonX = 400;
};
