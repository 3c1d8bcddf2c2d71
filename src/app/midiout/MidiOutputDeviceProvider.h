#pragma once

#include "audio/MidiOutputDevice.h"

// Lists the system's MIDI outputs and opens one of them. The route manager works through
// this interface so that it can run without a MIDI system.
//
// Threading: listing may run on a worker thread, opening on the message thread; an
// implementation must allow both at once.
class MidiOutputDeviceProvider
{
public:
    virtual ~MidiOutputDeviceProvider() = default;

    /** Names of all MIDI outputs, in the system's order. */
    virtual juce::StringArray getDeviceNames() = 0;

    /** Opens the output at the given position of a listing, provided the output there still has the
        given name (outputs come and go between listings); null otherwise or when opening fails. */
    virtual MidiOutputDevice::Ptr openDevice(int deviceIndex, const juce::String& name) = 0;
};

// The system's MIDI outputs (the ALSA sequencer on Linux).
class SystemMidiOutputDeviceProvider : public MidiOutputDeviceProvider
{
public:
    juce::StringArray getDeviceNames() override;
    MidiOutputDevice::Ptr openDevice(int deviceIndex, const juce::String& name) override;
};

// The framework keeps one ALSA client for all the MIDI inputs and outputs of the process, which its
// listings and openings make and let go without a lock of their own. Every listing and opening of
// ours holds this lock: the route managers list on worker threads, one per controller, while the
// message thread lists and opens.
juce::CriticalSection& midiSystemLock();
