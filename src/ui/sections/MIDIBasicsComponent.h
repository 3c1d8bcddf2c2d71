#pragma once

#include "app/TonverraInterface.h"
#include "ui/sections/SectionComponent.h"
#include "ui/toolkit/TNListeners.h"

class AdvancedControlComponent;
class TNHeaderComponent;

// "MIDI Settings": polyphonic or monophonic recognition, the sustain-pedal mode and, in the standalone,
// the way into MIDI learn. Shows the project settings and changes them only through the controller.
//
// Threading: message thread; controlChangedByMidi may come on a host's thread under the message-manager lock.
class MIDIBasicsComponent : public SectionComponent,
                            public juce::Button::Listener,
                            public juce::Slider::Listener,
                            public TNListListener,
                            public TonverraInterface::ControlObserver,
                            public TNHeaderListener
{
public:
    MIDIBasicsComponent(TonverraInterface* controller, AdvancedControlComponent* page);
    ~MIDIBasicsComponent() override;

    void refreshFromSettings();

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider*) override {}
    void listChanged(TNList* list) override;
    void controlChangedByMidi(int code, float value) override;
    void helpButtonClicked() override;

    std::unique_ptr<TNHeaderComponent> header;
    std::unique_ptr<juce::Label> typeLabel, sustainLabel, learnLabel;
    std::unique_ptr<juce::TextButton> polyphonicButton, monophonicButton, learnButton;
    std::unique_ptr<TNList> sustainList;

private:
    AdvancedControlComponent* const page;
};
