/*
 * Wraps one opened MIDI output: create turns a null output into a null pointer, and every send,
 * allNotesOff's included, is serialised by one spin lock.
 */
#include "audio/MidiOutputDevice.h"

MidiOutputDevice::Ptr MidiOutputDevice::create(std::unique_ptr<juce::MidiOutput> output)
{
    if (output == nullptr)
        return nullptr;
    return new MidiOutputDevice(std::move(output));
}

MidiOutputDevice::MidiOutputDevice(std::unique_ptr<juce::MidiOutput> openedOutput)
    : output(std::move(openedOutput))
{
}

MidiOutputDevice::~MidiOutputDevice() = default;

void MidiOutputDevice::sendMessageNow(const juce::MidiMessage& message)
{
    const juce::SpinLock::ScopedLockType lock(sendLock);
    // Null for a device made by the protected constructor, which sends nothing here.
    if (output != nullptr)
        output->sendMessageNow(message);
}

void MidiOutputDevice::allNotesOff()
{
    for (int note = 0; note < 127; ++note)
        sendMessageNow(juce::MidiMessage::noteOff(1, note, (juce::uint8)0));
}
