#pragma once

#include "standalone/QVAudioDeviceSelectorComponent.h"
#include "ui/sections/SectionComponent.h"
#include "ui/toolkit/TNListeners.h"

#include <memory>

class TNHeaderComponent;

// The advanced page's "Audio Device" section: the audio device selector, with MIDI inputs, over the
// device manager of the engine's device-driven audio system.
//
// Threading: message thread only.
class AudioDeviceSettingsComponent : public SectionComponent, public TNHeaderListener
{
public:
    AudioDeviceSettingsComponent(ResourceArchive* resources, TonverraInterface* controller);
    ~AudioDeviceSettingsComponent() override;

    void resized() override;
    void helpButtonClicked() override;

    QVAudioDeviceSelectorComponent* getSelector() const { return selector.get(); }
    TNHeaderComponent* getHeader() const { return header.get(); }

    /** The engine's device manager; null when the controller has no device-driven audio system. */
    static juce::AudioDeviceManager* deviceManagerOf(TonverraInterface* controller);

private:
    std::unique_ptr<QVAudioDeviceSelectorComponent> selector;
    std::unique_ptr<TNHeaderComponent> header;
    bool layingOut = false;
};
