#pragma once

#include "instruments/SampleBank.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <fftw3.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

// Small fixtures shared by the sampler tests: sounds over plain buffers, tones, in-memory zip archives
// and encoded samples, a spectral peak and a fundamental estimate.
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

// Magnitudes of the bins 0..size/2 of the first n samples (n at most size), Hann-windowed and padded
// with zeros to size.
inline std::vector<double> windowedMagnitudes(const float* samples, int n, int size)
{
    std::vector<float> input((size_t)size, 0.0f);
    std::vector<fftwf_complex> spectrum((size_t)size / 2 + 1);
    for (int i = 0; i < n; ++i)
        input[(size_t)i] =
            samples[i] * (0.5f - 0.5f * std::cos(2.0f * juce::MathConstants<float>::pi * i / (n - 1)));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(size, input.data(), spectrum.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    std::vector<double> magnitude(spectrum.size());
    for (size_t k = 0; k < magnitude.size(); ++k)
        magnitude[k] = std::hypot(spectrum[k][0], spectrum[k][1]);
    return magnitude;
}

// The fractional bin of the peak at bin best, by a parabola through the log magnitudes around it.
inline double refinedBin(const std::vector<double>& magnitude, size_t best)
{
    const double a = std::log(magnitude[best - 1] + 1e-12), b = std::log(magnitude[best] + 1e-12),
                 c = std::log(magnitude[best + 1] + 1e-12);
    return (double)best + 0.5 * (a - c) / (a - 2 * b + c);
}

// Frequency of the strongest spectral peak between low and high Hz (anywhere when high is 0), refined
// by parabolic interpolation on log magnitudes.
inline double peakFrequency(const float* samples, int count, double rate, double low = 0.0, double high = 0.0)
{
    const int size = 1 << 16;
    const auto magnitude = windowedMagnitudes(samples, std::min(count, size), size);
    const size_t first = std::max<size_t>(1, (size_t)(low * size / rate));
    const size_t last =
        high > 0.0 ? std::min(magnitude.size() - 1, (size_t)(high * size / rate) + 1) : magnitude.size() - 1;
    size_t best = first;
    for (size_t k = first + 1; k < last; ++k)
        if (magnitude[k] > magnitude[best])
            best = k;
    return refinedBin(magnitude, best) * rate / size;
}

// The period of a stretch in samples: the first clear dip of the cumulative mean normalised difference
// function (as the YIN estimator takes it), refined by a parabola. It needs no expected pitch, so a sound
// an octave off is found an octave off; a piano's stretched upper partials pull it a little sharp.
inline double periodOf(const float* samples, int count, double rate, double lowest, double highest)
{
    const int minLag = std::max(2, (int)(rate / highest)), maxLag = (int)(rate / lowest) + 1;
    const int window = std::min(count - maxLag - 2, 3 * maxLag);
    if (window <= 0)
        return 0.0;
    std::vector<double> d((size_t)maxLag + 2, 1.0);
    double running = 0.0;
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < window; ++i)
        {
            const double diff = (double)samples[i] - samples[i + lag];
            sum += diff * diff;
        }
        running += sum;
        d[(size_t)lag] = running > 0.0 ? sum * lag / running : 1.0;
    }
    int best = minLag;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (d[(size_t)lag] < d[(size_t)best])
            best = lag;
    // The shortest period whose dip comes near the deepest one, so that a multiple of it is not taken.
    for (int lag = minLag; lag < best; ++lag)
        if (d[(size_t)lag] < d[(size_t)best] + 0.1 && d[(size_t)lag] <= d[(size_t)lag - 1] &&
            d[(size_t)lag] <= d[(size_t)lag + 1])
        {
            best = lag;
            break;
        }
    const double a = d[(size_t)best - 1], b = d[(size_t)best], c = d[(size_t)best + 1];
    const double denominator = a - 2.0 * b + c;
    return (double)best + (denominator > 0.0 ? 0.5 * (a - c) / denominator : 0.0);
}

// The fundamental of a stretch of a tone, found without an expected pitch: the period gives a first
// estimate, then the partials near its multiples are fitted as a stiff string's, f(k) = k f sqrt(1 + B k^2),
// and the fitted first partial is returned. A weak or missing first partial is thus read from the
// others, and the stretch of the upper ones does not pull it sharp.
inline double fundamentalFrequency(const float* samples, int count, double rate, double lowest = 25.0,
                                   double highest = 5000.0)
{
    const double period = periodOf(samples, count, rate, lowest, highest);
    if (!(period > 0.0))
        return 0.0;
    const double estimate = rate / period;

    const int size = 1 << 18;
    // One second: the partials come out a fraction of a hertz apart.
    const auto magnitude = windowedMagnitudes(samples, std::min(count, (int)rate), size);

    struct Partial
    {
        int number;
        double frequency, weight;
    };
    std::vector<Partial> partials;
    double strongest = 0.0;
    for (int k = 1; k <= 8 && (k + 0.5) * estimate < 0.45 * rate; ++k)
    {
        const size_t first = (size_t)((k - 0.3) * estimate * size / rate);
        const size_t last = (size_t)((k + 0.3) * estimate * size / rate);
        size_t best = first;
        for (size_t b = first + 1; b <= last; ++b)
            if (magnitude[b] > magnitude[best])
                best = b;
        if (best == first || best == last)
            continue; // no peak inside the window
        partials.push_back({k, refinedBin(magnitude, best) * rate / size, magnitude[best]});
        strongest = std::max(strongest, magnitude[best]);
    }
    // Least squares of (f(k) / k)^2 = a + c k^2, each partial weighted by its magnitude; faint ones
    // (below -40 dB of the strongest) are noise.
    double sw = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (const auto& p : partials)
    {
        if (p.weight < 0.01 * strongest)
            continue;
        const double x = (double)p.number * p.number, y = std::pow(p.frequency / p.number, 2.0);
        sw += p.weight;
        sx += p.weight * x;
        sy += p.weight * y;
        sxx += p.weight * x * x;
        sxy += p.weight * x * y;
    }
    if (sw <= 0.0)
        return estimate;
    const double spread = sw * sxx - sx * sx;
    if (spread <= 1e-9 * sw * sxx)
        return std::sqrt(sy / sw); // one partial
    const double slope = (sw * sxy - sx * sy) / spread, intercept = (sy - slope * sx) / sw;
    return std::sqrt(intercept + slope);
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
