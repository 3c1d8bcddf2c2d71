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

// A MIDI system whose outputs the test sets; opening one gives a fresh fake device, except for
// the indices listed as failing. Listing may run on another thread than the test.
class FakeMidiOutputDeviceProvider : public MidiOutputDeviceProvider
{
public:
    explicit FakeMidiOutputDeviceProvider(juce::StringArray initialNames = {})
        : names(std::move(initialNames))
    {
    }

    void setNames(const juce::StringArray& newNames)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        names = newNames;
    }

    juce::StringArray getDeviceNames() override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        ++listings;
        return names;
    }

    int getListingCount()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return listings;
    }

    MidiOutputDevice::Ptr openDevice(int deviceIndex, const juce::String& name) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        opened.push_back(deviceIndex);
        if (!juce::isPositiveAndBelow(deviceIndex, names.size()) || names[deviceIndex] != name ||
            failing.contains(deviceIndex))
            return nullptr;
        lastOpened = new FakeMidiOutputDevice();
        return lastOpened;
    }

    juce::Array<int> failing;
    std::vector<int> opened;
    FakeMidiOutputDevice::Ptr lastOpened;

private:
    std::mutex mutex;
    juce::StringArray names;
    int listings = 0;
};
