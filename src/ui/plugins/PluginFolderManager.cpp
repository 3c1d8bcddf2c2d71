#include "ui/plugins/PluginFolderManager.h"

#include "ui/toolkit/TNLookAndFeel.h"

void PluginFolderManager::PluginFolderListModel::addFolder(const juce::String& folder)
{
    folders.addIfNotAlreadyThere(folder);
}

void PluginFolderManager::PluginFolderListModel::paintListBoxItem(int row, juce::Graphics& g, int, int,
                                                                  bool selected)
{
    g.fillAll(selected ? accentColour : juce::Colour(0x00ffffff));
    if (row < 0 || row >= folders.size())
        return;
    g.setFont(juce::Font("sergoe", "Regular", 18.0f));
    g.setColour(selected ? juce::Colours::white : juce::Colour(0xff555555));
    g.drawSingleLineText(folders[row], 0, 14);
}

PluginFolderManager::PluginFolderManager(ResourceArchive* archive, juce::StringArray& folders)
    : TNComponent(archive), browserFolders(folders)
{
    model.folders = folders;
    list = std::make_unique<juce::ListBox>("folders", &model);
    list->setColour(juce::ListBox::backgroundColourId, juce::Colours::white);
    addAndMakeVisible(list.get());
    list->updateContent();
    addButton.reset(addTextButton(this, "Add Folder", "Add Folder"));
    removeButton.reset(addTextButton(this, "Remove Folder", "Remove Folder"));
    saveButton.reset(addTextButton(this, "Save", "Save folders"));
    cancelButton.reset(addTextButton(this, "Cancel", "Close without saving"));
    chooseFolder = []
    {
        juce::FileChooser chooser("Please select directory...",
                                  juce::File::getSpecialLocation(juce::File::userHomeDirectory));
        return chooser.browseForDirectory() ? chooser.getResult() : juce::File();
    };
    setSize(600, 400);
}

PluginFolderManager::~PluginFolderManager()
{
    list->setModel(nullptr);
}

void PluginFolderManager::resized()
{
    const int w = getWidth(), h = getHeight();
    list->setBounds(5, 0, w - 10, h - 32);
    addButton->setBounds(5, h - 27, 100, 22);
    removeButton->setBounds(110, h - 27, 100, 22);
    saveButton->setBounds(w - 210, h - 27, 100, 22);
    cancelButton->setBounds(w - 105, h - 27, 100, 22);
}

void PluginFolderManager::buttonClicked(juce::Button* button)
{
    if (button == addButton.get())
    {
        const auto folder = chooseFolder ? chooseFolder() : juce::File();
        if (folder != juce::File() && folder.getFullPathName().isNotEmpty())
        {
            model.addFolder(folder.getFullPathName());
            list->updateContent();
            list->repaint();
        }
    }
    else if (button == removeButton.get())
    {
        const int row = list->getSelectedRow();
        if (row >= 0 && row < model.folders.size())
        {
            model.folders.remove(row);
            list->updateContent();
            list->repaint();
        }
    }
    else if (button == saveButton.get() || button == cancelButton.get())
    {
        if (button == saveButton.get())
            browserFolders = model.folders;
        // Deleting this closes the dialog that holds it; the browser hears of it as a deletion.
        delete this;
    }
}
