#pragma once

#include "app/TonverraInterface.h"
#include "ui/sections/SectionComponent.h"
#include "ui/toolkit/TNListeners.h"

class TNHeaderComponent;
class TNSlider;

// "MIDI Pitch Bend / Shift": pitch bends on or off, their range, the pitch shift and octave shortcuts for it.
//
// Threading: message thread; controlChangedByMidi may come on a host's thread under the message-manager lock.
class MIDIPitchComponent : public SectionComponent,
                           public juce::Button::Listener,
                           public juce::Slider::Listener,
                           public TNListListener,
                           public TonverraInterface::ControlObserver,
                           public TNHeaderListener
{
public:
    explicit MIDIPitchComponent(TonverraInterface* controller);
    ~MIDIPitchComponent() override;

    void refreshFromSettings();

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void listChanged(TNList*) override {}
    void controlChangedByMidi(int code, float value) override;
    void helpButtonClicked() override;

    std::unique_ptr<TNHeaderComponent> header;
    std::unique_ptr<juce::Label> bendsLabel, rangeLabel, shiftLabel, octaveLabel;
    std::unique_ptr<juce::TextButton> enabledButton, disabledButton;
    std::unique_ptr<TNSlider> rangeSlider, shiftSlider;
    std::vector<std::unique_ptr<juce::TextButton>> octaveButtons;
};
