#pragma once

#include "hosting/vst2/VSTEffect.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// A host of a plug-in library at the level of its exported entry: the record, the dispatcher, the
// processing entry and the host callback, called the way third-party hosts call them and from the
// threads the test chooses. It gives no idle unless asked to.
//
// Threading: open and close on the thread that plays the host's user-interface thread; process on one
// thread at a time; the rest from any thread. The host callback may arrive on any thread.
class RawHost : private VSTHostRequestHandler
{
public:
    struct SentEvent
    {
        int position;
        juce::MidiMessage message;
    };

    explicit RawHost(const juce::File& library);
    ~RawHost() override;

    bool isOpen() const { return effect != nullptr; }
    VSTEffect& getEffect() { return *effect; }

    /** effSetSampleRate, effSetBlockSize with the prepared size, then effMainsChanged on. */
    void start(float sampleRate, int preparedBlockSize);
    void stop();

    /** One block of the same input on both channels, with the host's MIDI at its positions; the output
        stays in left and right, what the plug-in sends comes back through takeMidi. Answers the heap
        allocations the plug-in made in the block's two calls (its events, then the processing), or -1
        where they cannot be counted. */
    long process(const float* input, int numSamples,
                 const std::vector<std::pair<int, juce::MidiMessage>>& midi = {});

    void setParameter(int index, float value);
    /** From now on setParameter and getText hold the host's own lock, and so does its automation
        handler, as some hosts guard their parameter store. */
    void lockAroundParameters() { parametersLocked = true; }
    float getParameter(int index);
    /** From now on the host answers where its song is: stopped, or playing from samplePos at the next
        block and on by each block's length; a start, a stop or a move of a playing song (a jump, a loop)
        says it changed, as hosts do. Without it the host answers nothing. */
    void setTransport(bool playing, double samplePos);
    /** What the host answers when asked how it processes: real time unless told otherwise. */
    void setProcessLevel(VstInt32 level) { processLevel = level; }
    juce::String getText(VstInt32 opcode, int index);
    /** The chunk as the plug-in hands it over, copied before anything else is asked. */
    juce::MemoryBlock getChunk();
    VstIntPtr setChunk(const juce::MemoryBlock& chunk);

    /** The MIDI the plug-in sent to the host since the last call, with positions in their blocks. */
    std::vector<std::vector<SentEvent>> takeMidi();
    int getAutomationCount() const { return automations.load(); }

    std::vector<float> left, right;

private:
    VstIntPtr handleHostRequest(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt) override;

    VSTModule::Ptr module;
    std::unique_ptr<VSTEffect> effect;
    std::atomic<int> automations{0};
    std::atomic<bool> parametersLocked{false};
    std::atomic<VstInt32> processLevel{kVstProcessLevelRealtime};
    bool answersTime = false; // the transport: set and read on the processing thread
    VstTimeInfo timeInfo{};
    std::recursive_mutex parameterLock;
    std::mutex sentLock;
    std::vector<std::vector<SentEvent>> sent;
};

/** Runs work on a thread of its own, as a host runs its audio or a background job, and waits for it. */
template <typename Work> void onOtherThread(Work&& work)
{
    std::thread thread(std::forward<Work>(work));
    thread.join();
}

/** Packs a state element the way the plug-in's chunk holds it. */
juce::MemoryBlock chunkOf(const juce::String& xmlText);
/** A state of count values of no meaning, then the bend range 9: large as some hosted instruments make it. */
juce::String stateOfManyValues(int count);
