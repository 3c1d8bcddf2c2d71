#include "ui/dialogs/ChooseFile.h"

#include "ui/dialogs/Dialogs.h"

bool chooseFile(juce::Component& owner, FileDialog::Choose what, const juce::String& title,
                const juce::File& start, const juce::String& filters, FileDialog::Answer answer)
{
    // The refusal comes only while the owner exists.
    return FileDialog::open(owner, what, title, start, filters, std::move(answer),
                            [&owner](const juce::String& why) { showMessageDialog("Error", why, &owner); });
}
