/*
 * Builds the sample-playback instrument: a fixed pool of voices at a default rate, and a bank
 * installed either while constructing from an archive or later through setSampleBank.
 * setSampleBank clears the sampler's sounds, makes the new bank current and keeps the one it
 * replaces in previousBank. renderBlock stays silent until a bank pointer is installed, and then
 * copies the first channel onto the second.
 */
#include "instruments/SamplerSynth.h"

#include "instruments/SampleBankSfz.h"

SamplerSynth::SamplerSynth(const juce::String& name) : SamplerSynth(nullptr, name, 0) {}

SamplerSynth::SamplerSynth(Archive* archive, const juce::String& name, int semitones)
    : Synth("Quorvane Sampler", "a simple sampler"), programName(name), transpose(semitones)
{
    sampler.setCurrentPlaybackSampleRate(defaultRate);
    sampler.setTranspose(transpose);
    for (int i = 0; i < numVoices; ++i)
    {
        auto* voice = new Sampler::Voice();
        voice->setSampleRate(defaultRate);
        sampler.addVoice(voice);
    }
    if (archive != nullptr)
        setSampleBank(new SampleBankSfz(archive));
}

SamplerSynth::~SamplerSynth()
{
    // The pointer the audio thread tests is cleared before the two references are released, so it
    // never names a bank that has already been freed.
    installedBank = nullptr;
    sampleBank = nullptr;
    previousBank = nullptr;
}

void SamplerSynth::setSampleBank(SampleBank* bank)
{
    sampler.clearSounds();
    // After the swap, keep holds the bank that was current. It moves into previousBank, and that
    // releases the bank held there before: with A current and B previous, installing C leaves C
    // current, A previous, and lets go of B.
    SampleBank::Ptr keep(bank);
    // Published before the sounds are added. A null bank makes renderBlock return silence.
    installedBank = bank;
    std::swap(sampleBank, keep);
    previousBank = keep;
    if (bank != nullptr)
        bank->addSoundsTo(sampler);
}

VSTHostProcessor::Ptr SamplerSynth::createHostProcessor(SamplerSynth* instrument)
{
    if (instrument == nullptr)
        return nullptr;
    return VSTHostProcessor::create(instrument, true, false);
}

void SamplerSynth::prepareToPlay(double sampleRate, int blockSize)
{
    sampler.setCurrentPlaybackSampleRate(sampleRate);
    // No inputs and two outputs.
    setPlayConfigDetails(0, 2, sampleRate, blockSize);
}

void SamplerSynth::renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, NoteState*)
{
    buffer.clear();
    // With no bank installed, the block is cleared and returned without taking the sampler's lock.
    if (installedBank.load() == nullptr)
        return;
    sampler.renderNextBlock(buffer, midi, buffer.getNumSamples(), 0.5f, 0.5f);
    // The sampler's first channel is copied onto the second, so both outputs carry the same
    // signal.
    if (buffer.getNumChannels() >= 2 && buffer.getNumSamples() > 0)
        buffer.copyFrom(1, 0, buffer, 0, 0, buffer.getNumSamples());
}
