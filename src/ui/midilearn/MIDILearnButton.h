#pragma once

#include "app/TonverraInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One learnable setting's button in the MIDI learn overlay: it lies over the setting's control (or over
// the span from its first to its last button), shows the controller bound to the setting and, while
// switched on, arms learning so that the next controller message binds to the setting. Switching it off
// removes the setting's binding.
//
// Threading: message thread only; the controller notifies controlChangedByMidi there.
class MIDILearnButton : public juce::Button,
                        public juce::Button::Listener,
                        public juce::ComponentListener,
                        public TonverraInterface::ControlObserver
{
public:
    /** end, when given, is the last control of a row of buttons that the learn button spans. */
    MIDILearnButton(juce::Component* target, juce::Component* end, int code, TonverraInterface* controller);
    ~MIDILearnButton() override;

    int getCode() const { return code; }
    /** The text shown now: "Waiting for CC..", "Not Assigned" or "CC #" and the bound controller. */
    juce::String getCaption() const;
    /** The font the caption is drawn in. */
    static juce::Font getCaptionFont();
    /** Covers the target control with a margin of one pixel; needs a parent and a target. */
    void place();

    void paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown) override;
    void buttonClicked(juce::Button* button) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void controlChangedByMidi(int code, float normalisedValue) override;

private:
    // The sections own the covered controls; they may go before the overlay does.
    juce::Component::SafePointer<juce::Component> target, end;
    const int code;
    TonverraInterface* const controller;
};
