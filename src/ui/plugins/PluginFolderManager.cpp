/*
 * Lets the user edit a working copy of the plug-in browser's extra scan folders in a list, above a
 * note and a label naming the default folders. Add asks `chooseFolder` for a folder, and the
 * answer arrives later through a `SafePointer`. Remove drops the selected row, and the Remove
 * button is enabled only while a row is selected. Save copies the working copy over the browser's
 * array. Save and Cancel both delete the editor.
 */
#include "ui/plugins/PluginFolderManager.h"

#include "hosting/vst2/VSTPluginFormat.h"
#include "ui/dialogs/ChooseFile.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/toolkit/TNFonts.h"
#include "ui/toolkit/TNLookAndFeel.h"

namespace
{
// Joins the default search path's folders with ", ". When the path holds no folder at all, the
// label shows a sentence saying so instead of staying blank.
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
    // `addIfNotAlreadyThere` compares case-sensitively, so "/Plugins" and "/plugins" are both
    // kept, but the same string twice is stored once.
    folders.addIfNotAlreadyThere(folder);
}

void PluginFolderManager::PluginFolderListModel::paintListBoxItem(int row, juce::Graphics& g, int, int,
                                                                  bool selected)
{
    // The fill runs before the row check, so a row past the last folder still gets its background.
    // The unselected colour has alpha 0, which leaves the list's white showing.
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
    // Edits go to this copy only, so Cancel leaves the browser's list as it was.
    model.folders = folders;
    // Any change of selection re-checks whether Remove has a row to act on.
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
    // The list draws through `model`. The destructor detaches it before the members are torn down.
    list = std::make_unique<juce::ListBox>("folders", &model);
    list->setColour(juce::ListBox::backgroundColourId, juce::Colours::white);
    addAndMakeVisible(list.get());
    list->updateContent();
    addButton.reset(addTextButton(this, "Add Folder", "Add Folder"));
    removeButton.reset(addTextButton(this, "Remove Folder", "Remove Folder"));
    saveButton.reset(addTextButton(this, "Save", "Save folders"));
    cancelButton.reset(addTextButton(this, "Cancel", "Close without saving"));
    // This is the first call after `removeButton` exists. Calls made before it are harmless
    // because of the null checks in `updateRemoveButton`.
    updateRemoveButton();
    // The default chooser opens on the user's home folder. The member is public, so another
    // chooser can be put in its place.
    chooseFolder = [this](FileDialog::Answer answer)
    {
        chooseFile(*this, FileDialog::Choose::folder, "Please select directory...",
                   juce::File::getSpecialLocation(juce::File::userHomeDirectory), {}, std::move(answer));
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
    // With a height of 400 the list starts at 44 and is 324 high, ending at 368. That leaves 5
    // pixels above the button row at 373.
    list->setBounds(5, 2 * lineHeight + 4, w - 10, h - 36 - 2 * lineHeight);
    addButton->setBounds(5, h - 27, 100, 22);
    removeButton->setBounds(110, h - 27, 100, 22);
    // Save and Cancel are pinned to the right edge. With a width of 600 they sit at 390 and 495,
    // and Cancel ends 5 pixels from the edge.
    saveButton->setBounds(w - 210, h - 27, 100, 22);
    cancelButton->setBounds(w - 105, h - 27, 100, 22);
}

void PluginFolderManager::buttonClicked(juce::Button* button)
{
    if (button == addButton.get())
    {
        // The editor may be closed, with the page behind it, before the answer comes.
        if (chooseFolder)
            chooseFolder(
                [self = juce::Component::SafePointer<PluginFolderManager>(this)](const juce::File& folder)
                {
                    if (self != nullptr)
                        self->addChosenFolder(folder);
                });
    }
    else if (button == removeButton.get())
    {
        // Only a row inside the working copy is removed. The button state is re-checked either
        // way, since removing a row shifts the rows below it up.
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
        // Nothing may touch a member after `delete this`, so it is the last statement on this
        // path.
        if (button == saveButton.get())
            browserFolders = model.folders;
        // Deleting this closes the dialog that holds it; the browser hears of it as a deletion.
        delete this;
    }
}

void PluginFolderManager::addChosenFolder(const juce::File& folder)
{
    // A cancelled chooser answers with a default `File`, which is ignored without any message.
    if (folder == juce::File() || folder.getFullPathName().isEmpty())
        return;
    // Only a folder that is there is scanned, and the settings keep the list with ";" between folders.
    const auto path = folder.getFullPathName();
    // A path such as "/a;b" is refused even though it exists. The message picks its reason in
    // order: a folder containing ';', then an existing file, then a path that does not exist.
    if (!folder.isDirectory() || path.containsChar(';'))
    {
        showMessageDialog("Error",
                          "\"" + path + "\" cannot be added: " +
                              (folder.isDirectory()    ? "the list cannot keep a name with \";\" in it."
                               : folder.existsAsFile() ? "it is a file, not a folder."
                                                       : "no such folder exists."),
                          this);
        return;
    }
    // A folder that is already listed leaves the list unchanged, and no message is shown.
    model.addFolder(path);
    list->updateContent();
    list->repaint();
}

void PluginFolderManager::updateRemoveButton()
{
    // The null checks let this run from the selection callback before the list or the button has
    // been made.
    const int row = list != nullptr ? list->getSelectedRow() : -1;
    if (removeButton != nullptr)
        removeButton->setEnabled(row >= 0 && row < model.folders.size());
}
