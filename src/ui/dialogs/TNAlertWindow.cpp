/*
 * Shows an AlertComponent inside a DialogOverlayComponent that owns it, and forwards message
 * changes to it through a raw pointer kept while ownership passes to the base class.
 */
#include "ui/dialogs/TNAlertWindow.h"

namespace
{
std::unique_ptr<juce::Component> keepPointer(std::unique_ptr<AlertComponent> alert, AlertComponent*& kept)
{
    // The pointer is taken while the unique_ptr still holds the content, before ownership moves
    // into the base constructor, so alert is set before the base class receives the content.
    kept = alert.get();
    return alert;
}
} // namespace

TNAlertWindowImplementation::TNAlertWindowImplementation(
    DialogListener* listener, int dialogId, std::unique_ptr<AlertComponent> alertContent,
    ResourceArchive* resources, const juce::String& title, const juce::String& button1Text,
    const juce::String& button2Text, const juce::String& button3Text)
    : DialogOverlayComponent(listener, dialogId, keepPointer(std::move(alertContent), alert), resources,
                             title, button1Text, button2Text, button3Text)
{
}

void TNAlertWindowImplementation::setMessage(const juce::String& text)
{
    alert->setMessage(text);
}

void TNAlertWindowImplementation::keepMessageOnOneLine(int width)
{
    alert->keepOneLine(width);
}
