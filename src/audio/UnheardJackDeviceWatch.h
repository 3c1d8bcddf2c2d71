#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

// Opens a JACK device again when it runs without hearing any of its ports. The framework's JACK device
// learns which of its ports are connected by reading the server's graph after it connects them and
// after each connection notice. The server takes a changed graph into use only after a cycle that every
// client finished, so while a late client holds that back the device can read its ports as unconnected
// and then run for good without calling the program, which hears and sends nothing. Opening the device
// again connects its ports and reads them anew. The watch checks a started JACK device a second later
// and reopens it while it hears no port, a few times at most. Once the program has heard JACK, the
// device's later restarts follow the user's own changes of its connections, so the watch leaves them be.
//
// Threading: message thread (a timer), which is where the framework starts a device as its connections
// change; deviceStarted may also come from a thread that opens a device through the manager. It never
// touches the audio thread.
class UnheardJackDeviceWatch : private juce::Timer
{
public:
    static constexpr int checkDelayMs = 1000;
    static constexpr int maxReopenings = 5;

    explicit UnheardJackDeviceWatch(juce::AudioDeviceManager& manager) : manager(manager) {}
    ~UnheardJackDeviceWatch() override { stopTimer(); }

    /** Watches the device that has just started, if it is a JACK device that the program has not heard. */
    void deviceStarted(juce::AudioIODevice& device);
    /** Whether a JACK device has been seen hearing a port, after which nothing is reopened. */
    bool hasHeardJack() const { return heard.load(); }

private:
    void timerCallback() override;

    juce::AudioDeviceManager& manager;
    std::atomic<bool> heard{false};
    std::atomic<int> reopenings{0};
};
