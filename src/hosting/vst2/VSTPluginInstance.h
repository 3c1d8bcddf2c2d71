#pragma once

#include "hosting/vst2/VSTEffect.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class VSTPluginEditor;

// A hosted VST 2 effect presented as a framework plug-in instance: sample rate, block size and
// resume on prepare; processReplacing with the block's MIDI passed in as VST events and the
// plug-in's own MIDI events returned in the block's MIDI buffer; parameters, programs, state
// (the plug-in's chunk, or its parameter values) and an editor embedded in an X11 window.
//
// Threading: prepareToPlay, releaseResources and processBlock follow the framework's rules (the
// audio thread runs processBlock and never allocates here: events, scratch channels and the
// outgoing MIDI are sized in prepareToPlay). Parameters, programs, state and the editor belong
// to the message thread. The plug-in's MIDI output is taken only while a block is processed on
// the thread processing it; events it sends at any other time are dropped.
class VSTPluginInstance : public juce::AudioPluginInstance, private VSTHostRequestHandler
{
public:
    VSTPluginInstance(std::unique_ptr<VSTEffect> effect, const juce::PluginDescription& description);
    ~VSTPluginInstance() override;

    // AudioPluginInstance
    void fillInPluginDescription(juce::PluginDescription& description) const override;
    const juce::String getName() const override { return description.name; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return wantsMidi; }
    bool producesMidi() const override { return sendsMidi; }
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    /** The state as getStateInformation gives it; false where the plug-in handed over a chunk that could not
        be read (see VSTEffect::getChunk), and destination is empty. */
    bool readState(juce::MemoryBlock& destination);

    /** The effect, for the editor. */
    VSTEffect& getEffect() { return *effect; }
    /** The editor that is opening the plug-in's window (message thread), or null. */
    void setOpeningEditor(VSTPluginEditor* editor) { openingEditor = editor; }

private:
    static constexpr int maxMidiEvents = 1024;
    static constexpr int maxSysexEvents = 64;
    static constexpr int midiOutBytes = 16384;

    static BusesProperties busesFor(const AEffect& effect);
    VstIntPtr handleHostRequest(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt) override;
    void processChunk(juce::AudioBuffer<float>& buffer, int start, int length, const juce::MidiBuffer& midi);
    void sendEvents(const juce::MidiBuffer& midi, int start, int length, bool lastChunk);
    void updateTimeInfo(int start);
    void receiveEvents(const VstEvents* events);
    void suspend();

    std::unique_ptr<VSTEffect> effect;
    juce::PluginDescription description;
    const int numInputs, numOutputs;
    bool wantsMidi = false, sendsMidi = false;

    bool active = false;
    int maxBlock = 0;
    juce::AudioBuffer<float> inputScratch, spareOutputs;
    juce::HeapBlock<float*> inputPointers, outputPointers;

    juce::HeapBlock<VstMidiEvent> midiEvents;
    juce::HeapBlock<VstMidiSysexEvent> sysexEvents;
    juce::HeapBlock<char> eventList; // VstEvents with room for every event pointer

    juce::MidiBuffer midiOut;
    int chunkStart = 0, chunkLength = 0;
    std::atomic<juce::Thread::ThreadID> processingThread{nullptr};

    std::atomic<VSTPluginEditor*> openingEditor{nullptr};

    VstTimeInfo timeInfo{};
    double samplePosition = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VSTPluginInstance)
};
