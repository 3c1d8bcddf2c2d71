#pragma once

#include "audio/AudioSystem.h"
#include "processing/Processor2.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// An audio system whose own thread runs its clients' blocks one after another from the moment the first
// client is added, as a sound card's thread does: what the message thread does to a hosted plug-in then
// meets a plug-in that is playing.
class RunningAudioSystem : public AudioSystem
{
public:
    static constexpr int rate = 44100, blockSize = 256;

    RunningAudioSystem() = default;
    ~RunningAudioSystem() override
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    InternalAudioSystem* getInternalAudioSystem() override { return nullptr; }
    float getCpuLoad() override { return 0.0f; }
    int getSampleRate(bool) override { return rate; }
    int getBlockSize(bool) override { return blockSize; }
    void addClient(Processor2* client) override
    {
        if (client == nullptr)
            return;
        client->prepareToPlay(rate, blockSize);
        {
            const std::lock_guard<std::mutex> lock(blockLock);
            clients.push_back(client);
        }
        if (!thread.joinable())
            thread = std::thread([this] { runBlocks(); });
    }
    void removeClient(Processor2* client) override
    {
        const std::lock_guard<std::mutex> lock(blockLock);
        clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
    }
    void sendMidiNow(const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> lock(blockLock);
        waitingMidi.addEvent(message, 0);
    }
    void setMidiOutput(MidiOutputDevice::Ptr) override {}

    /** Blocks run so far. */
    int getBlocksRun() const { return blocksRun.load(); }

    /** The first output channel from now on, until takeRecording. */
    void startRecording()
    {
        const std::lock_guard<std::mutex> lock(blockLock);
        recording = true;
        recorded.clear();
    }
    std::vector<float> takeRecording()
    {
        const std::lock_guard<std::mutex> lock(blockLock);
        recording = false;
        return std::exchange(recorded, {});
    }

private:
    void runBlocks()
    {
        juce::AudioBuffer<float> input(2, blockSize), output(2, blockSize);
        input.clear();
        juce::MidiBuffer midi;
        midi.ensureSize(4096);
        while (running)
        {
            {
                const std::lock_guard<std::mutex> lock(blockLock);
                for (auto* client : clients)
                {
                    output.clear();
                    midi.swapWith(waitingMidi);
                    waitingMidi.clear();
                    // With input, as a guitar is plugged in: the player then runs its recogniser too.
                    if (client->wantsFloat())
                        client->processFloat(input.getArrayOfReadPointers(), 2,
                                             output.getArrayOfWritePointers(), 2, blockSize, midi);
                    midi.clear();
                    if (recording)
                        recorded.insert(recorded.end(), output.getReadPointer(0),
                                        output.getReadPointer(0) + blockSize);
                }
            }
            ++blocksRun;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    std::mutex blockLock;
    std::vector<Processor2*> clients;
    juce::MidiBuffer waitingMidi;
    bool recording = false;
    std::vector<float> recorded;
    std::atomic<bool> running{true};
    std::atomic<int> blocksRun{0};
    std::thread thread;
};
