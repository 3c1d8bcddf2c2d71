#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// Owner of one open MIDI output; the output closes when the last holder lets go.
//
// Threading: sendMessageNow may be called on any thread, the audio thread included; sends
// from several threads are serialised by a short spin lock so that their bytes never
// interleave in the system's MIDI encoder. The last reference should be dropped off the
// audio thread, since closing the output is a system call.
class MidiOutputDevice : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiOutputDevice>;

    /** A device owning the opened output; null for a null output. */
    static Ptr create(std::unique_ptr<juce::MidiOutput> output);

    ~MidiOutputDevice() override;

    /** Sends the message through the output at once, on the calling thread. */
    virtual void sendMessageNow(const juce::MidiMessage& message);

    /** Note-offs with velocity 0 on channel 1 for notes 0 to 126. */
    virtual void allNotesOff();

protected:
    /** For devices that deliver their messages elsewhere. */
    MidiOutputDevice() = default;

private:
    explicit MidiOutputDevice(std::unique_ptr<juce::MidiOutput> output);

    std::unique_ptr<juce::MidiOutput> output;
    juce::SpinLock sendLock;
};
