// Cost of the harmonic analysis on the audio thread, on a 6-note chord (an open E major shape)
// at 44.1 kHz: the summation kernel alone, one analyser pass (peak labelling, kernel, salience,
// scoring and combination search) for the single-search Peak filter and for the two-pass LogPeak
// filter, and a whole frame's three passes. Times in microseconds.

#include "recognition/HarmonicPassFixture.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{
using Frame = std::array<float, spectrumFrameBins>;

// Six strings sounding, each with twelve slightly stretched harmonics, over a faint ripple; held as the
// root (LogPeak), flattened (Peak) and log spectra the recogniser uses.
struct ChordFrame
{
    ChordFrame()
    {
        HarmonicSpectrum spectrum;
        spectrum.floor(0.01f);
        for (int note : {40, 47, 52, 56, 59, 64})
            spectrum.note(note, 40.0f, 12, 0.0001);
        root = spectrum.rootSpectrum();
        flat = spectrum.flattenedSpectrum();
        log = spectrum.logSpectrum();
    }

    Frame root{}, flat{}, log{};
};

// The analyser and filters of the tests' passes, run on the precomputed chord spectra so that only the
// passes themselves are timed.
struct Analysis : HarmonicPasses
{
    ChordFrame frame;

    void logPeakPass()
    {
        result.clear();
        analyser->segmentPeaks(frame.root.data(), frame.log.data(), 5, 0.2f);
        logPeakFilter.process(frame.root.data(), *analyser, result, pitches, salience);
    }

    void peakPass()
    {
        result.clear();
        analyser->segmentPeaks(frame.flat.data(), frame.log.data(), 5, 0.1f);
        peakFilter.process(frame.flat.data(), *analyser, result);
    }

    void onsetPass()
    {
        result.clear();
        analyser->segmentPeaks(frame.root.data(), frame.log.data(), 3, 0.5f);
        onsetFilter->process(frame.root.data(), 5.805f, *analyser, result);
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
