#pragma once

#include "hosting/VSTHostProcessor.h"
#include "instruments/SampleBank.h"
#include "instruments/SamplePlayer.h"
#include "instruments/Synth.h"

#include <atomic>

class Archive;

// The built-in sample-playback instrument: plays the sounds of one installed bank through a Sampler.
//
// Threading: renderBlock runs on the audio thread and takes the sampler's lock only while a bank is
// installed; it allocates nothing. setSampleBank runs on a loader thread or the message thread and takes
// the sampler's lock once to clear the sounds and once per added sound, so a block may see part of a new
// bank. prepareToPlay runs on the thread that prepares the host.
class SamplerSynth : public Synth
{
public:
    // Without a transpose: every note plays at the key its bank names.
    explicit SamplerSynth(const juce::String& programName);
    // Reads an SFZ bank from the archive node on the calling thread and installs it.
    SamplerSynth(Archive* archive, const juce::String& programName, int transpose);
    ~SamplerSynth() override;

    void setSampleBank(SampleBank* bank);
    SampleBank* getSampleBank() const { return installedBank.load(); }
    /** A loader's bank is on its way: the sampler cannot sound until the loader is done. */
    void setAwaitingBank(bool awaiting) { awaitingBank = awaiting; }
    bool canSound() const override { return !awaitingBank.load(); }

    static VSTHostProcessor::Ptr createHostProcessor(SamplerSynth* instrument);

    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override {}
    const juce::String getProgramName(int) override { return programName; }
    void renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, NoteState* notes) override;

    int getTranspose() const { return transpose; }

private:
    static constexpr int numVoices = 10;
    static constexpr double defaultRate = 44100.0;

    Sampler sampler;
    SampleBank::Ptr sampleBank;
    // The bank replaced last, kept so that voices still playing its sounds do not free them on the
    // audio thread; released at the next replacement.
    SampleBank::Ptr previousBank;
    std::atomic<SampleBank*> installedBank{nullptr}; // what the audio thread tests
    std::atomic<bool> awaitingBank{false};
    juce::String programName;
    int transpose = 0;
};
