#pragma once

#include "audio/AudioSystem.h"

#include <juce_audio_devices/juce_audio_devices.h>

// Base of the audio systems that open their own devices through the framework's device
// manager. Threading as for AudioSystem; these operations run on the message thread.
class InternalAudioSystem : public AudioSystem
{
public:
    InternalAudioSystem* getInternalAudioSystem() override { return this; }

    virtual juce::AudioDeviceManager* getDeviceManager() = 0;

    /** Stores the preferred block size; the device's own size is not changed by it. */
    virtual void setBlockSize(int blockSize) = 0;
    virtual int getDefaultBlockSize() = 0;
    virtual bool hasSeparateInputAndOutput() = 0;
    /** The error text of opening the devices; empty when they opened. */
    virtual juce::String getLastError() = 0;
    /** Channels switched on in the current set-up, on the input or the output side. */
    virtual int getNumActiveChannels(bool input) = 0;
};
