#pragma once

#include "processing/Processor2.h"

#include <juce_audio_processors/juce_audio_processors.h>

class Synth;

// Runs one framework plug-in instance (a hosted VST 2 plug-in, a built-in Synth or Effect, or an
// empty processor graph) as the player's instrument or effect: it announces the pitch-bend
// range, prepares the instance when the player is prepared (never in a block: a block finds an instance not
// prepared for its rate silent) with, as its largest block, the audio system's buffer size (never below
// minimumPreparedBlock; hosted plug-ins and graphs play longer blocks in pieces), adapts the block's
// channels to the instance's, and measures the output level.
//
// Threading: processBuffer runs on the audio thread inside the player's block (under the
// player's lock, which the host also holds while it swaps processors, and the player while it
// prepares its processors); it takes no lock of its own and allocates only when the scratch buffer must
// grow. prepareAhead runs
// on the message thread before the processor is installed, while no block can reach it. setBendRange (an
// atomic store) runs on the message thread or in the player's block, the parameter and program operations
// on the message thread; a new range is announced at the start of the next block. outputLevel is written by
// the audio thread and read by the level meters without a lock.
class Archive;

class VSTHostProcessor : public Processor2
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VSTHostProcessor>;

    // Plug-ins may take their largest block for granted (some assert on a tiny one).
    static constexpr int minimumPreparedBlock = 512;

    /** Takes ownership of instance; null for a null instance. */
    static Ptr create(juce::AudioPluginInstance* instance, bool builtIn, bool showable);
    /** The first plug-in that a format of the manager finds in file; null with error set otherwise. */
    static Ptr createFromFile(juce::AudioPluginFormatManager& formats, const juce::String& file,
                              double sampleRate, int blockSize, juce::String& error);
    /** An empty processor graph (its rate, length and channels are set by the host). */
    static Ptr createGraph();
    /** A built-in sampler instrument whose bank is read from the archive's SFZ file. */
    static Ptr createSampler(Archive& archive, const juce::String& programName, int transpose);

    ~VSTHostProcessor() override;

    /** The largest block an instance is prepared for when the audio system's buffer holds bufferSize. */
    static int largestBlockFor(int bufferSize) { return juce::jmax(minimumPreparedBlock, bufferSize); }

    /** Prepares (resumes) the instance for the audio system's rate and buffer size on the message thread,
        so the first block only plays; call it while the processor is in no host. A rate of 0 (no audio
        system) leaves the instance unprepared until the player is prepared. */
    void prepareAhead(int sampleRate, int bufferSize);

    void setBendRange(int semitones);
    void sendBendRange(juce::MidiBuffer& midi, bool force);
    juce::String getPluginProgramName(int index);
    /** The plug-in instance; null for a graph, which is a processor but no plug-in instance. */
    juce::AudioPluginInstance* getPluginInstance() const { return pluginInstance; }
    juce::AudioProcessorGraph* getGraph() const { return graph; }
    /** Whether the instance can sound yet: a built-in instrument may still be loading its sounds. Any
        thread. */
    bool canSound() const;
    bool isBuiltIn() const { return builtIn; }
    bool isShowable() const { return showable; }
    float getOutputLevel() const { return outputLevel.load(std::memory_order_relaxed); }
    int getBendRange() const { return bendRange.load(); }

    // Parameterized
    juce::String getName() override;
    juce::String getDescription() override;
    int getNumPrograms() override;
    void getProgramNames(juce::StringArray& names) override;
    juce::String getProgramName(int index) override { return {}; }
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    bool getParameterIndicesInGroup(int group, std::vector<int>& indices) override;
    void getParameterNames(juce::StringArray& names) override;
    juce::String getParameterName(int index) override;
    double getParameterValue(int index) override;
    int getParameterKind(int index) override { return numericParameter; }
    void getParameterRange(int index, double& min, double& max, double& step) override;
    juce::String getParameterText(int index) override;
    juce::String getParameterLabel(int index) override;
    void setParameterValue(int index, double value) override;
    void setParameterText(int index, const juce::String& text) override {}

    // Processor2
    /** Remembers the audio system's buffer size and, with a rate, prepares the instance now, off the audio
        thread: instances allocate, lock and may load libraries as they prepare, and a block must not. */
    void prepareToPlay(int sampleRate, int blockSize) override;
    void releaseResources() override;
    bool acceptsAudioInput() override { return true; }
    bool producesAudioOutput() override { return true; }
    bool processBuffer(juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels,
                       int sampleRate, juce::MidiBuffer& midi, NoteState* notes) override;
    bool wantsBuffer() override { return true; }
    void getState(juce::MemoryBlock& destination) override;
    void setState(const void* data, int sizeInBytes) override;

private:
    VSTHostProcessor(juce::AudioProcessor* instance, bool builtIn, bool showable);

    juce::AudioProcessorParameter* getParameter(int index) const;
    void render(juce::AudioBuffer<float>& target, juce::MidiBuffer& midi, NoteState* notes);
    void prepare(int sampleRate);
    void measureLevel(const juce::AudioBuffer<float>& buffer, int numOutputChannels);

    Synth* synth = nullptr;
    std::unique_ptr<juce::AudioProcessor> instance;
    juce::AudioPluginInstance* pluginInstance = nullptr;
    juce::AudioProcessorGraph* graph = nullptr;
    const bool builtIn, showable;
    bool prepared = false;
    int preparedRate = 0;
    bool announceAgain = false; // the first block after a preparation announces the range once more
    std::atomic<int> bufferSize{0};
    std::atomic<int> bendRange{12};
    std::atomic<bool> bendRangeSent{false};
    std::atomic<float> outputLevel{0.0f};
    juce::AudioBuffer<float> scratch;

    JUCE_DECLARE_NON_COPYABLE(VSTHostProcessor)
};
