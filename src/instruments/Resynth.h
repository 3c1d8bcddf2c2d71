#pragma once

#include "instruments/PadSampleBank.h"
#include "instruments/Synth.h"

#include <memory>

class LuaAPI;
class StereoSound;

// The script-driven additive instrument: every note the recogniser tracks is rebuilt from its
// harmonics 1 to 11, one partial each, at the amplitudes the recogniser measured or the script's
// OnFrame returned. A partial is a sine, or, when the script defines OnGenerateSound, a looped pad
// sound made for that note and harmonic number. The block's MIDI is ignored; the pitch comes from the
// note number alone.
//
// Threading: the constructor runs the script's sound generation on the calling (message) thread and
// may take seconds; after it the bank and script object never change. renderBlock runs on the audio
// thread under the player's lock, takes the script object's lock for OnFrame, and allocates nothing of
// its own (a script's OnFrame allocates inside its Lua state). Program calls come from the message
// thread and touch only the program number.
class Resynth : public Synth
{
public:
    static constexpr int maxHarmonic = 11;

    explicit Resynth(const juce::File& script);
    ~Resynth() override;

    // The script object, whose message queue an editor console reads.
    LuaAPI& getScript() const { return *script; }
    const PadSampleBank& getPadBank() const { return *padBank; }

    void renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, NoteState* notes) override;

    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override {}
    int getNumPrograms() override { return numPrograms; }
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram(int index) override { currentProgram = index; }
    const juce::String getProgramName(int index) override;

private:
    static constexpr int numPrograms = 6;
    static constexpr int slots = 20;
    static constexpr double soundRate = 44100.0;

    void buildPadBank();
    const StereoSound* findSound(int harmonic, int note) const;
    // Adds one block of a partial to out while its amplitude ramps to target.
    void renderPartial(float* out, int numSamples, int note, int harmonic, double frequency, double target);
    void renderSine(float* out, int numSamples, int note, int harmonic, double frequency, double target);
    void renderSound(float* out, int numSamples, int note, int harmonic, const StereoSound& sound,
                     double frequency, double target);
    double playbackRate() const;

    int currentProgram = 0;
    double phase[128][slots];
    double amplitude[128][slots];
    bool sounding[128] = {};
    juce::Random random;
    PadSampleBank::Ptr padBank;
    std::unique_ptr<LuaAPI> script;
    // Takes what OnFrame sends; cleared every block, so its storage is reused.
    juce::MidiBuffer frameMidi;
};
