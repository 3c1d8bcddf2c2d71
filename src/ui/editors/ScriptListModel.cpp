/*
 * Lists the .lua scripts under one folder, found recursively and sorted by display name, for a
 * table whose column 1 shows the names. Selection goes through selectRow, which records the new
 * file and reports the old and new files to the subclass. Deleting a script clears the selection
 * and scans the folder again.
 */
#include "ui/editors/ScriptListModel.h"

#include "ui/toolkit/TNFonts.h"

#include <algorithm>

ScriptListModel::ScriptListModel(const juce::File& scriptFolder) : folder(scriptFolder)
{
    // Made if missing, so the scan below runs on an existing folder.
    folder.createDirectory();
    refreshFileList();
}

void ScriptListModel::paintRowBackground(juce::Graphics& g, int, int, int, bool selected)
{
    g.fillAll(selected ? juce::Colour(0xff808080) : juce::Colour(0x00ffffff));
}

void ScriptListModel::paintCell(juce::Graphics& g, int row, int columnId, int, int, bool selected)
{
    if (columnId != 1 || !juce::isPositiveAndBelow(row, files.size()))
        return;
    g.setFont(sergoeFont(18.0f));
    g.setColour(selected ? juce::Colour(0xffffffff) : juce::Colour(0xff555555));
    g.drawSingleLineText(displayName(files[row]), 10, 14, juce::Justification::left);
}

void ScriptListModel::cellClicked(int row, int, const juce::MouseEvent&)
{
    selectRow(row);
}

void ScriptListModel::selectRow(int row)
{
    const auto previous = selectedFile;
    // An out-of-range row, such as -1, selects nothing and reports the empty path.
    selectedFile = juce::isPositiveAndBelow(row, files.size()) ? files[row] : juce::File();
    scriptSelectionChanged(selectedFile, previous);
}

int ScriptListModel::indexOfFile(const juce::File& file) const
{
    // Exact paths: on a case-sensitive file system "a.lua" and "A.lua" are two scripts.
    for (int i = 0; i < files.size(); ++i)
        if (files[i].getFullPathName() == file.getFullPathName())
            return i;
    return -1;
}

juce::String ScriptListModel::displayName(const juce::File& file) const
{
    // Drops the four characters of the extension the scan matched: "Helpers/Scales.lua" gives
    // "Helpers/Scales".
    return file.getRelativePathFrom(folder).dropLastCharacters(4);
}

void ScriptListModel::refreshFileList()
{
    files = folder.findChildFiles(juce::File::findFiles, true, "*.lua");
    // The directory order of this file system is arbitrary: the list shows the names alphabetically.
    std::sort(files.begin(), files.end(),
              [this](const juce::File& a, const juce::File& b)
              { return displayName(a).compareNatural(displayName(b)) < 0; });
}

bool ScriptListModel::deleteSelectedScript()
{
    if (selectedFile == juce::File() || !selectedFile.deleteFile())
        return false;
    selectedFile = juce::File();
    refreshFileList();
    return true;
}
