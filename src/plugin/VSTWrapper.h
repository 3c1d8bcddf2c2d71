#pragma once

#include "plugin/ChunkMemory.h"
#include "plugin/HostAnnouncements.h"
#include "plugin/OutgoingMidi.h"
#include "plugin/ParameterMailbox.h"
#include "plugin/vst2/AudioEffectX.h"
#include "processing/MidiAppender.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class BlockSettings;
class HostStateTaking;
class SoundReadiness;
class SongStart;

/** The plug-in's processor; defined once by the plug-in library that the wrapper serves. */
juce::AudioProcessor* createPluginFilter();

// Presents a framework processor to a VST 2 host as an effect: the record's counts and flags
// come from the processor and the plug-in's characteristics; processing, MIDI both ways,
// parameters with their automation, programs, the state as a chunk and the editor are passed
// through. The first wrapper of the process starts the framework and the plug-in's own message
// loop; the last one stops both. A parameter the host sets, on whatever thread, is applied by the
// message loop within a pass (the latest value of each parameter wins), or sooner by a host call
// that reads what it changes; what the processor's block plays with (through BlockSettings) is set by
// the next block itself before it runs, from the latest value and by no one else, so it is in effect in
// the block the host set it before, at any process level and loop's pace, and never overwritten by an
// older value the loop applies late. A resume or a restore returns once the processor's
// instrument can sound (when the processor tells, through SoundReadiness), so that a render sounds from its
// first block however soon it starts. What the processor announces while it applies a host value or a state
// the host restores is not sent back to the host as automation.
//
// Threading: construction, destruction, the editor and effEditIdle on the host's user-interface
// thread; processReplacing and processEvents on the host's processing threads, which allocate
// nothing and wait for nothing here once resumed (buffers and the outgoing MIDI list are sized on
// resume from the largest block the host declared), call the processor under its callback lock and
// then tell the host what waits for it. Resume and a restore wait, on the host's calling thread and outside
// the loop's lock, for the instrument to be able to sound, within a cap. Parameter and state calls on any
// host thread. Once the process is ending, ProcessExitGate lets blocks only clear the outputs and state
// calls answer with nothing. A parameter's text comes from the value waiting for the loop, without
// lock. Everything that needs the message thread runs in a PluginMessageLoop::Scope on the calling
// thread: resume and suspend, programs, the state and the editor. Names, labels and program names are
// asked of the processor on the calling thread without the loop's lock, so a processor served here
// keeps them fixed. The host is called back only outside the loop's lock: what the processor and the
// editor announce waits until the host call that caused it lets the lock go, or, when the loop's own
// thread or a block caused it, until the next block or host call.
class VSTWrapper : public AudioEffectX, private juce::AudioProcessorListener
{
public:
    // What the plug-in declares to the host besides what its processor answers.
    struct Characteristics
    {
        const char* vendor;
        VstInt32 vendorVersion; // also the record's version
        VstInt32 uniqueId;
        bool isSynth;
        int numInputs;
        int numOutputs;
    };

    /** Makes the processor through createFilter once the framework is running. */
    VSTWrapper(audioMasterCallback host, juce::AudioProcessor* (*createFilter)(),
               const Characteristics& characteristics);
    ~VSTWrapper() override;

    juce::AudioProcessor* getProcessor() const { return processor.get(); }

    // Lifecycle and processing
    void setBlockSize(VstInt32 newBlockSize) override;
    void resume() override;
    void suspend() override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    VstInt32 processEvents(VstEvents* events) override;

    // Parameters
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    bool canParameterBeAutomated(VstInt32 index) override;

    // Programs and state
    void setProgram(VstInt32 program) override;
    VstInt32 getProgram() override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

    // Characteristics
    bool getEffectName(char* name) override;
    bool getProductString(char* text) override;
    bool getVendorString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;
    /** Blocks from now on run the processor's bypassed processing, or its own again. Any thread. */
    bool setBypass(bool onOff) override;
    VstInt32 getTailSize() override;

private:
    class Editor;
    class MessageThreadCall;

    VSTWrapper(audioMasterCallback host, std::unique_ptr<juce::AudioProcessor> processor,
               const Characteristics& characteristics);

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;
    void sendMidiToHost(const juce::MidiBuffer& midi, int start);
    void applyWaitingHostValues();
    void setHostValuesForBlock();
    void tellSongStart();
    void waitUntilProcessorSounds();
    void tellDroppedMidi();
    void applyHostValue(int index, float value);
    HostAnnouncements& announcementsHere();
    void tellHost(HostAnnouncements& announcements);
    void tellHostAfterCall();

    Characteristics characteristics;
    std::unique_ptr<juce::AudioProcessor> processor;
    SoundReadiness* const soundReadiness; // the processor, when it tells; null otherwise
    BlockSettings* const blockSettings;   // the processor, when its blocks set host values; null otherwise
    SongStart* const songStart;           // the processor, when it follows the host's song; null otherwise
    HostStateTaking* const stateTaking;   // the processor, when it tells whether it took a state; else null
    bool transportPlaying = false;        // as the host told before the last block (processing thread)

    bool active = false;
    juce::AudioBuffer<float> channels; // the processor works in place on these
    juce::MidiBuffer midiIn, midiOut;
    MidiAppender toMidiIn, toMidiOut;
    OutgoingMidi outgoing;
    int largestDeclaredBlock = 0; // the largest block size the host has set
    ChunkMemory chunks;

    ParameterMailbox hostValues;
    HostAnnouncements fromHostCalls, fromElsewhere;
    std::atomic<juce::int64> requestedSize{-1}; // the editor's width << 32 | height
    std::atomic<juce::Thread::ThreadID> applyingHostValue{nullptr};
    std::atomic<juce::Thread::ThreadID> restoringHostState{nullptr};
    std::atomic<bool> bypassed{false};
    std::atomic<int> droppedMidi{0}; // what the run's blocks could not send back to the host
};
