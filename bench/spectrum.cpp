// Cost of the spectral front end on the audio thread: single forward transforms at the
// recogniser's lengths, and one whole spectrum frame at 44.1 kHz as the recogniser takes it
// (each processor fed a 256-sample block, then every processor's 1024-bin frame).
// "period_pct" is the share of the 5.805 ms frame period (256 samples at 44.1 kHz).

#include "dsp/FFTW.h"
#include "dsp/GuitarSpectrumProcessor.h"
#include "dsp/Windows.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double framePeriodSeconds = 256.0 / 44100.0;

// Per-iteration time as a percentage of the frame period, from the time the loop itself took.
class PeriodShare
{
public:
    void start() { begin = std::chrono::steady_clock::now(); }
    void stop() { total += std::chrono::steady_clock::now() - begin; }
    benchmark::Counter counter() const
    {
        return benchmark::Counter(total.count() / framePeriodSeconds * 100.0,
                                  benchmark::Counter::kAvgIterations);
    }

private:
    std::chrono::steady_clock::time_point begin;
    std::chrono::duration<double> total{0.0};
};

void forwardTransform(benchmark::State& state)
{
    const auto n = uint32_t(state.range(0));
    FFTW fft(n);
    AlignedBuffer input(n);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (uint32_t i = 0; i < n; ++i)
        input[i] = noise(rng);

    PeriodShare share;
    for (auto _ : state)
    {
        share.start();
        fft.forward(input, fft.getBuffer());
        benchmark::DoNotOptimize(fft.getBuffer().getData());
        benchmark::ClobberMemory();
        share.stop();
    }
    state.counters["period_pct"] = share.counter();
}
BENCHMARK(forwardTransform)->Arg(8192)->Arg(16384)->Arg(32768)->Arg(65536)->Unit(benchmark::kMicrosecond);

struct ProcessorSpec
{
    int windowSize;
    int fftSize;
    int kind;
};

// The processors of one spectrum mode at 44.1 kHz: main, secondary (mode 0 only), long.
std::vector<ProcessorSpec> processorsOfMode(int mode)
{
    const ProcessorSpec longWindow{8192, 16384, exponentialHannWindow};
    switch (mode)
    {
    case 4:
        return {{3072, 8192, blackmanWindow}, longWindow};
    case 3:
        return {{2560, 8192, blackmanWindow}, longWindow};
    case 2:
        return {{2560, 8192, hammingWindow}, longWindow};
    case 1:
        return {{2048, 8192, welchWindow}, longWindow};
    default:
        return {{2048, 8192, hannRiseFlatWindow}, {2048, 8192, hannRiseWelchFallWindow}, longWindow};
    }
}

void spectrumFrame(benchmark::State& state)
{
    std::vector<GuitarSpectrumProcessor::Ptr> processors;
    for (const ProcessorSpec& spec : processorsOfMode(int(state.range(0))))
        processors.push_back(new GuitarSpectrumProcessor(spec.windowSize, spec.fftSize, 256, spec.kind));

    // Two tones, cycled through block by block; the first 40 blocks fill the longest history.
    const int blocks = 256;
    std::vector<float> signal(size_t(blocks) * 256), frame(1024);
    for (size_t t = 0; t < signal.size(); ++t)
        signal[t] = 0.3f * float(std::sin(0.0627 * double(t))) + 0.1f * float(std::sin(0.3141 * double(t)));
    for (int b = 0; b < 40; ++b)
        for (auto& p : processors)
            p->addSamples(signal.data() + b * 256, 256, 0.66f);

    PeriodShare share;
    int b = 40;
    for (auto _ : state)
    {
        const float* block = signal.data() + b * 256;
        b = (b + 1) % blocks;
        share.start();
        for (auto& p : processors)
            p->addSamples(block, 256, 0.66f);
        for (auto& p : processors)
        {
            p->computeFrame(frame.data());
            benchmark::DoNotOptimize(frame.data());
        }
        benchmark::ClobberMemory();
        share.stop();
    }
    state.counters["period_pct"] = share.counter();
}
// Argument: the spectrum mode; 1 is the recogniser's default, 0 adds the secondary spectrum.
BENCHMARK(spectrumFrame)->ArgName("mode")->Arg(1)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);
} // namespace
