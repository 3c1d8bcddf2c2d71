#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The list of the "*.lua" scripts of one folder (and of its subfolders) for a script editor: it finds
// the files, draws their names relative to the folder without ".lua" and keeps the selected one.
//
// Threading: message thread only.
class ScriptListModel : public juce::TableListBoxModel
{
public:
    explicit ScriptListModel(const juce::File& scriptFolder);

    // Called after the selection changed; previous is the empty path when nothing was selected.
    virtual void scriptSelectionChanged(const juce::File& newFile, const juce::File& previousFile) = 0;

    int getNumRows() override { return files.size(); }
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent& event) override;

    // Selects files[row], or nothing when row is out of range, and tells scriptSelectionChanged.
    void selectRow(int row);
    // The index of the listed file with this full path, else -1.
    int indexOfFile(const juce::File& file) const;
    const juce::File& getSelectedFile() const { return selectedFile; }
    const juce::File& getFolder() const { return folder; }
    const juce::Array<juce::File>& getFiles() const { return files; }
    // The file's path relative to the folder without its ".lua": "Helpers/Scales".
    juce::String displayName(const juce::File& file) const;

    void refreshFileList();
    // Deletes the selected script from disk and selects nothing; false, with the selection kept, when
    // nothing was selected or the file could not be deleted.
    bool deleteSelectedScript();

protected:
    const juce::File folder;
    juce::Array<juce::File> files;
    juce::File selectedFile;
};
