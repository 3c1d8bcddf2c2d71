/*
 * Helpers that put dialogs over the content component of the window holding an owner. showDialog
 * does the checks and the adding for every overlay dialog, showAlertDialog wraps a message in an
 * AlertComponent and colours its buttons, and the Ok/Cancel and message forms fix the button texts
 * on top of that. createAlertWindow builds a TNAlertWindowImplementation in the same place, but
 * hands ownership to the caller instead.
 */
#include "ui/dialogs/Dialogs.h"

#include "ui/toolkit/TNLookAndFeel.h"

juce::Component* getContentComponent(juce::Component* component)
{
    if (component == nullptr)
        return nullptr;
    auto* top = component->getTopLevelComponent();
    // A top-level component without children yields null, so the dialog helpers then show nothing.
    return top->getNumChildComponents() > 0 ? top->getChildComponent(0) : nullptr;
}

ResourceArchive* getDefaultResourceArchive()
{
    auto* lookAndFeel = dynamic_cast<TNLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    return lookAndFeel != nullptr ? lookAndFeel->getResources() : nullptr;
}

DialogOverlayComponent* showDialog(DialogListener* listener, int dialogId, const juce::String& title,
                                   std::unique_ptr<juce::Component> content, juce::Component* owner,
                                   const juce::String& button1Text, const juce::String& button2Text,
                                   const juce::String& button3Text)
{
    auto* mainContent = getContentComponent(owner);
    auto* resources = getDefaultResourceArchive();
    jassert(resources != nullptr);
    // When this returns null, the content is destroyed as the unique_ptr goes out of scope.
    if (mainContent == nullptr || resources == nullptr || content == nullptr)
        return nullptr;

    auto* dialog = new DialogOverlayComponent(listener, dialogId, std::move(content), resources, title,
                                              button1Text, button2Text, button3Text);
    // Made visible first because addChildComponent leaves visibility as it is; adding the child
    // then makes the dialog fill its parent, lay out its box and take the focus.
    dialog->setVisible(true);
    mainContent->addChildComponent(dialog);
    // Only marked once it has a parent: from then on, losing that parent makes it delete itself.
    dialog->setOwnedByItself();
    return dialog;
}

DialogOverlayComponent* showAlertDialog(DialogListener* listener, int dialogId, const juce::String& title,
                                        const juce::String& message, juce::Component* owner,
                                        const juce::String& button1Text, const juce::String& button2Text,
                                        const juce::String& button3Text, juce::Colour button1Colour)
{
    auto* dialog = showDialog(listener, dialogId, title, std::make_unique<AlertComponent>(message), owner,
                              button1Text, button2Text, button3Text);
    if (dialog == nullptr)
        return nullptr;
    // Missing buttons give null and are skipped; for example, a two-button alert colours index 0
    // with button1Colour and index 1 with accentColour.
    for (int i = 0; i < 3; ++i)
        if (auto* button = dialog->getButton(i))
            button->setColour(juce::TextButton::buttonColourId, i == 0 ? button1Colour : accentColour);
    return dialog;
}

DialogOverlayComponent* showOkCancelDialog(DialogListener* listener, int dialogId, const juce::String& title,
                                           const juce::String& message, juce::Component* owner)
{
    // Ok is button 0, so Return picks it; Cancel is the last button, so Escape picks it.
    return showAlertDialog(listener, dialogId, title, message, owner, "Ok", "Cancel", {}, accentColour);
}

DialogOverlayComponent* showMessageDialog(const juce::String& title, const juce::String& message,
                                          juce::Component* owner)
{
    // With no listener and id -1, closing it tells nobody.
    return showAlertDialog(nullptr, -1, title, message, owner, "Ok", {}, {}, accentColour);
}

std::unique_ptr<TNAlertWindow> createAlertWindow(DialogListener* listener, int dialogId,
                                                 const juce::String& title, const juce::String& message,
                                                 juce::Component* owner, const juce::String& button1Text,
                                                 const juce::String& button2Text,
                                                 const juce::String& button3Text)
{
    // Unlike showDialog, this neither checks the archive nor gives up without a content component;
    // the window is then returned without a parent.
    auto window = std::make_unique<TNAlertWindowImplementation>(
        listener, dialogId, std::make_unique<AlertComponent>(message), getDefaultResourceArchive(), title,
        button1Text, button2Text, button3Text);
    window->setVisible(true);
    if (auto* mainContent = getContentComponent(owner))
        mainContent->addChildComponent(window.get());
    return window;
}
