#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

// Polyphonic sample playback: a list of counted sounds, a fixed pool of owned voices, the pedals and
// pitch wheel of every channel, a transpose and a pitch-bend range set by the MIDI stream (RPN 0).
//
// Threading: renderNextBlock runs on the audio thread and holds the (re-entrant) lock for the whole
// block; it allocates nothing. addSound, clearSounds, addVoice and setCurrentPlaybackSampleRate may be
// called from any other thread and take the lock for their own duration. A sound must be complete
// before it is added and must not change while it is in the list.
class Sampler
{
public:
    class Sound : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Sound>;

        ~Sound() override = default;
        virtual const float* getChannelData(int channel) const = 0;
        virtual const juce::int16* getInt16Data(int channel) const = 0;
        virtual int getNumChannels() const = 0;
        virtual int getNumSamples() const = 0;
        virtual void readFrom(juce::AudioFormatReader& reader, juce::int64 readerStart, int numSamples) = 0;
        virtual bool writeTo(juce::AudioFormatWriter& writer) const = 0;
        virtual float getPeak() const = 0;
        virtual void applyGain(float factor) = 0;
        virtual bool appliesTo(int note, int velocity) const = 0;
        virtual bool appliesToChannel(int channel) const = 0;

        double sampleRate = 44100.0;
        int rootKey = 0;
        int tune = 0; // cents; positive raises the played pitch
        int highKey = 0, lowKey = 0;
        int lowVelocity = 0, highVelocity = 0; // high velocity 0 = any velocity
        int loopStart = 0;
        int loopLength = 0; // 0 = no loop
        int length = 0;
        int attackSamples = 882;   // in the sound's own samples
        int releaseSamples = 4410; // in the sound's own samples
    };

    class Voice
    {
    public:
        Voice() = default;
        virtual ~Voice() = default;

        virtual bool canPlaySound(Sound* sound) const { return sound != nullptr; }
        virtual void startNote(int note, float velocity, Sound* sound, int pitchWheel, int bendRange);
        virtual void stopNote(bool allowTailOff);
        virtual void pitchWheelMoved(int bendRange, int pitchWheel);
        virtual void controllerMoved(int, int) {}
        virtual void renderNextBlock(juce::AudioBuffer<float>& out, int startSample, int numSamples,
                                     float leftGain, float rightGain);

        void setSampleRate(double rate) { sampleRate = rate; }
        int getCurrentNote() const { return currentNote; }
        Sound* getCurrentSound() const { return currentSound.get(); }
        double getPitchRatio() const { return pitchRatio; }
        bool isInRelease() const { return inRelease; }

        /** A position at or past the loop's last sample taken back by whole loops, exactly: the result
            lies in [loopStart - 1, loopStart + loopLength - 1), however far the position had run. */
        static double wrapIntoLoop(double position, int loopStart, int loopLength);

    private:
        friend class Sampler;
        double computeRatio(int note, int bendRange, int pitchWheel) const;
        void clear();

        double sampleRate = 44100.0;
        int currentNote = -1;
        int noteOnTime = 0;
        Sound::Ptr currentSound;
        bool keyDown = false;
        bool sostenutoHeld = false;
        double pitchRatio = 0.0;
        double position = 0.0;
        float leftGain = 0.0f, rightGain = 0.0f;
        float envelope = 0.0f, attackStep = 0.0f, releaseStep = 0.0f;
        bool inAttack = false, inRelease = false;
        // The sound's loop, kept inside its samples.
        int loopStart = 0, loopLength = 0;

        JUCE_DECLARE_NON_COPYABLE(Voice)
    };

    Sampler() = default;
    virtual ~Sampler();

    void addVoice(Voice* voice);
    void addSound(Sound* sound);
    void clearSounds();
    void setTranspose(int semitones) { transpose = semitones; }
    void setCurrentPlaybackSampleRate(double rate);

    // Adds numSamples samples from the buffer's first sample, applying the MIDI between stretches.
    void renderNextBlock(juce::AudioBuffer<float>& out, const juce::MidiBuffer& midi, int numSamples,
                         float leftGain, float rightGain);
    void handleMidiEvent(const juce::MidiMessage& message);

    virtual void noteOn(int channel, int note, float velocity);
    virtual void noteOff(int channel, int note, bool allowTailOff);
    virtual void allNotesOff(int channel, bool allowTailOff);
    virtual void handlePitchWheel(int channel, int value);
    virtual void handleController(int channel, int controller, int value);
    virtual void handleSustainPedal(int channel, bool down);
    virtual void handleSostenutoPedal(int channel, bool down);
    virtual void handleSoftPedal(int, bool) {}
    virtual Voice* findFreeVoice(Sound* sound, bool steal) const;

    const juce::CriticalSection& getLock() const { return lock; }
    int getNumVoices() const { return voices.size(); }
    Voice* getVoice(int index) const { return voices[index]; }
    int getBendRange() const { return bendRange; }

private:
    void startVoice(Voice* voice, Sound* sound, int channel, int note, float velocity);
    void renderVoices(juce::AudioBuffer<float>& out, int start, int count, float leftGain, float rightGain);
    static bool voiceAppliesTo(const Voice& voice, int channel);

    juce::CriticalSection lock;
    juce::OwnedArray<Voice> voices;
    juce::ReferenceCountedArray<Sound> sounds;
    int lastPitchWheel[16] = {8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192,
                              8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192};
    double sampleRate = 0.0;
    int noteOnCounter = 0;
    bool stealNotes = true;
    juce::BigInteger sustainPedalsDown;
    int transpose = 0;
    int bendRange = 0;

    JUCE_DECLARE_NON_COPYABLE(Sampler)
};
