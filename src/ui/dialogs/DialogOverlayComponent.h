#pragma once

#include "ui/toolkit/TNListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ResourceArchive;
class TNHeaderComponent;

// An overlay dialog drawn inside the main window: it darkens its parent and shows a light box with a
// title bar, a content component and up to three buttons, and reports the pressed button to a
// DialogListener by dialog id and button index.
//
// A dialog closes itself after a click (unless the listener keeps it open) and when its content is
// deleted elsewhere; it then removes itself from its parent and deletes itself. When it is destroyed
// while a listener is still attached, the listener hears the button index -1 once. A dialog that belongs
// to itself also deletes itself when it loses its parent (the window content it is shown on is deleted),
// without telling the listener, which may have gone with that content.
//
// Return clicks the first button, the default one; Escape clicks the last (the "Cancel" of "Ok" and
// "Cancel"), or closes a dialog without buttons. Keys reach the newest dialog of a window wherever the
// keyboard focus is, and a control under it that would take Return itself (a name editor, a button of the
// dialog it covers) does not keep the focus while the dialog is open; it has it back when the dialog closes.
//
// The box never grows past its parent: content larger than the room left for it scrolls inside the
// box, so the title and the buttons stay on screen while the dialog blocks every other click.
//
// Threading: message thread only.
class DialogOverlayComponent : public juce::Component,
                               public juce::Button::Listener,
                               public juce::ComponentListener,
                               private juce::FocusChangeListener
{
public:
    // The box itself: a plain light panel that holds the header, the content and the buttons.
    class DialogBackground : public juce::Component
    {
    public:
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xffececec)); }
    };

    // The space the box keeps free on every side of its parent.
    static constexpr int parentMargin = 10;

    // Buttons are made only for texts that are not empty.
    DialogOverlayComponent(DialogListener* listener, int dialogId, std::unique_ptr<juce::Component> content,
                           ResourceArchive* resources, const juce::String& title,
                           const juce::String& button1Text, const juce::String& button2Text = {},
                           const juce::String& button3Text = {});
    ~DialogOverlayComponent() override;

    int getDialogId() const { return dialogId; }
    juce::Component* getContent() const { return content.get(); }
    juce::Component* getBox() const { return background.get(); }
    // The window onto the content inside the box; it scrolls when the content does not fit.
    juce::Viewport* getContentView() const { return view.get(); }
    TNHeaderComponent* getHeader() const { return header.get(); }
    // Button 0, 1 or 2; null when that button has no text.
    juce::TextButton* getButton(int index) const;
    // Marks a dialog that nobody else deletes (see above); called once it has its parent.
    void setOwnedByItself() { ownedByItself = true; }

    void paint(juce::Graphics& g) override;
    void parentHierarchyChanged() override;
    void parentSizeChanged() override;
    void buttonClicked(juce::Button* button) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted(juce::Component& component) override;

private:
    class Keys;

    // Return (the default button) or Escape.
    void answerKey(bool isReturn);
    void globalFocusChanged(juce::Component* focused) override;
    // Whether the control is in this dialog or in a component that lies above it (a newer dialog).
    bool isOwnOrAbove(juce::Component& focused) const;
    void watchWindow();
    void takeFocus();
    void giveFocusBack();

    void layoutBox();
    void centreBox();
    void fillParent();
    void closeAndDelete();

    DialogListener* listener;
    const int dialogId;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<DialogBackground> background;
    std::unique_ptr<juce::Viewport> view;
    std::unique_ptr<TNHeaderComponent> header;
    std::unique_ptr<juce::TextButton> button1, button2, button3;
    bool ownedByItself = false;
    // The top-level component whose keys this dialog hears.
    juce::Component::SafePointer<juce::Component> window;
    // The control that had the keyboard focus before this dialog took it; it gets it back.
    juce::Component::SafePointer<juce::Component> focusBefore;
    // Hears the keys of this dialog and of its window.
    std::unique_ptr<Keys> keys;

    JUCE_DECLARE_NON_COPYABLE(DialogOverlayComponent)
};
