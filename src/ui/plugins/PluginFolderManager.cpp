#include "ui/plugins/PluginFolderManager.h"

#include "hosting/vst2/VSTPluginFormat.h"
#include "platform/FileDialog.h"
#include "ui/toolkit/TNFonts.h"
#include "ui/toolkit/TNLookAndFeel.h"

namespace
{
juce::String defaultFolderList()
{
    const auto defaults = VSTPluginFormat::getDefaultFolders();
    juce::StringArray paths;
    for (int i = 0; i < defaults.getNumPaths(); ++i)
        paths.add(defaults[i].getFullPathName());
    return paths.isEmpty() ? juce::String("(none of them exists on this computer)")
                           : paths.joinIntoString(", ");
}
} // namespace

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
    model.onSelectionChange = [this]
    {
        updateRemoveButton();
    };
    note.reset(addLabel("The default plug-in folders are always scanned; add other folders below."));
    defaultFolders.reset(addLabel(defaultFolderList()));
    // Six folders under a long home folder are wider than the dialog: squeezed, and whole in the tooltip.
    defaultFolders->setMinimumHorizontalScale(0.7f);
    defaultFolders->setTooltip(defaultFolders->getText());
    for (auto* label : {note.get(), defaultFolders.get()})
    {
        label->setFont(sergoeFont(14.0f));
        label->setColour(juce::Label::textColourId, juce::Colour(0xff555555));
    }
    list = std::make_unique<juce::ListBox>("folders", &model);
    list->setColour(juce::ListBox::backgroundColourId, juce::Colours::white);
    addAndMakeVisible(list.get());
    list->updateContent();
    addButton.reset(addTextButton(this, "Add Folder", "Add Folder"));
    removeButton.reset(addTextButton(this, "Remove Folder", "Remove Folder"));
    saveButton.reset(addTextButton(this, "Save", "Save folders"));
    cancelButton.reset(addTextButton(this, "Cancel", "Close without saving"));
    updateRemoveButton();
    chooseFolder = []
    {
        return FileDialog::choose(FileDialog::Choose::folder, "Please select directory...",
                                  juce::File::getSpecialLocation(juce::File::userHomeDirectory));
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
    constexpr int lineHeight = 20;
    note->setBounds(5, 0, w - 10, lineHeight);
    defaultFolders->setBounds(5, lineHeight, w - 10, lineHeight);
    list->setBounds(5, 2 * lineHeight + 4, w - 10, h - 36 - 2 * lineHeight);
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
        updateRemoveButton();
    }
    else if (button == saveButton.get() || button == cancelButton.get())
    {
        if (button == saveButton.get())
            browserFolders = model.folders;
        // Deleting this closes the dialog that holds it; the browser hears of it as a deletion.
        delete this;
    }
}

void PluginFolderManager::updateRemoveButton()
{
    const int row = list != nullptr ? list->getSelectedRow() : -1;
    if (removeButton != nullptr)
        removeButton->setEnabled(row >= 0 && row < model.folders.size());
}
