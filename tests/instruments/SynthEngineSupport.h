/*
 * Helpers that drive a Synth through prepareToPlay and renderBlock and then measure what it
 * produced. renderSynth renders a fixed number of samples with every message at the first sample;
 * rms, allFinite and measureFrequency read its output vectors. stateOf captures
 * getStateInformation into a MemoryBlock that tests can compare or alter.
 */
#pragma once

#include "instruments/Synth.h"

#include <cmath>
#include <vector>

// Helpers for the synthesiser engine tests: render a synth from a list of MIDI messages placed at the
// start of the first block, and measure what came out.
struct RenderedAudio
{
    std::vector<float> left, right;
};

// Calls prepareToPlay on every call, so the same synth can be rendered again at another rate. The
// last block is rendered in full but trimmed: 1000 samples at 256 gives four blocks, and the last
// one keeps 232.
inline RenderedAudio renderSynth(Synth& synth, const std::vector<juce::MidiMessage>& messages, int numSamples,
                                 double sampleRate = 44100.0, int blockSize = 256)
{
    synth.prepareToPlay(sampleRate, blockSize);
    RenderedAudio out;
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        juce::MidiBuffer midi;
        if (done == 0)
            for (const auto& m : messages)
                midi.addEvent(m, 0);
        synth.renderBlock(buffer, midi, nullptr);
        const int n = std::min(blockSize, numSamples - done);
        out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
        out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + n);
    }
    return out;
}

// Stops at the end of x but still divides by count, so a window running past the end reads lower.
inline float rms(const std::vector<float>& x, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count && i < x.size(); ++i)
        sum += (double)x[i] * x[i];
    return (float)std::sqrt(sum / (double)count);
}

inline bool allFinite(const std::vector<float>& x)
{
    for (float v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Frequency of the strongest component within 80 cents of expected, from a Hann-windowed transform of
// count samples starting at from, found to a tenth of a cent.
inline double measureFrequency(const std::vector<float>& x, double sampleRate, double expected, size_t from,
                               size_t count)
{
    // Correlates a Hann-windowed span with a complex exponential at f, which is one bin of a
    // transform at any frequency, and returns the squared magnitude; from + count must not exceed
    // x.size().
    auto magnitude = [&](double f)
    {
        double re = 0.0, im = 0.0;
        const double w = 2.0 * M_PI * f / sampleRate;
        for (size_t n = 0; n < count; ++n)
        {
            const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * (double)n / (double)count);
            const double v = x[from + n] * window;
            re += v * std::cos(w * (double)n);
            im -= v * std::sin(w * (double)n);
        }
        return re * re + im * im;
    };
    double best = 0.0, bestCents = 0.0;
    // A coarse scan from -80 to +80 cents in 2-cent steps, 81 probes, that picks the strongest.
    for (double cents = -80.0; cents <= 80.0; cents += 2.0)
    {
        const double m = magnitude(expected * std::pow(2.0, cents / 1200.0));
        if (m > best)
        {
            best = m;
            bestCents = cents;
        }
    }
    // Refines with steps of 1, 0.5, 0.25 and 0.125 cents, moving at most once per step and only
    // towards a stronger probe.
    for (double step = 1.0; step >= 0.1; step /= 2.0)
    {
        const double up = magnitude(expected * std::pow(2.0, (bestCents + step) / 1200.0));
        const double down = magnitude(expected * std::pow(2.0, (bestCents - step) / 1200.0));
        if (up > best && up >= down)
        {
            best = up;
            bestCents += step;
        }
        else if (down > best)
        {
            best = down;
            bestCents -= step;
        }
    }
    return expected * std::pow(2.0, bestCents / 1200.0);
}

inline double centsBetween(double f, double reference)
{
    // For example, 880 Hz against 440 Hz gives 1200 cents.
    return 1200.0 * std::log2(f / reference);
}

inline double noteFrequency(int note)
{
    // Equal temperament with note 69 at 440 Hz, so note 60 gives about 261.63 Hz.
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

inline juce::MemoryBlock stateOf(Synth& synth)
{
    juce::MemoryBlock block;
    synth.getStateInformation(block);
    return block;
}
