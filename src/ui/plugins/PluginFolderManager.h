#pragma once

#include "platform/FileDialog.h"
#include "ui/toolkit/TNComponent.h"

#include <functional>
#include <memory>

// The editor of the plug-in browser's extra scan folders, shown in a dialog: it edits a working copy
// and hands it to the browser on Save. Closing it, either way, deletes it. A note above the list names
// the default folders, which every scan looks in whatever the list holds.
//
// Threading: message thread only.
class PluginFolderManager : public TNComponent, public juce::Button::Listener
{
public:
    class PluginFolderListModel : public juce::ListBoxModel
    {
    public:
        /** Appends the folder unless an equal path is there already. */
        void addFolder(const juce::String& folder);
        int getNumRows() override { return folders.size(); }
        void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
        void selectedRowsChanged(int) override
        {
            if (onSelectionChange)
                onSelectionChange();
        }

        juce::StringArray folders;
        std::function<void()> onSelectionChange;
    };

    /** folders is the browser's list, which Save replaces. */
    PluginFolderManager(ResourceArchive* resources, juce::StringArray& folders);
    ~PluginFolderManager() override;

    void resized() override;
    void buttonClicked(juce::Button* button) override;

    /** Asks the user for a folder and returns; the answer comes later, an invalid file when the user
        cancels. A native chooser by default. */
    std::function<void(FileDialog::Answer)> chooseFolder;

    const juce::StringArray& getWorkingCopy() const { return model.folders; }
    juce::ListBox& getList() { return *list; }
    juce::Label& getNote() { return *note; }
    juce::Label& getDefaultFolderList() { return *defaultFolders; }
    juce::TextButton* getAddButton() const { return addButton.get(); }
    juce::TextButton* getRemoveButton() const { return removeButton.get(); }
    juce::TextButton* getSaveButton() const { return saveButton.get(); }
    juce::TextButton* getCancelButton() const { return cancelButton.get(); }

private:
    // "Remove Folder" works on the selected folder: without one it is disabled.
    void updateRemoveButton();
    void addChosenFolder(const juce::File& folder);

    juce::StringArray& browserFolders;
    PluginFolderListModel model;
    std::unique_ptr<juce::Label> note, defaultFolders;
    std::unique_ptr<juce::ListBox> list;
    std::unique_ptr<juce::TextButton> addButton, removeButton, saveButton, cancelButton;
};
