// Cost of the harmonic analysis on the audio thread, on a 6-note chord (an open E major shape)
// at 44.1 kHz: the summation kernel alone, one analyser pass (peak labelling, kernel, salience,
// scoring and combination search) for the single-search Peak filter and for the two-pass LogPeak
// filter, and a whole frame's three passes. Times in microseconds.

#include "dsp/DspHelpers.h"
#include "dsp/PitchHelpers.h"
#include "recognition/FilterResult.h"
#include "recognition/HarmonicAnalyser.h"
#include "recognition/LogPeakFilter.h"
#include "recognition/OnsetFilter.h"
#include "recognition/PeakFilter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using Frame = std::array<float, spectrumFrameBins>;

constexpr double binWidth = 44100.0 / 8192.0;

// Magnitudes of six strings sounding, each with twelve slightly stretched harmonics, over a faint
// ripple; returned as the root (LogPeak), flattened (Peak) and log spectra the recogniser uses.
struct ChordFrame
{
    ChordFrame()
    {
        Frame magnitude{};
        for (int b = 0; b < spectrumFrameBins; ++b)
            magnitude[size_t(b)] = 0.01f * float(1.0 + 0.5 * std::sin(b * 0.7));
        for (int note : {40, 47, 52, 56, 59, 64})
        {
            const double f0 = noteToFrequency(note) / binWidth;
            for (int k = 1; k <= 12; ++k)
            {
                const double position = k * f0 * std::sqrt(1.0 + 0.0001 * k * k);
                const int centre = int(std::floor(position + 0.5));
                for (int b = centre - 2; b <= centre + 2; ++b)
                {
                    const double d = std::fabs(b - position);
                    if (b > 0 && b < spectrumFrameBins && d < 2.0)
                        magnitude[size_t(b)] += float(40.0 / k * (0.5 + 0.5 * std::cos(M_PI * d / 2.0)));
                }
            }
        }
        Frame mean{};
        for (int b = 1; b < spectrumFrameBins; ++b)
        {
            root[size_t(b)] = std::sqrt(magnitude[size_t(b)]);
            log[size_t(b)] = std::log(magnitude[size_t(b)] + 1.0f);
        }
        runningMean(root.data(), 18, mean.data());
        for (int b = 1; b < spectrumFrameBins; ++b)
            flat[size_t(b)] = root[size_t(b)] - mean[size_t(b)];
    }

    Frame root{}, flat{}, log{};
};

struct Analysis
{
    Analysis()
    {
        for (int n = 0; n < 128; ++n)
            weights[size_t(n)] = n < 40 ? 0.7f : n >= 87 ? 1.0f : 0.7f + 0.3f * float(n - 40) / 47.0f;
        analyser->binWidth = binWidth;
        analyser->lowestNote = 40;
        pitches.reserve(24);
    }

    std::array<float, 128> weights{};
    std::unique_ptr<HarmonicAnalyser> analyser = std::make_unique<HarmonicAnalyser>(weights.data());
    LogPeakFilter logPeak;
    PeakFilter peak;
    std::unique_ptr<OnsetFilter> onset = std::make_unique<OnsetFilter>();
    FilterResult result;
    std::vector<float> pitches;
    float salience[128] = {};
    ChordFrame frame;

    void logPeakPass()
    {
        result.clear();
        analyser->segmentPeaks(frame.root.data(), frame.log.data(), 5, 0.2f);
        logPeak.process(frame.root.data(), *analyser, result, pitches, salience);
    }

    void peakPass()
    {
        result.clear();
        analyser->segmentPeaks(frame.flat.data(), frame.log.data(), 5, 0.1f);
        peak.process(frame.flat.data(), *analyser, result);
    }

    void onsetPass()
    {
        result.clear();
        analyser->segmentPeaks(frame.root.data(), frame.log.data(), 3, 0.5f);
        onset->process(frame.root.data(), 5.805f, *analyser, result);
    }
};

void summationKernel(benchmark::State& state)
{
    Analysis a;
    a.peakPass();
    for (auto _ : state)
    {
        a.analyser->sumHarmonics44k();
        benchmark::DoNotOptimize(a.analyser->slotSalience);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(summationKernel)->Unit(benchmark::kMicrosecond);

void peakFilterPass(benchmark::State& state)
{
    Analysis a;
    for (auto _ : state)
    {
        a.peakPass();
        benchmark::DoNotOptimize(a.result.candidates.data());
    }
    state.counters["notes"] = double(a.result.candidates.size());
}
BENCHMARK(peakFilterPass)->Unit(benchmark::kMicrosecond);

void logPeakFilterPass(benchmark::State& state)
{
    Analysis a;
    for (auto _ : state)
    {
        a.logPeakPass();
        benchmark::DoNotOptimize(a.result.candidates.data());
    }
    state.counters["notes"] = double(a.result.candidates.size());
}
BENCHMARK(logPeakFilterPass)->Unit(benchmark::kMicrosecond);

void threePassFrame(benchmark::State& state)
{
    Analysis a;
    for (auto _ : state)
    {
        a.logPeakPass();
        a.onsetPass();
        a.peakPass();
        benchmark::DoNotOptimize(a.result.candidates.data());
    }
}
BENCHMARK(threePassFrame)->Unit(benchmark::kMicrosecond);
} // namespace
