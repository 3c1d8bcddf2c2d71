#pragma once

#include "dsp/DspHelpers.h"
#include "dsp/PitchHelpers.h"

#include <array>
#include <cmath>
#include <vector>

// Builds magnitude frames for the analyser's tests: lobes at chosen bins, and harmonic series of
// chosen notes with chosen amplitudes and inharmonicity, at the recogniser's 44.1 kHz bin width.
// Also derives the spectra the recogniser hands to its three passes.
class HarmonicSpectrum
{
public:
    static constexpr double binWidth44k = 44100.0 / 8192.0;

    explicit HarmonicSpectrum(double binWidthHz = binWidth44k) : binWidth(binWidthHz)
    {
        magnitude.fill(0.0f);
    }

    // A window main lobe of the given height centred on a fractional bin (spanning about two bins
    // on each side).
    HarmonicSpectrum& lobe(double position, float height)
    {
        const int centre = int(std::floor(position + 0.5));
        for (int b = centre - 2; b <= centre + 2; ++b)
        {
            const double d = std::fabs(double(b) - position);
            if (b < 0 || b >= spectrumFrameBins || d >= 2.0)
                continue;
            const double shape = 0.5 + 0.5 * std::cos(M_PI * d / 2.0);
            magnitude[size_t(b)] += float(height * shape);
        }
        return *this;
    }

    // Harmonics 1..count of a MIDI note; harmonic k at k f0 sqrt(1 + B k^2) with amplitude
    // amplitudes[k-1] (or first / k when no list is given).
    HarmonicSpectrum& note(double midi, float first = 40.0f, int count = 12, double inharmonicity = 0.0,
                           const std::vector<float>& amplitudes = {})
    {
        const double f0 = noteToFrequency(midi) / binWidth;
        for (int k = 1; k <= count; ++k)
        {
            const double position = k * f0 * std::sqrt(1.0 + inharmonicity * k * k);
            if (position >= spectrumFrameBins - 2)
                break;
            const float a = amplitudes.empty() ? first / float(k) : amplitudes[size_t(k - 1)];
            lobe(position, a);
        }
        return *this;
    }

    // A faint ripple over the whole frame so that no region is perfectly flat.
    HarmonicSpectrum& floor(float level)
    {
        for (int b = 0; b < spectrumFrameBins; ++b)
            magnitude[size_t(b)] += level * float(1.0 + 0.5 * std::sin(b * 0.7));
        return *this;
    }

    // The LogPeak pass's input: signed square root, bin 0 at 0.
    std::array<float, spectrumFrameBins> rootSpectrum() const
    {
        std::array<float, spectrumFrameBins> out{};
        for (int b = 1; b < spectrumFrameBins; ++b)
        {
            const float v = magnitude[size_t(b)];
            out[size_t(b)] = v < 0.0f ? -std::sqrt(-v) : std::sqrt(v);
        }
        return out;
    }

    // The Peak pass's input: the root spectrum less its 18-bin running mean, bin 0 at 0.
    std::array<float, spectrumFrameBins> flattenedSpectrum() const
    {
        const auto root = rootSpectrum();
        std::array<float, spectrumFrameBins> mean{};
        runningMean(root.data(), 18, mean.data());
        std::array<float, spectrumFrameBins> out{};
        for (int b = 1; b < spectrumFrameBins; ++b)
            out[size_t(b)] = root[size_t(b)] - mean[size_t(b)];
        return out;
    }

    // The frame's log spectrum: ln(magnitude + 1), bin 0 at 0.
    std::array<float, spectrumFrameBins> logSpectrum() const
    {
        std::array<float, spectrumFrameBins> out{};
        for (int b = 1; b < spectrumFrameBins; ++b)
            out[size_t(b)] = std::log(magnitude[size_t(b)] + 1.0f);
        return out;
    }

    double binWidth;
    std::array<float, spectrumFrameBins> magnitude;
};

// The recogniser's default per-note weights: 0.7 below note 40, rising linearly to 1 at note 87.
inline std::array<float, 128> defaultNoteWeights()
{
    std::array<float, 128> w{};
    for (int n = 0; n < 128; ++n)
        w[size_t(n)] = n < 40 ? 0.7f : n >= 87 ? 1.0f : 0.7f + 0.3f * float(n - 40) / 47.0f;
    return w;
}
