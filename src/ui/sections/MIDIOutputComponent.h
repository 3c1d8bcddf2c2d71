#pragma once

#include "app/TonverraInterface.h"
#include "ui/main/MainComponent.h"
#include "ui/sections/SectionComponent.h"
#include "ui/toolkit/TNListeners.h"

class MIDIOutputListManager;
class PluginMidiMode;
class TNHeaderComponent;
class TNSlider;

// "MIDI Output": the velocity gain and curve of the recognised notes and where the MIDI goes: the route
// list in the standalone, the plug-in MIDI mode buttons on the plug-in layout.
//
// Threading: message thread; controlChangedByMidi may come on a host's thread under the message-manager lock.
class MIDIOutputComponent : public SectionComponent,
                            public juce::Button::Listener,
                            public juce::Slider::Listener,
                            public TonverraInterface::ControlObserver,
                            public TNListListener,
                            public TNHeaderListener,
                            public MainComponentObserver
{
public:
    MIDIOutputComponent(MainComponent* main, TonverraInterface* controller);
    ~MIDIOutputComponent() override;

    void refreshFromSettings();

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void listChanged(TNList* list) override;
    void controlChangedByMidi(int code, float value) override;
    void helpButtonClicked() override;

    std::unique_ptr<TNHeaderComponent> header;
    std::unique_ptr<juce::Label> gainLabel, curveLabel, routeLabel;
    std::unique_ptr<TNSlider> velocitySlider;
    std::unique_ptr<TNList> curveList, routeList;
    std::unique_ptr<juce::TextButton> enableButton, disableButton, virtualButton;
    std::unique_ptr<juce::ImageComponent> warningIcon;
    std::unique_ptr<MIDIOutputListManager> listManager;

private:
    void switchOnCurrentMode();

    MainComponent* const main;
    PluginMidiMode* const midiMode;
};
