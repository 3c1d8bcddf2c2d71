// Cost of a host block that brings dense MIDI to the plug-in, opened through the library's exported entry
// as a host opens it, with its default instrument (the Test Piano), once the instrument sounds: the host
// declares the block size, then sends every block its events (controllers spread over the block, in
// order) and silence. Arguments: the block size and the number of events. Counters:
// - block_ms: the mean time of the host's two calls of a block (its events, then the processing);
// - worst_ms: the longest of them;
// - cpu_ms: the mean processor time of the thread in them, which a busy machine changes less;
// - budget_pct: block_ms over the block's duration at 44.1 kHz;
// - allocs: heap allocations in all the blocks measured.
// 40 blocks are measured after 4 of warm-up.
//
// Figures on the build machine (8 cores, load about 70 from other builds), two runs each:
//                                          cpu_ms          block_ms        worst_ms       allocs
// 4096 samples, 3000 events
//   buffers filled by sorted insertion    65.0 / 65.2     85.8 / 73.6     248 / 115      0 (grown in warm-up)
//   filled in order, sized on resume       2.33 / 2.32     2.36 / 2.85     4.4 / 10.2     0
// 1024 samples, 1000 events
//   buffers filled by sorted insertion     9.07 / 9.60    20.8 / 13.2      83 / 22       16
//   filled in order, sized on resume       0.51 / 0.58     0.81 / 0.98     8.1 / 9.0      0

#include "BenchPaths.h"
#include "BenchHome.h"
#include "BenchPlugin.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
constexpr float rate = 44100.0f;

using Clock = std::chrono::steady_clock;

// The processor time of the calling thread: on a busy machine it moves less than the clock.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1.0e6;
}

// One running instance with its input, outputs and event list made beforehand; as a host it keeps none
// of the MIDI the instance sends, so its blocks count only the instance's own work.
class DenseHost : private VSTHostRequestHandler
{
public:
    DenseHost(int blockSize, int numEvents)
        : blockSize(blockSize), input((size_t)blockSize), left((size_t)blockSize), right((size_t)blockSize),
          midi((size_t)numEvents), list(sizeof(VstEvents) + (size_t)numEvents * sizeof(VstEvent*))
    {
        effect = openRunningPlugin(TN_PLUGIN_LIBRARY, rate, blockSize, this);
        if (effect == nullptr)
            return;

        auto* events = reinterpret_cast<VstEvents*>(list.data());
        events->numEvents = numEvents;
        for (int i = 0; i < numEvents; ++i)
        {
            auto& event = midi[(size_t)i];
            event.type = kVstMidiType;
            event.byteSize = (VstInt32)sizeof(VstMidiEvent);
            event.deltaFrames = (VstInt32)((long)i * blockSize / numEvents);
            event.midiData[0] = (char)0xb0;
            event.midiData[1] = (char)(i % 2 == 0 ? 1 : 11);
            event.midiData[2] = (char)(i % 128);
            events->events[i] = reinterpret_cast<VstEvent*>(&event);
        }
    }

    ~DenseHost() override
    {
        if (effect != nullptr)
            effect->dispatch(effMainsChanged, 0, 0);
    }

    bool isOpen() const { return effect != nullptr; }

    // Plays a note in silent blocks until the instrument answers (at most ten seconds): its sounds load
    // after the opening, and it prepares for them in a block. Whether it did.
    bool waitUntilSounding()
    {
        VstMidiEvent note{};
        note.type = kVstMidiType;
        note.byteSize = (VstInt32)sizeof(VstMidiEvent);
        note.midiData[0] = (char)0x90;
        note.midiData[1] = 60;
        note.midiData[2] = 100;
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&note);
        float* inputs[2] = {input.data(), input.data()};
        float* outputs[2] = {left.data(), right.data()};
        for (const auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;)
        {
            effect->dispatch(effProcessEvents, 0, 0, &events);
            effect->get()->processReplacing(effect->get(), inputs, outputs, blockSize);
            if (std::any_of(left.begin(), left.end(), [](float x) { return std::abs(x) > 1.0e-4f; }))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // One block with all the events; its time in milliseconds, and the processor time the thread spent.
    double block(long& allocations, double& threadMs)
    {
        float* inputs[2] = {input.data(), input.data()};
        float* outputs[2] = {left.data(), right.data()};
        const double threadBegin = threadCpuMs();
        const auto begin = Clock::now();
        {
            AllocationCounter counter;
            effect->dispatch(effProcessEvents, 0, 0, list.data());
            effect->get()->processReplacing(effect->get(), inputs, outputs, blockSize);
            allocations += counter.getCount();
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        threadMs += threadCpuMs() - threadBegin;
        return ms;
    }

private:
    VstIntPtr handleHostRequest(VstInt32 opcode, VstInt32, VstIntPtr, void*, float) override
    {
        return opcode == audioMasterProcessEvents ? 1 : 0;
    }

    const int blockSize;
    std::unique_ptr<VSTEffect> effect;
    std::vector<float> input, left, right;
    std::vector<VstMidiEvent> midi;
    std::vector<char> list;
};

void denseHostMidi(benchmark::State& state)
{
    const BenchHome home;
    const int blockSize = (int)state.range(0), numEvents = (int)state.range(1);
    DenseHost host(blockSize, numEvents);
    if (!host.isOpen() || !host.waitUntilSounding())
    {
        state.SkipWithError("the plug-in did not open or its instrument did not sound");
        return;
    }
    long warmUp = 0, allocations = 0;
    double total = 0.0, worst = 0.0, warmUpMs = 0.0, threadMs = 0.0;
    int blocks = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 4; ++i)
            host.block(warmUp, warmUpMs);
        for (int i = 0; i < 40; ++i, ++blocks)
        {
            const double ms = host.block(allocations, threadMs);
            total += ms;
            worst = std::max(worst, ms);
        }
    }
    const double mean = blocks > 0 ? total / blocks : 0.0;
    state.counters["block_ms"] = mean;
    state.counters["cpu_ms"] = blocks > 0 ? threadMs / blocks : 0.0;
    state.counters["worst_ms"] = worst;
    state.counters["budget_pct"] = mean / (blockSize * 1000.0 / rate) * 100.0;
    state.counters["allocs"] = (double)allocations;
}
BENCHMARK(denseHostMidi)
    ->ArgNames({"block", "events"})
    ->Args({4096, 3000})
    ->Args({1024, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
} // namespace

#endif
