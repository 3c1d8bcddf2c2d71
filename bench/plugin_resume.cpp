// How long a host waits for a new instance of the plug-in, the only one in its process, as it inserts it
// or loads a project, opened through the library's exported entry as a host opens it:
// - resume_ms: effMainsChanged on, right after opening (an insert);
// - restore_ms: effSetChunk of a saved state, right after opening (a project load);
// - open_ms: the opening itself (VSTPluginMain and effOpen).
// Each is the mean over the iterations; every instance is closed before the next opens.

#include "BenchHome.h"
#include "BenchPaths.h"
#include "hosting/vst2/VSTEffect.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::unique_ptr<VSTEffect> openInstance(double& openMs)
{
    const auto start = Clock::now();
    juce::String error;
    std::unique_ptr<VSTEffect> effect;
    if (auto module = VSTModule::load(juce::File(TN_PLUGIN_LIBRARY), error))
        effect = VSTEffect::open(module, 0, error);
    openMs += msSince(start);
    if (effect != nullptr)
    {
        effect->dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        effect->dispatch(effSetBlockSize, 0, 256);
    }
    return effect;
}

juce::MemoryBlock savedState()
{
    double ignored = 0.0;
    auto effect = openInstance(ignored);
    void* data = nullptr;
    const auto size = effect != nullptr ? effect->dispatch(effGetChunk, 0, 0, &data) : 0;
    return size > 0 && data != nullptr ? juce::MemoryBlock(data, (size_t)size) : juce::MemoryBlock();
}

void resumeAndRestoreOfANewInstance(benchmark::State& state)
{
    const BenchHome home;
    const auto chunk = savedState();
    if (chunk.isEmpty())
    {
        state.SkipWithError("the plug-in gave no state");
        return;
    }
    double openMs = 0.0, resumeMs = 0.0, restoreMs = 0.0;
    for (auto _ : state)
    {
        {
            auto effect = openInstance(openMs);
            if (effect == nullptr)
            {
                state.SkipWithError("the plug-in did not open");
                return;
            }
            const auto start = Clock::now();
            effect->dispatch(effMainsChanged, 0, 1);
            resumeMs += msSince(start);
            effect->dispatch(effMainsChanged, 0, 0);
        }
        {
            auto effect = openInstance(openMs);
            const auto start = Clock::now();
            effect->dispatch(effSetChunk, 0, (VstIntPtr)chunk.getSize(), const_cast<void*>(chunk.getData()));
            restoreMs += msSince(start);
        }
    }
    const auto runs = (double)state.iterations();
    state.counters["open_ms"] = openMs / (2.0 * runs);
    state.counters["resume_ms"] = resumeMs / runs;
    state.counters["restore_ms"] = restoreMs / runs;
}
BENCHMARK(resumeAndRestoreOfANewInstance)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace

#endif
