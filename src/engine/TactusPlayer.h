#pragma once

#include "core/LockFreeQueue.h"
#include "engine/AudioHandoverSlot.h"
#include "engine/ChordSubscriberSet.h"
#include "engine/EngineEvent.h"
#include "engine/Metronome.h"
#include "engine/TactusActor.h"
#include "engine/TactusEngineObserver.h"
#include "hosting/VSTHost.h"
#include "processing/MidiAppender.h"
#include "recognition/NoteState.h"
#include "recognition/RecognitionProcessor.h"
#include "recognition/TabChord.h"
#include "recognition/Tuning.h"

#include <array>
#include <atomic>
#include <bitset>
#include <functional>
#include <limits>

class StoppingMatcher;
class TactusEngine;

// Receives images from the player; nothing installs a consumer in the current builds.
class ImageSink
{
public:
    virtual ~ImageSink() = default;
    virtual void imageReady(const juce::Image& image) {}
};

// The audio system's client that turns guitar audio into MIDI and sound: per block it takes the
// injected MIDI, runs the recogniser on the mono mix of the input, its own MIDI handler (velocity
// curve, pitch shift, sustain) and a chain of four MIDI processors, rescales pitch bends, posts note
// events and the note snapshot to the engine, and runs the hosted instrument and effect.
//
// Threading: processFloat runs on the audio thread under the player's lock, which the hosts also take
// on the message thread to swap a processor, and the two keyboard states' own short locks; the other
// operations that reach the hosted processors (prepareToPlay, releaseResources, setPitchBendRange) take
// it too, so they wait for a running block; setBypassed, the setBlock setters and the gain and sustain
// setters (atomic stores) may come on the audio thread before a block, which hands what they store to
// its recogniser and instrument. Setters and tracking changes run
// on the message thread (prepareToPlay on the thread that starts the device);
// they store plain values (a pitch shift comes into effect at the block's next MIDI pass, with its
// all-notes-off) or hand the recogniser and the chain slots over atomically, and release
// replaced objects only after the block that may use them has ended, never on the audio thread. The
// block's MIDI buffers, and the frames it posts, have room for the events prepareMidi was told of and
// are filled at a constant cost an event, and the chords it posts fit the engine's prepared slots; the
// block never allocates except when a MIDI buffer must grow past every size it has had.
class TactusPlayer : public TactusActor, public TactusEngineObserver, public ImageSink
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TactusPlayer>;
    using RecogniserFactory = std::function<RecognitionProcessor::Ptr(int kind, int sampleRate)>;

    static constexpr int maxBlockSize = 2048;
    static constexpr int chainSlots = 4;
    static constexpr int followQueueSlots = 100;
    /** The events a block's MIDI has room for until prepareMidi tells how many a block may bring. */
    static constexpr int defaultMidiEvents = 256;

    explicit TactusPlayer(TactusEngine* engine);
    ~TactusPlayer() override;

    /** Replaces the maker of recognisers (the library's own by default). */
    void setRecogniserFactory(RecogniserFactory factory);

    // Tracking and recogniser
    bool setTrackingKind(int kind);
    bool applyTrackingKind(int kind, int lowestNote, bool force);
    int getTrackingKind() const { return trackingKind; }
    RecognitionProcessor::Ptr getRecognitionProcessor() const;
    void setVelocityGain(float value);
    void setNoteSensitivity(int note, float value);
    void setSensitivity(float value);
    void setSpectrumMode(int mode);
    void setSingleChannel(bool value);
    void setPolyphony(int value);
    void setRecognitionOption(int value);
    float getNoteLevel(int note);
    float getInputLevel();
    void setLowestNote(int note);
    int getLowestNote() const { return tuning.openNotes[0]; }
    const Tuning& getTuning() const { return tuning; }

    // Settings
    void setPitchBendRange(int semitones);
    int getPitchBendRange() const { return bendRange; }
    void setInstrumentGain(float gain) { instrumentGain = gain; }
    void setEffectGain(float gain) { effectGain = gain; }
    void setMidiOutputEnabled(bool enabled) { midiOutputEnabled = enabled; }
    void setHostsSilenced(bool silenced) { hostsSilenced = silenced; }
    /** While suspended no recognition runs (during a plug-in scan); the hosts keep playing. */
    void setRecognitionSuspended(bool suspended) { recognitionSuspended = suspended; }
    bool isRecognitionSuspended() const { return recognitionSuspended; }
    bool isMidiOutputEnabled() const { return midiOutputEnabled; }
    bool areHostsSilenced() const { return hostsSilenced; }

    // MIDI handler settings
    void setVelocityCurve(int curve) { velocityCurve = curve; }
    void setPitchShift(int semitones);
    /** The shift the next MIDI pass plays with, stored alone from a processing thread before a block
        (a host's value); setPitchShift sets it, with the tuning, for the message thread's changes. */
    void setBlockPitchShift(int semitones) { pitchShift = (int8_t)semitones; }
    // What the next block hands to its recogniser, or to its instrument and its bends, stored alone from a
    // processing thread before the block (a host's value); the message thread's setters set the same for
    // its own changes.
    void setBlockSensitivity(float value) { blockSensitivity = value; }
    void setBlockVelocityGain(float value) { blockVelocityGain = value; }
    void setBlockPolyphony(int value) { blockPolyphony = value; }
    void setBlockSpectrumMode(int mode) { blockSpectrumMode = mode; }
    void setBlockPitchBendRange(int semitones) { blockBendRange = semitones; }
    void setSustainType(int kind) { sustainKind = kind; }
    /** The host's song starts (or moves) at songSample with the next block: from a processing thread
        before it, stored alone; the block lays the recogniser's frames on the song's grid. */
    void songStartsAt(juce::int64 songSample) { songStart = songSample; }
    bool isSustainHolding() const;
    bool isSustainSwitching() const;

    // Hosts, chain, keyboard states
    VSTHost& getHost(bool instrument) { return instrument ? instrumentHost : effectHost; }
    void setMidiProcessor(MidiProcessor* processor, int slot);
    MidiProcessor::Ptr getMidiProcessor(int slot) const;
    juce::MidiKeyboardState& getKeyboardState(bool output) { return output ? outputKeys : recognisedKeys; }
    /** Adds a note-off for every note that the player's MIDI stream has left on, so that an output
        that is let go keeps nothing sounding. Any thread; allocates only when the buffer must grow. */
    void addOutputNoteOffs(juce::MidiBuffer& out) const;
    juce::CriticalSection& getLock() { return lock; }

    // Metronome; a missing or unreadable stream leaves that click silent. The streams stay the caller's.
    void loadMetronomeSounds(juce::InputStream* accent, juce::InputStream* normal);
    void releaseMetronomeSounds();
    void mixMetronome(float* const* out, int numChannels, int numSamples);

    // Song following
    void followTrack();
    void resetSongFollowing();
    void deliverChordToSubscribers(const TabChord& chord);
    ChordSubscriberSet& getChordSubscribers() { return subscribers; }
    /** Reader side of the follow queue (song following, message thread). */
    bool popFollowedChord(TabChord& chord) { return followQueue.pop(chord); }
    const TabChord& getCurrentChord() const { return currentChord; }

    /** Opens the access page when the sequence was completed; message thread (the engine's pump). */
    void openPendingWebPage();

    // Processor2
    void prepareToPlay(int sampleRate, int blockSize) override;
    void prepareMidi(int eventsPerBlock) override;
    void releaseResources() override;
    bool acceptsAudioInput() override { return true; }
    bool producesAudioOutput() override { return true; }
    bool wantsFloat() override { return true; }
    bool processFloat(const float* const* in, int numInputChannels, float* const* out, int numOutputChannels,
                      int numSamples, juce::MidiBuffer& midi) override;
    void setBypassed(bool bypass) override { bypassed = bypass; }
    int getSampleRate() const { return sampleRate; }

    // MidiProcessor
    /** A pitch shift set since the last pass comes into effect here: the pass's MIDI begins with an
        all-notes-off on every channel, ahead of anything at its first sample. */
    void processMidi(juce::MidiBuffer& in, juce::MidiBuffer& out, float blockMs) override;
    void handleMidiMessage(const juce::MidiMessage& message, juce::MidiBuffer& out) override;
    bool handleSustainPedal(int controller, int value, juce::MidiBuffer& out);

    // TactusActor
    void handleEngineEvent(const EngineEvent& event) override;

    // TactusEngineObserver
    void engineEvent(const EngineEvent& event) override;
    void songFollowingReset() override { resetSongFollowing(); }
    void matcherReset() override;
    void positionChanged(int positionMs) override;

    /** The access sequence and the page it opens. */
    static const int accessSequence[5];
    static const char* const accessPageUrl;

