// What a host keeps of the plug-in's library each time it loads it, plays an instance, closes it and
// unloads the library again in one process, as a host scanning its plug-ins or reloading projects does.
// Counters, each over the cycles after the first 20 (which leave what a process keeps once):
// - heap_kb, resident_kb, mapped_kb: what each cycle added to the heap in use, the resident memory and the
//   mapped address space;
// - mappings: the mappings the measured cycles added, in all;
// - cycle_ms: the time of one cycle: load, open, resume, 100 blocks, suspend, close, unload.

#include "BenchHome.h"
#include "BenchPaths.h"
#include "BenchPlugin.h"
#include "support/ProcessFootprint.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
constexpr int blockSize = 256;

bool loadPlayAndUnload()
{
    auto effect = openRunningPlugin(TN_PLUGIN_LIBRARY, 44100.0f, blockSize);
    if (effect == nullptr)
        return false;
    std::vector<float> input(blockSize, 0.0f), left(blockSize), right(blockSize);
    float* inputs[2] = {input.data(), input.data()};
    float* outputs[2] = {left.data(), right.data()};
    for (int i = 0; i < 100; ++i)
        effect->get()->processReplacing(effect->get(), inputs, outputs, blockSize);
    effect->dispatch(effMainsChanged, 0, 0);
    return true;
}

void loadAndUnloadCycles(benchmark::State& state)
{
    const BenchHome home;
    constexpr int warmUp = 20;
    const int measured = (int)state.range(0);
    ProcessFootprint before, after;
    double cycleMs = 0.0;
    for (auto _ : state)
    {
        for (int cycle = 0; cycle < warmUp; ++cycle)
            if (!loadPlayAndUnload())
            {
                state.SkipWithError("the plug-in did not load");
                return;
            }
        before = ProcessFootprint::now();
        const auto start = std::chrono::steady_clock::now();
        for (int cycle = 0; cycle < measured; ++cycle)
            loadPlayAndUnload();
        cycleMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
            measured;
        after = ProcessFootprint::now();
    }
    state.counters["heap_kb"] = (after.heapKb - before.heapKb) / measured;
    state.counters["resident_kb"] = (after.residentKb - before.residentKb) / measured;
    state.counters["mapped_kb"] = (after.mappedKb - before.mappedKb) / measured;
    state.counters["mappings"] = after.mappings - before.mappings;
    state.counters["cycle_ms"] = cycleMs;
}
BENCHMARK(loadAndUnloadCycles)->ArgName("cycles")->Arg(80)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

#endif
