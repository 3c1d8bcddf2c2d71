#pragma once

#include "ui/dialogs/AlertComponent.h"
#include "ui/dialogs/DialogOverlayComponent.h"

// An alert whose text may change while it is shown (the progress window of a worker thread).
//
// Threading: message thread only.
class TNAlertWindow
{
public:
    virtual ~TNAlertWindow() = default;
    // The component that is on screen.
    virtual juce::Component* getComponent() = 0;
    virtual void setMessage(const juce::String& text) = 0;
    // Every text on one line of this width, cut short where longer: the window keeps its size.
    virtual void keepMessageOnOneLine(int width) = 0;
};

class TNAlertWindowImplementation : public TNAlertWindow, public DialogOverlayComponent
{
public:
    TNAlertWindowImplementation(DialogListener* listener, int dialogId, std::unique_ptr<AlertComponent> alert,
                                ResourceArchive* resources, const juce::String& title,
                                const juce::String& button1Text, const juce::String& button2Text = {},
                                const juce::String& button3Text = {});

    juce::Component* getComponent() override { return this; }
    void setMessage(const juce::String& text) override;
    void keepMessageOnOneLine(int width) override;
    AlertComponent* getAlert() const { return alert; }

private:
    AlertComponent* alert; // the dialog's content, owned by the dialog
};
