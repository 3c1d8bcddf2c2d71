#pragma once

#include "ui/dialogs/DialogOverlayComponent.h"
#include "ui/dialogs/TNAlertWindow.h"

// The usual dialogs, shown over the main content component of the window that holds the owner (the
// first child of the owner's top-level component). They take their resource archive from the default
// look and feel, which must be the program's TNLookAndFeel while a dialog can appear.
//
// Dialogs made here belong to themselves and delete themselves when they close. Each returns the dialog,
// or null when the owner's window has no content component (the content is then deleted).
//
// Threading: message thread only.

/** The first child of the component's top-level component, or null. */
juce::Component* getContentComponent(juce::Component* component);

/** The resource archive of the default look and feel, or null when that is not the program's own. */
ResourceArchive* getDefaultResourceArchive();

DialogOverlayComponent* showDialog(DialogListener* listener, int dialogId, const juce::String& title,
                                   std::unique_ptr<juce::Component> content, juce::Component* owner,
                                   const juce::String& button1Text, const juce::String& button2Text = {},
                                   const juce::String& button3Text = {});

/** A text alert; button 1 takes the given colour, buttons 2 and 3 the accent colour. */
DialogOverlayComponent* showAlertDialog(DialogListener* listener, int dialogId, const juce::String& title,
                                        const juce::String& message, juce::Component* owner,
                                        const juce::String& button1Text, const juce::String& button2Text,
                                        const juce::String& button3Text, juce::Colour button1Colour);

/** "Ok" (button index 0) and "Cancel" (1). */
DialogOverlayComponent* showOkCancelDialog(DialogListener* listener, int dialogId, const juce::String& title,
                                           const juce::String& message, juce::Component* owner);

/** A notice with a single "Ok" that tells nobody. */
DialogOverlayComponent* showMessageDialog(const juce::String& title, const juce::String& message,
                                          juce::Component* owner);

/** An alert window that belongs to the caller until it closes itself; shown over the owner's main content
    when that exists. */
std::unique_ptr<TNAlertWindow> createAlertWindow(DialogListener* listener, int dialogId,
                                                 const juce::String& title, const juce::String& message,
                                                 juce::Component* owner, const juce::String& button1Text,
                                                 const juce::String& button2Text = {},
                                                 const juce::String& button3Text = {});
