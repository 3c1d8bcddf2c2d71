#include "ui/dialogs/ChooseFile.h"

#include "ui/dialogs/Dialogs.h"

bool chooseFile(juce::Component& owner, FileDialog::Choose what, const juce::String& title,
                const juce::File& start, const juce::String& filters, FileDialog::Answer answer)
{
    // What is told comes over the owner while it exists; that a chooser was closed as its owner went comes
    // over the window that held it, where that is still there (not where a host closed the plug-in's editor).
    const juce::Component::SafePointer<juce::Component> page(&owner), window(owner.getTopLevelComponent());
    return FileDialog::open(
        owner, what, title, start, filters, std::move(answer),
        [page, window](const juce::String& said, FileDialog::Told kind)
        {
            auto* over = kind == FileDialog::Told::closed ? window.getComponent() : page.getComponent();
            // A notice is of a chooser that runs on or was closed: nothing failed.
            if (over != nullptr)
                showMessageDialog(kind == FileDialog::Told::fault ? "Error" : "File Chooser", said, over);
        });
}
