/*
 * A text editor holds the file parameter's path, and a TNList below it holds the entries of the
 * folder that path names. Each edit writes the text into the parameter at once; an absolute path
 * also refills the list and selects the entry with the path's file name. Picking from the list
 * writes a path back into the editor, and that edit later takes the same typing path.
 */
#include "ui/params/ParameterFileBrowser.h"

#include "ui/toolkit/TNLookAndFeel.h"

ParameterFileBrowser::ParameterFileBrowser(int parameterIndex, ResourceArchive* archive,
                                           Parameterized::Ptr object)
    : ParameterWidget(archive, std::move(object), parameterIndex)
{
    // A password character of 0 shows the text unmasked.
    editor = std::make_unique<juce::TextEditor>(juce::String(), (juce::juce_wchar)0);
    addAndMakeVisible(editor.get());
    editor->addListener(this);

    list = std::make_unique<TNList>(resources);
    TNLookAndFeel::markAsFileNames(*list->comboBox);
    addAndMakeVisible(list.get());
    list->addListener(this);

    editor->setBounds(12, 8, 276, 24);
    list->setBounds(12, 38, 276, 24);

    nameLabel.reset(addLabel(displayName()));
    nameLabel->setBounds(0, 68, 300, 15);
    nameLabel->setJustificationType(juce::Justification::centred);
    nameLabel->setColour(juce::Label::textColourId, juce::Colour(0xff555555));

    setSize(300, 82);
    refreshFromParameter();
}

ParameterFileBrowser::~ParameterFileBrowser()
{
    editor->removeListener(this);
}

void ParameterFileBrowser::refreshFromParameter()
{
    editor->setText(parameterized->getParameterText(index), true);
}

void ParameterFileBrowser::textEditorTextChanged(juce::TextEditor&)
{
    const auto text = editor->getText();
    parameterized->setParameterText(index, text);
    // A relative name leaves the list as it is.
    if (!juce::File::isAbsolutePath(text))
        return;

    // Cleared before the existence check, so a path that names nothing leaves both lists empty.
    list->comboBox->clear(juce::dontSendNotification);
    list->selectionList->clear();

    const juce::File named(text);
    if (named.getFullPathName().isEmpty() || !named.exists())
        return;
    const auto folder = named.isDirectory() ? named : named.getParentDirectory();
    juce::Array<juce::File> entries;
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        entries.add(entry.getFile());

    // Ids start at 1 because a combo box treats id 0 as no selection. Entry i has id i + 1 in both
    // lists.
    int id = 1;
    for (const auto& entry : entries)
    {
        list->comboBox->addItem(entry.getFileName(), id);
        list->selectionList->addItem(entry.getFileName(), id);
        ++id;
    }
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].getFileName() == named.getFileName())
            list->setSelectedId(i + 1, false);
}

// Tries the entry as a child of the path first, which descends when the path is a folder, then as
// a sibling. For example, with "/music/a.wav" and "b.wav" picked, "/music/a.wav/b.wav" does not
// exist, so "/music/b.wav" is used.
void ParameterFileBrowser::listChanged(TNList*)
{
    const auto name = list->getText();
    const juce::String text = editor->getText();
    if (!juce::File::isAbsolutePath(text) || name.isEmpty())
        return;
    const juce::File base(text);
    const auto child = base.getChildFile(name);
    const auto sibling = base.getParentDirectory().getChildFile(name);
    if (child.getFullPathName().isNotEmpty() && child.exists())
        editor->setText(child.getFullPathName(), true);
    else if (sibling.getFullPathName().isNotEmpty() && sibling.exists())
        editor->setText(sibling.getFullPathName(), true);
}
