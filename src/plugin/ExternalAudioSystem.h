#pragma once

#include "audio/AudioSystem.h"
#include "audio/BlockCutter.h"
#include "core/LockFreeQueue.h"

#include <array>
#include <atomic>
#include <set>

// The audio system of the plug-in: the host feeds it. Each processed block first adds the
// MIDI sent "now" since the last block to the host's MIDI at position 0, then runs the
// clients on the host's buffer in pieces they can run (a float client reads a copy of the
// host's audio and writes into the host's buffer), hands the block's MIDI to the optional
// MIDI output device as well, and records how much of the block's real time the work took.
//
// Threading: prepare, release and processBlock run on the host's processing thread;
// processBlock takes no lock and allocates nothing.
// sendMidiNow may come from any thread; senders are serialised by a short spin lock that the
// processing thread never takes, and the MIDI queue is the only hand-over to the block.
// Clients are added and removed only while the host is not processing. The MIDI output
// device is swapped under a spin lock that the block only tries: a block that meets a swap
// in progress sends to no device. getCpuLoad, getSampleRate and getBlockSize may be read from
// any thread.
class ExternalAudioSystem : public AudioSystem
{
public:
    static constexpr int midiQueueSlots = 1000;
    /** Messages sent "now" that one block passes on; later ones wait for the next blocks. */
    static constexpr int maxSentMidiPerBlock = 256;
    static constexpr int loadRingSize = 10;
    static constexpr int loadBlocks = 8;
    /** Channels of a float client's input copy; further host channels are not copied. */
    static constexpr int maxCopyChannels = 8;

    ExternalAudioSystem();
    ~ExternalAudioSystem() override;

    // AudioSystem
    InternalAudioSystem* getInternalAudioSystem() override { return nullptr; }
    /** The worst load of the last 8 blocks; above 1 when a block took longer than it lasts. */
    float getCpuLoad() override;
    int getSampleRate(bool input) override { return sampleRate.load(); }
    int getBlockSize(bool input) override { return blockSize.load(); }
    void addClient(Processor2* client) override;
    void removeClient(Processor2* client) override;
    /** Reaches the host at the start of a coming block; a full queue drops its oldest. */
    void sendMidiNow(const juce::MidiMessage& message) override;
    void setMidiOutput(MidiOutputDevice::Ptr device) override;

    /** Stores the rate and block size and prepares every client for the pieces it will run; with a
        number of MIDI events, the clients and the cutting get room for a block's MIDI of that many. */
    void prepare(int newSampleRate, int newBlockSize, int midiEventsPerBlock = 0);
    /** Releases every client. */
    void release();
    /** Runs one host block, bypassed or not; the host's MIDI buffer leaves holding the block's MIDI. */
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed = false);

private:
    void runClients(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void sendToMidiOutput(const juce::MidiBuffer& midi);
    void recordLoad(double elapsedMs, int numSamples);

    std::set<Processor2*> clients;

    std::atomic<int> blockSize{0};
    std::atomic<int> sampleRate{0};
    int midiEvents = 0; // what prepare was told; clients added later get room for as many

    std::array<std::atomic<float>, loadRingSize> loadRing{};
    std::atomic<int> loadIndex{0};

    juce::SpinLock midiSendLock;
    LockFreeQueue<juce::MidiMessage, midiQueueSlots> midiQueue;
    juce::MidiMessage poppedMidi;

    juce::SpinLock midiOutputLock;
    MidiOutputDevice::Ptr midiOutput;

    BlockCutter cutter;
    juce::AudioBuffer<float> inputCopy;
};
