// Cost of time-stretching and of transient/steady separation, per second of 44.1 kHz audio: the time of
// one iteration in milliseconds is the share of real time in tenths of a percent.
#include "engine/media/TSSProcessor.h"
#include "engine/media/TimeStretcher.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int rate = 44100;

std::vector<float> testSignal(int frames, int channels)
{
    std::vector<float> x((size_t)(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            x[(size_t)(i * channels + ch)] =
                0.3f * (float)std::sin(0.0627 * i) + 0.2f * (float)std::sin(0.213 * i);
    return x;
}

// One second of audio in 512-frame blocks at the given tempo (x 100).
void BM_TimeStretchOneSecond(benchmark::State& state)
{
    const int channels = (int)state.range(1);
    const std::vector<float> input = testSignal(rate, channels);
    std::vector<float> output((size_t)(200000 * channels));
    TimeStretcher stretcher(channels);
    stretcher.setSampleRate(rate);
    stretcher.setTempo((double)state.range(0) / 100.0);
    stretcher.recompute();

    for (auto _ : state)
        for (int pos = 0; pos + 512 <= rate; pos += 512)
            benchmark::DoNotOptimize(
                stretcher.process(input.data() + pos * channels, 512, output.data(), 200000));
}
BENCHMARK(BM_TimeStretchOneSecond)
    ->Args({80, 1})
    ->Args({125, 1})
    ->Args({125, 2})
    ->Unit(benchmark::kMillisecond);

// One second of audio split into its steady and transient parts.
void BM_TransientSteadyOneSecond(benchmark::State& state)
{
    const std::vector<float> input = testSignal(rate, 1);
    TSSProcessor tss(rate);
    std::vector<float> steady(TSSProcessor::defaultHop), transient(TSSProcessor::defaultHop);
    float* channels[2] = {steady.data(), transient.data()};

    for (auto _ : state)
        for (int pos = 0; pos + (int)TSSProcessor::defaultHop <= rate; pos += TSSProcessor::defaultHop)
        {
            tss.analyse(input.data() + pos, TSSProcessor::defaultHop);
            benchmark::DoNotOptimize(tss.read(channels, 2, TSSProcessor::defaultHop));
        }
}
BENCHMARK(BM_TransientSteadyOneSecond)->Unit(benchmark::kMillisecond);
} // namespace
