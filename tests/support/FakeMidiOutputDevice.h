#pragma once

#include "app/midiout/MidiOutputDeviceProvider.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

// A MIDI output that keeps what it is sent. Sends may come from the audio thread; read the
// messages once the sending threads are done.
class FakeMidiOutputDevice : public MidiOutputDevice
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FakeMidiOutputDevice>;

    explicit FakeMidiOutputDevice(std::atomic<int>* deletions = nullptr) : deletions(deletions) {}
    ~FakeMidiOutputDevice() override
    {
        if (deletions != nullptr)
            ++*deletions;
    }

    void sendMessageNow(const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        sent.push_back(message);
    }

    std::vector<juce::MidiMessage> takeSent()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(sent, {});
    }

private:
    std::atomic<int>* deletions;
    std::mutex mutex;
    std::vector<juce::MidiMessage> sent;
};

// A MIDI system with a fixed list of outputs; opening one gives a fresh fake device, except
// for the indices listed as failing.
class FakeMidiOutputDeviceProvider : public MidiOutputDeviceProvider
{
public:
    juce::StringArray getDeviceNames() override { return names; }

    MidiOutputDevice::Ptr openDevice(int deviceIndex) override
    {
        opened.push_back(deviceIndex);
        if (!juce::isPositiveAndBelow(deviceIndex, names.size()) || failing.contains(deviceIndex))
            return nullptr;
        lastOpened = new FakeMidiOutputDevice();
        return lastOpened;
    }

    juce::StringArray names;
    juce::Array<int> failing;
    std::vector<int> opened;
    FakeMidiOutputDevice::Ptr lastOpened;
};
