#pragma once

#include "audio/MidiOutputDevice.h"

#include <juce_audio_basics/juce_audio_basics.h>

class InternalAudioSystem;
class Processor2;

// The engine's audio service: owns the timing of audio blocks, runs its clients once per
// block with the block's audio and MIDI, and sends MIDI out. Implemented by the device-driven
// JuceAudioSystem and by the plug-in's host-fed system.
//
// Threading: clients are added and removed and the MIDI output is set on the message thread;
// MIDI is sent at once from the message thread (or any thread); blocks run on the audio thread.
class AudioSystem
{
public:
    virtual ~AudioSystem() = default;

    /** Non-null when the system owns its devices; a host-fed system answers null. */
    virtual InternalAudioSystem* getInternalAudioSystem() = 0;

    /** Load between 0 and 1. */
    virtual float getCpuLoad() = 0;
    virtual int getSampleRate(bool input) = 0;
    virtual int getBlockSize(bool input) = 0;

    /** The client takes part in every later block and is prepared before its first one.
        The caller keeps it alive while it is registered. Null is ignored. */
    virtual void addClient(Processor2* client) = 0;
    /** After return the client is in no block. Null is ignored. */
    virtual void removeClient(Processor2* client) = 0;

    /** Sends the message out and to the clients: while blocks run it joins a coming block ahead
        of the clients and leaves with that block's MIDI, so each message leaves once. */
    virtual void sendMidiNow(const juce::MidiMessage& message) = 0;
    /** Null for none. */
    virtual void setMidiOutput(MidiOutputDevice::Ptr device) = 0;
};