private:
    // Under the set-up lock; answers the message telling the kind, for the caller to send without it.
    juce::String installTrackingKind(int kind, bool force);
    void installRecogniser(RecognitionProcessor::Ptr recogniser);
    void waitForRunningBlock();
    void runRecognition(RecognitionProcessor& recogniser, const float* const* in, int numInputChannels,
                        int numSamples, juce::MidiBuffer& midi, float blockMs);
    void releaseHeldChannels(juce::MidiBuffer& out);
    void postHeldToRoom(EngineEvent& event);
    void trackAccessSequence(const juce::MidiBuffer& midi);
    /** Writes into out what leaves the chain: bends rescaled, loudness and brightness taken out. */
    void rescaleAndFilter(const juce::MidiBuffer& in, juce::MidiBuffer& out);
    void runHosts(const float* const* in, int numInputChannels, float* const* out, int numOutputChannels,
                  int numSamples, const juce::MidiBuffer& midi, Processor2* instrument, Processor2* effect);
    static void copyInput(const float* const* in, int numInputChannels, float* const* out,
                          int numOutputChannels, int numSamples);
    void runBypassed(const float* const* in, int numInputChannels, float* const* out, int numOutputChannels,
                     int numSamples, juce::MidiBuffer& midi, Processor2* instrument, bool keep);
    void endSoundingNotes(int numOutputChannels, int numSamples, Processor2* instrument);
    void dropNotesEndedByBypass(juce::MidiBuffer& midi);
    /** Moves the player's sustain pedal as the block's controller 64 does and takes it out of the block. */
    void takeSustainPedal(juce::MidiBuffer& midi);
    /** Hands what the setBlock setters stored to the block's recogniser and instrument. */
    void takeBlockSettings(RecognitionProcessor* recogniser, VSTHostProcessor* instrument);

    juce::CriticalSection lock; // before the hosts, which use it until they are destroyed
    int trackingKind = 0;
    Tuning tuning;
    AudioHandoverSlot<MidiProcessor> chain[chainSlots];
    TactusEngine* engine;
    float monoBuffer[maxBlockSize] = {};
    NoteState snapshot;
    EngineEvent stateEvent,
        changesEvent; // the block's events, refilled in place so posting allocates nothing
    std::atomic<bool> hostsSilenced{false};
    std::atomic<bool> recognitionSuspended{false};
    std::atomic<bool> midiOutputEnabled{false};
    bool midiLeftLastBlock = false;                // audio thread only
    bool bypassed = false, endedForBypass = false; // audio thread only
    // Notes a bypass ended whose own end is still to come, by channel; audio thread only.
    std::array<std::bitset<128>, 16> endedByBypass;
    bool anyEndedByBypass = false;
    int sampleRate = 0;
    TabChord currentChord;
    AudioHandoverSlot<RecognitionProcessor> recogniser;
    int sequencePosition = 0;
    std::atomic<bool> accessPagePending{false};
    std::atomic<int> velocityCurve{0};
    std::atomic<int> pitchShift{0};
    std::atomic<juce::int64> songStart{-1}; // where the next block's song starts; -1 when it did not
    int shiftInEffect = 0;                  // audio thread only
    VSTHost instrumentHost, effectHost;
    std::atomic<int> bendRange{0};
    std::atomic<float> instrumentGain{0.5f}, effectGain{0.5f};
    std::atomic<int> sustainKind{0};
    // Stored by the setBlock setters, taken by the next block; none stored is NaN or below 0.
    std::atomic<float> blockSensitivity{std::numeric_limits<float>::quiet_NaN()},
        blockVelocityGain{std::numeric_limits<float>::quiet_NaN()};
    std::atomic<int> blockPolyphony{-1}, blockSpectrumMode{-1}, blockBendRange{-1};
    bool sustainDown = false;
    juce::MidiBuffer heldNoteOffs;
    MidiAppender heldAppender;
    // The block's MIDI is handled in these, so the audio system's buffer keeps its own room.
    juce::MidiBuffer hostMidi, emptyMidi, scratchMidi, chainMidi;
    MidiAppender scratchAppender;
    juce::AudioBuffer<float> instrumentScratch;
    juce::MidiKeyboardState recognisedKeys, outputKeys;
    juce::CriticalSection setupLock; // serialises set-up changes; the audio thread never takes it
    Metronome metronome;
    RecogniserFactory makeRecogniser;

    // Song following
    float lastFollowTime = std::numeric_limits<float>::lowest();
    int trackIndex = 0;
    int noteCounter = 0;
    juce::ReferenceCountedObjectPtr<StoppingMatcher> matcher;
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> attachment;
    LockFreeQueue<TabChord, followQueueSlots> followQueue;
    ChordSubscriberSet subscribers;

    JUCE_DECLARE_NON_COPYABLE(TactusPlayer)
};
