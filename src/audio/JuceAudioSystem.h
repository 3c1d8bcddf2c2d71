#pragma once

#include "audio/BlockCutter.h"
#include "audio/InternalAudioSystem.h"
#include "audio/UnheardJackDeviceWatch.h"
#include "core/LockFreeQueue.h"

#include <array>
#include <atomic>
#include <set>
#include <vector>

class Processor2;

// The audio system that drives the audio and MIDI input devices itself through the
// framework's device manager (ALSA or JACK). Each block clears the outputs, moves the queued
// MIDI input and then the MIDI sent "now" into the block's MIDI at position 0, runs the
// clients in three passes (duplex, input only, output only) on each piece they can run of the
// device's buffer, mixes their output into the first two device outputs and sends the block's
// MIDI to the MIDI output device.
//
// Threading: the audio thread runs audioDeviceIOCallbackWithContext under the read side of
// the client lock and never allocates there; the framework's MIDI input thread(s) push into
// the MIDI input queue (pushes serialised by a spin lock); the message thread adds and
// removes clients (write side, held only for the set change), swaps the MIDI output device
// (under a spin lock the block also holds while it sends), runs the JACK device watch and
// receives the device start and stop callbacks, which run while no block is being processed.
// sendMidiNow may come from any thread: senders and the start and stop callbacks share a short
// spin lock that the audio thread never takes, and the sent-MIDI queue is the only hand-over to
// the block.
class JuceAudioSystem : public InternalAudioSystem,
                        public juce::AudioIODeviceCallback,
                        public juce::MidiInputCallback
{
public:
    static constexpr int scratchLength = BlockCutter::maxPieceSamples;
    /** Input channels handed to the clients; the device's further inputs are not read. */
    static constexpr int maxPieceChannels = 64;
    static constexpr int midiInputQueueSlots = 200;
    static constexpr int sentMidiQueueSlots = 1000;
    /** Messages sent "now" that one block passes on; later ones wait for the next blocks. */
    static constexpr int maxSentMidiPerBlock = 256;

    /** Opens the devices (2 inputs, 2 outputs) from the saved state, falling back to the
        default devices; the error text of opening them comes back in error. */
    JuceAudioSystem(int blockSize, const juce::XmlElement* savedState, juce::String& error);
    ~JuceAudioSystem() override;

    // AudioSystem
    float getCpuLoad() override;
    int getSampleRate(bool input) override;
    int getBlockSize(bool input) override;
    void addClient(Processor2* client) override;
    void removeClient(Processor2* client) override;
    /** While a device runs, reaches the clients and the MIDI output device with the start of a
        coming block; otherwise goes straight to the MIDI output device. A full queue drops its
        oldest. */
    void sendMidiNow(const juce::MidiMessage& message) override;
    void setMidiOutput(MidiOutputDevice::Ptr device) override;

    // InternalAudioSystem
    juce::AudioDeviceManager* getDeviceManager() override { return &deviceManager; }
    void setBlockSize(int blockSize) override { preferredBlockSize = blockSize; }
    int getDefaultBlockSize() override { return 256; }
    bool hasSeparateInputAndOutput() override { return false; }
    juce::String getLastError() override { return lastError; }
    int getNumActiveChannels(bool input) override;

    // juce::AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    // juce::MidiInputCallback
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    void runPiece(const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                  int numSamples, juce::MidiBuffer& midi);
    void runDuplexPass(const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                       int numSamples, juce::MidiBuffer& midi);
    void runInputPass(const float* const* inputs, int numInputs, int numSamples, juce::MidiBuffer& midi);
    void runOutputPass(float* const* outputs, int numOutputs, int numSamples, juce::MidiBuffer& midi);
    void addFloatScratch(float* const* outputs, int numChannels, int numSamples);
    void addInt16Scratch(float* const* outputs, int numChannels, int numSamples);
    void sendBlockMidi();
    void sendStraight(const juce::MidiMessage& message);

    std::atomic<juce::AudioIODevice*> runningDevice{nullptr};

    // Interleaved 16-bit scratch and planar float scratch, allocated once.
    std::vector<short> int16Input;
    std::vector<short> int16Output;
    std::vector<float> floatOutput;
    float* floatOutputChannels[2];

    juce::MidiBuffer blockMidi;
    BlockCutter cutter;
    std::array<const float*, maxPieceChannels> pieceInputChannels{};
    std::array<float*, 2> pieceOutputChannels{};

    juce::ReadWriteLock clientLock;
    std::set<Processor2*> clients;
    std::vector<char> clientDone; // one flag per client, sized under the write lock

    std::atomic<int> sampleRate{0};
    std::atomic<int> deviceBlockSize{0};

    juce::AudioDeviceManager deviceManager;
    UnheardJackDeviceWatch jackWatch{deviceManager};
    juce::String lastError;
    int preferredBlockSize = 0;

    juce::SpinLock midiOutputLock;
    MidiOutputDevice::Ptr midiOutput;

    juce::SpinLock midiInputPushLock;
    LockFreeQueue<juce::MidiMessage, midiInputQueueSlots> midiInputQueue;
    juce::MidiMessage poppedMidiInput;

    juce::SpinLock midiSendLock;
    bool blocksRunning = false; // under midiSendLock: whether a block will take what is sent
    LockFreeQueue<juce::MidiMessage, sentMidiQueueSlots> sentMidiQueue;
    juce::MidiMessage poppedSentMidi;
};
