// The host's parameter changes on its processing threads, through the plug-in's exported entry: W
// workers take turns, as a host's pool runs the instance on whichever worker is free, each setting
// parameter 8 and then processing a 256-sample block, 2,400 blocks in all. Counters: worst_set_ms, the
// longest setParameter call; set_allocs and block_allocs, the allocations the workers made inside
// setParameter and inside the blocks (the first round left out of all three as warm-up).
//
// parameterReadsDuringRestores: the host reads every parameter's value and text, 2,000 rounds of all
// ten, while another thread restores a 20,000-value state over and over. Counters: worst_get_ms and
// worst_display_ms, the longest getParameter and effGetParamDisplay call; restores, how many restores
// ran meanwhile.

#include "BenchPaths.h"
#include "BenchHome.h"
#include "BenchPlugin.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
constexpr int blockSize = 256;
constexpr int totalBlocks = 2400;

using Clock = std::chrono::steady_clock;

struct Turns
{
    std::mutex lock;
    std::condition_variable changed;
    int turn = 0;
    double worstMs = 0.0;
    long setAllocations = 0, blockAllocations = 0;
};

// One worker's share of the turns on the effect.
void work(AEffect* effect, Turns& turns, int worker, int workers)
{
    std::vector<float> left(blockSize, 0.0f), right(blockSize, 0.0f);
    float* channels[2] = {left.data(), right.data()};
    for (int turn = worker; turn < totalBlocks; turn += workers)
    {
        std::unique_lock<std::mutex> lock(turns.lock);
        turns.changed.wait(lock, [&] { return turns.turn == turn; });
        const bool counted = turn >= workers;
        {
            AllocationCounter counter;
            const auto begin = Clock::now();
            effect->setParameter(effect, 8, (float)(turn % 100) / 100.0f);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
            turns.worstMs = counted ? std::max(turns.worstMs, ms) : turns.worstMs;
            turns.setAllocations += counted ? counter.getCount() : 0;
        }
        {
            AllocationCounter counter;
            effect->processReplacing(effect, channels, channels, blockSize);
            turns.blockAllocations += counted ? counter.getCount() : 0;
        }
        ++turns.turn;
        turns.changed.notify_all();
    }
}

void parametersOnTakingTurns(benchmark::State& state)
{
    const BenchHome home;
    const int workers = (int)state.range(0);
    auto effect = openRunningPlugin(TN_PLUGIN_LIBRARY, 44100.0f, blockSize);
    if (effect == nullptr)
    {
        state.SkipWithError("the plug-in did not load");
        return;
    }

    Turns turns;
    for (auto _ : state)
    {
        turns.turn = 0;
        std::vector<std::thread> pool;
        for (int w = 0; w < workers; ++w)
            pool.emplace_back(work, effect->get(), std::ref(turns), w, workers);
        for (auto& worker : pool)
            worker.join();
    }
    effect->dispatch(effMainsChanged, 0, 0);
    state.counters["worst_set_ms"] = turns.worstMs;
    state.counters["set_allocs"] = (double)turns.setAllocations;
    state.counters["block_allocs"] = (double)turns.blockAllocations;
}
BENCHMARK(parametersOnTakingTurns)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// A state of count values of no meaning, as large as some hosted instruments make it.
juce::MemoryBlock largeStateChunk(int count)
{
    std::string text = "<Tonverra>";
    for (int i = 0; i < count; ++i)
        text += "<VALUE name=\"k" + std::to_string(i) + "\" val=\"v\"/>";
    text += "</Tonverra>";
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt((int)text.size());
    out.write(text.c_str(), text.size() + 1);
    return out.getMemoryBlock();
}

void parameterReadsDuringRestores(benchmark::State& state)
{
    const BenchHome home;
    auto effect = openRunningPlugin(TN_PLUGIN_LIBRARY, 44100.0f, blockSize);
    if (effect == nullptr)
    {
        state.SkipWithError("the plug-in did not load");
        return;
    }
    auto chunk = largeStateChunk(20000);

    double worstGetMs = 0.0, worstDisplayMs = 0.0;
    std::atomic<int> restores{0};
    for (auto _ : state)
    {
        std::atomic<bool> restoring{true};
        std::thread restorer(
            [&]
            {
                while (restoring)
                {
                    effect->dispatch(effSetChunk, 0, (VstIntPtr)chunk.getSize(), chunk.getData());
                    ++restores;
                }
            });
        while (restores == 0)
            std::this_thread::yield();
        AEffect* raw = effect->get();
        char text[256];
        for (int round = 0; round < 2000; ++round)
        {
            for (int index = 0; index < 10; ++index)
            {
                auto begin = Clock::now();
                benchmark::DoNotOptimize(raw->getParameter(raw, index));
                worstGetMs = std::max(
                    worstGetMs, std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                begin = Clock::now();
                raw->dispatcher(raw, effGetParamDisplay, index, 0, text, 0.0f);
                worstDisplayMs = std::max(
                    worstDisplayMs, std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
            }
        }
        restoring = false;
        restorer.join();
    }
    effect->dispatch(effMainsChanged, 0, 0);
    state.counters["worst_get_ms"] = worstGetMs;
    state.counters["worst_display_ms"] = worstDisplayMs;
    state.counters["restores"] = (double)restores.load();
}
BENCHMARK(parameterReadsDuringRestores)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

#endif
