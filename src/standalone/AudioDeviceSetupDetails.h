#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// The device manager of the audio device settings and the channel limits they keep to; channels are
// never offered as stereo pairs.
struct AudioDeviceSetupDetails
{
    juce::AudioDeviceManager* manager = nullptr;
    int minNumInputChannels = 1, maxNumInputChannels = 2;
    int minNumOutputChannels = 0, maxNumOutputChannels = 2;
};
