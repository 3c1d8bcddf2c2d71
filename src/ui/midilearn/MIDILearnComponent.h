#pragma once

#include "ui/midilearn/MIDILearnButton.h"
#include "ui/toolkit/TNComponent.h"

#include <memory>
#include <vector>

class AdvancedControlComponent;

// The MIDI learn overlay of the advanced page: it darkens the page and lays one learn button over the
// control of each of the ten learnable settings; at most one of them is armed at a time. Backspace
// clears the armed setting's binding. Its own toggle, over the MIDI settings section's "MIDI Learn"
// button, deletes the overlay; the page learns of it as the overlay's component listener. Closing leaves
// an armed learn target armed.
//
// Threading: message thread only.
class MIDILearnComponent : public TNComponent, public juce::Button::Listener, public juce::KeyListener
{
public:
    MIDILearnComponent(AdvancedControlComponent* page, TonverraInterface* controller);
    ~MIDILearnComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;

    /** The learn buttons in creation order; the armed one, or null. */
    const std::vector<std::unique_ptr<MIDILearnButton>>& getLearnButtons() const { return learnButtons; }
    MIDILearnButton* getArmedButton() const { return armedButton; }
    juce::TextButton& getCloseToggle() { return *closeToggle; }

private:
    TonverraInterface* const controller;
    std::unique_ptr<juce::TextButton> closeToggle;
    std::vector<std::unique_ptr<MIDILearnButton>> learnButtons;
    MIDILearnButton* armedButton = nullptr;
    juce::Component::SafePointer<juce::Component> placeHolder, keyHost;
};
