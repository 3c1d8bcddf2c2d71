#pragma once

#include "instruments/SampleBank.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <fftw3.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

// Small fixtures shared by the sampler tests: sounds over plain buffers, tones, in-memory zip archives
// and encoded samples, and a spectral pitch estimate.
namespace sampler_fixtures
{
// A tone of the given frequency in every channel (channel c offset by c * 0.1 in amplitude).
inline juce::AudioBuffer<float> tone(int channels, int samples, double frequency, double rate = 44100.0,
                                     float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i,
                             (amplitude - 0.1f * c) * (float)std::sin(2.0 * juce::MathConstants<double>::pi *
                                                                      frequency * i / rate));
    return buffer;
}

// A constant signal, easy to follow through the player's gains.
inline juce::AudioBuffer<float> constant(int channels, int samples, float left, float right)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        buffer.setSample(0, i, left);
        if (channels > 1)
            buffer.setSample(1, i, right);
    }
    return buffer;
}

// A sound over a plain buffer that covers every key and velocity unless told otherwise.
inline StereoSound::Ptr makeSound(const juce::AudioBuffer<float>& audio, int lowKey = 0, int highKey = 127,
                                  int root = 60)
{
    StereoSound::Ptr sound = new StereoSound();
    juce::MemoryBlock wav;
    {
        auto* out = new juce::MemoryOutputStream(wav, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(juce::WavAudioFormat().createWriterFor(
            out, 44100.0, (unsigned)audio.getNumChannels(), 32, {}, 0));
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    }
    std::unique_ptr<juce::AudioFormatReader> reader(
        juce::WavAudioFormat().createReaderFor(new juce::MemoryInputStream(wav, true), true));
    sound->readFrom(*reader, 0, (int)reader->lengthInSamples);
    sound->lowKey = lowKey;
    sound->highKey = highKey;
    sound->rootKey = root;
    sound->attackSamples = 0;
    return sound;
}

inline juce::MemoryBlock encode(juce::AudioFormat& format, const juce::AudioBuffer<float>& audio,
                                int quality = 2, int bits = 16)
{
    juce::MemoryBlock block;
    auto* out = new juce::MemoryOutputStream(block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(out, 44100.0, (unsigned)audio.getNumChannels(), bits, {}, quality));
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    writer.reset();
    return block;
}

inline juce::MemoryBlock encodeOgg(const juce::AudioBuffer<float>& audio)
{
    juce::OggVorbisAudioFormat format;
    return encode(format, audio);
}

inline juce::MemoryBlock encodeWav(const juce::AudioBuffer<float>& audio)
{
    juce::WavAudioFormat format;
    return encode(format, audio);
}

// A zip archive in memory from entry names and contents.
inline juce::MemoryBlock makeZip(const std::map<juce::String, juce::MemoryBlock>& entries)
{
    juce::ZipFile::Builder builder;
    // The stream takes a copy made here: the framework's own copy of an empty block hands memcpy a null
    // pointer.
    for (const auto& [name, data] : entries)
        builder.addEntry(new juce::MemoryInputStream(juce::MemoryBlock(data)), 0, name,
                         juce::Time(2024, 0, 1, 0, 0));
    juce::MemoryBlock zip;
    juce::MemoryOutputStream out(zip, false);
    builder.writeToStream(out, nullptr);
    out.flush();
    return zip;
}

inline juce::MemoryBlock text(const juce::String& content)
{
    return juce::MemoryBlock(content.toRawUTF8(), content.getNumBytesAsUTF8());
}

// Frequency of the strongest spectral peak between low and high Hz (anywhere when high is 0), refined
// by parabolic interpolation on log magnitudes.
inline double peakFrequency(const float* samples, int count, double rate, double low = 0.0, double high = 0.0)
{
    const int size = 1 << 16;
    std::vector<float> input((size_t)size, 0.0f);
    std::vector<fftwf_complex> spectrum((size_t)size / 2 + 1);
    const int n = std::min(count, size);
    for (int i = 0; i < n; ++i)
        input[(size_t)i] =
            samples[i] * (0.5f - 0.5f * std::cos(2.0f * juce::MathConstants<float>::pi * i / (n - 1)));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(size, input.data(), spectrum.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    std::vector<double> magnitude((size_t)size / 2 + 1);
    for (size_t k = 0; k < magnitude.size(); ++k)
        magnitude[k] = std::hypot(spectrum[k][0], spectrum[k][1]);
    const size_t first = std::max<size_t>(1, (size_t)(low * size / rate));
    const size_t last =
        high > 0.0 ? std::min(magnitude.size() - 1, (size_t)(high * size / rate) + 1) : magnitude.size() - 1;
    size_t best = first;
    for (size_t k = first + 1; k < last; ++k)
        if (magnitude[k] > magnitude[best])
            best = k;
    const double a = std::log(magnitude[best - 1] + 1e-12), b = std::log(magnitude[best] + 1e-12),
                 c = std::log(magnitude[best + 1] + 1e-12);
    const double offset = 0.5 * (a - c) / (a - 2 * b + c);
    return ((double)best + offset) * rate / size;
}

inline double cents(double frequency, double reference)
{
    return 1200.0 * std::log2(frequency / reference);
}

inline double midiFrequency(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}
} // namespace sampler_fixtures
