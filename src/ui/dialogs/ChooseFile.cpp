#include "ui/dialogs/ChooseFile.h"

#include "ui/dialogs/Dialogs.h"
#include "ui/toolkit/TNLookAndFeel.h"

namespace
{
// The buttons of the box that says the chooser open already shows no window: "Open New" (the default)
// closes it and opens a new one for the page that asked, where it still shows none; "Wait" leaves it. It
// goes with its box.
class OpenNewOrWait : public DialogListener
{
public:
    explicit OpenNewOrWait(std::function<void()> openNew) : reopen(std::move(openNew)) {}

    bool dialogButtonClicked(int, int buttonIndex, bool&) override
    {
        const auto again = buttonIndex == 0 ? reopen : std::function<void()>();
        delete this;
        if (again)
            again();
        return false; // gone: the box tells it nothing more
    }

private:
    std::function<void()> reopen;
};
} // namespace

bool chooseFile(juce::Component& owner, FileDialog::Choose what, const juce::String& title,
                const juce::File& start, const juce::String& filters, FileDialog::Answer answer)
{
    // What is told comes over the owner while it exists; that a chooser was closed as its owner went comes
    // over the window that held it, where that is still there (not where a host closed the plug-in's editor).
    const juce::Component::SafePointer<juce::Component> page(&owner), window(owner.getTopLevelComponent());
    // The box that says the chooser shows no window or has not opened in time, while it is on screen: it
    // goes once that is untrue.
    const auto noWindowBox = std::make_shared<juce::Component::SafePointer<juce::Component>>();
    return FileDialog::open(
        owner, what, title, start, filters, answer,
        [page, window, what, title, start, filters, answer, noWindowBox](const juce::String& said,
                                                                         FileDialog::Told kind)
        {
            if (kind == FileDialog::Told::showsWindowOrEnded)
            {
                delete noWindowBox->getComponent();
                return;
            }
            auto* over = kind == FileDialog::Told::closed ? window.getComponent() : page.getComponent();
            if (over == nullptr)
                return;
            if (kind == FileDialog::Told::showsNoWindow)
            {
                // A chooser that never shows a window (a hung desktop's) would otherwise stand in the way
                // of every later one.
                *noWindowBox =
                    showAlertDialog(new OpenNewOrWait(
                                        [=]
                                        {
                                            *noWindowBox = nullptr; // closing with its click
                                            // The chooser may have answered or shown its window since
                                            // the last look, which would have taken the box away.
                                            if (!FileDialog::showsNoWindow())
                                                return;
                                            FileDialog::close();
                                            if (page != nullptr)
                                                chooseFile(*page, what, title, start, filters, answer);
                                        }),
                                    -1, "File Chooser", said + " Open New closes it and opens a new one.",
                                    over, "Open New", "Wait", {}, accentColour);
                return;
            }
            // A notice is of a chooser that runs on or was closed: nothing failed.
            auto* box =
                showMessageDialog(kind == FileDialog::Told::fault ? "Error" : "File Chooser", said, over);
            if (kind == FileDialog::Told::notice)
                *noWindowBox = box;
        });
}
