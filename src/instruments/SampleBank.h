#pragma once

#include "instruments/SamplePlayer.h"

#include <memory>

// The sampler's sound: float channels in an owned buffer. Built and filled on one thread, then handed
// to a bank and a sampler; not changed while a sampler holds it.
class StereoSound : public Sampler::Sound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StereoSound>;

    const float* getChannelData(int channel) const override;
    const juce::int16* getInt16Data(int) const override { return nullptr; }
    int getNumChannels() const override { return audio != nullptr ? audio->getNumChannels() : 0; }
    int getNumSamples() const override { return audio != nullptr ? audio->getNumSamples() : 0; }
    void readFrom(juce::AudioFormatReader& reader, juce::int64 readerStart, int numSamples) override;
    bool writeTo(juce::AudioFormatWriter& writer) const override;
    float getPeak() const override;
    void applyGain(float factor) override;
    bool appliesTo(int note, int velocity) const override;
    bool appliesToChannel(int) const override { return true; }

    // Widens the key range to take in note; the root follows the key that was added or displaced.
    void addKey(int note);
    // Replaces the audio with one channel.
    void setMonoSamples(const float* samples, int numSamples);
    // Replaces the audio with one channel that plays the samples where they lie, uncopied: they must
    // outlive the sound and never change. A gain applied later works on a copy of its own.
    void referTo(const float* samples, int numSamples);

private:
    void setAttackFromStart();

    std::unique_ptr<juce::AudioBuffer<float>> audio;
    bool referred = false; // the audio is the caller's, read-only
};

// An audio phrase that belongs to a set of keys; stored with a bank, never played.
class Groove : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Groove>;

    Groove(const juce::Array<int>& keys, int length);

    juce::SortedSet<int> keys;
    std::unique_ptr<juce::AudioBuffer<float>> audio;
    int length = 0;
    float peak = 0.0f;
};

// A set of sounds and grooves with one Ogg Vorbis block from which all their audio can be restored.
// Built on one thread and installed in a sampler only when complete.
class SampleBank : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SampleBank>;

    SampleBank() = default;
    ~SampleBank() override = default;

    // Adds every sound to the sampler, each addition under the sampler's lock.
    void addSoundsTo(Sampler& sampler) const;
    // Writes the audio of every sound, then every groove, into one Ogg Vorbis stream (once).
    void encodeAudio();
    // Restores the audio of every sound and groove from the stream, using their stored lengths.
    void decodeAudio();

    juce::MemoryBlock audioBlock;
    juce::ReferenceCountedArray<StereoSound> sounds;
    juce::ReferenceCountedArray<Groove> grooves;
    float gain = 1.0f;

    JUCE_DECLARE_NON_COPYABLE(SampleBank)
};
