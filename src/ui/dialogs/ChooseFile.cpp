#include "ui/dialogs/ChooseFile.h"

#include "ui/dialogs/Dialogs.h"

bool chooseFile(juce::Component& owner, FileDialog::Choose what, const juce::String& title,
                const juce::File& start, const juce::String& filters, FileDialog::Answer answer)
{
    // The refusal comes only while the owner exists. A notice is of a chooser that runs on: nothing failed.
    return FileDialog::open(
        owner, what, title, start, filters, std::move(answer),
        [&owner](const juce::String& said, FileDialog::Told kind)
        { showMessageDialog(kind == FileDialog::Told::fault ? "Error" : "File Chooser", said, &owner); });
}
