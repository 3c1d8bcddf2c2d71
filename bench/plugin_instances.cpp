// What each further instance of the plug-in costs in one host process, opened through the library's
// exported entry as a host opens them, each with its default instrument (the Test Piano) and running.
// Counters:
// - first_mb: the resident memory the first instance added, once it is ready;
// - added_mb: the resident memory each instance beyond the first added, once all are ready;
// - open_ms: the time to open and start a second instance (the first one still open);
// - ready_ms: from the start of that opening until the second instance's piano sounds a note;
// - block_allocs: heap allocations inside the second instance's blocks once it is ready.
// An instance is ready when its piano answers a note: the bank is loaded after the opening.

#include "BenchHome.h"
#include "BenchPaths.h"
#include "BenchPlugin.h"
#include "ResidentMemory.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
constexpr int blockSize = 256;
constexpr float rate = 44100.0f;

using Clock = std::chrono::steady_clock;

// One running instance, with the buffers and the MIDI list its blocks use made beforehand. As a host, it
// takes the MIDI the instance sends and keeps none of it, so its blocks count only the instance's own
// allocations.
class Instance : private VSTHostRequestHandler
{
public:
    Instance()
    {
        effect = openRunningPlugin(TN_PLUGIN_LIBRARY, rate, blockSize, this);
        if (effect == nullptr)
            return;
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&note);
        note.type = kVstMidiType;
        note.byteSize = (VstInt32)sizeof(VstMidiEvent);
    }

    ~Instance() override
    {
        if (effect != nullptr)
            effect->dispatch(effMainsChanged, 0, 0);
    }

    bool isOpen() const { return effect != nullptr; }

    // One silent block; with a note on (velocity > 0) or off at its start. Whether it sounded.
    bool block(int velocity, long* allocations = nullptr)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::fill(input.begin(), input.end(), 0.0f);
        float* inputs[2] = {input.data(), input.data()};
        float* outputs[2] = {left.data(), right.data()};
        AllocationCounter counter;
        if (velocity >= 0)
        {
            note.midiData[0] = (char)(velocity > 0 ? 0x90 : 0x80);
            note.midiData[1] = 60;
            note.midiData[2] = (char)velocity;
            effect->dispatch(effProcessEvents, 0, 0, &events);
        }
        effect->get()->processReplacing(effect->get(), inputs, outputs, blockSize);
        if (allocations != nullptr)
            *allocations += counter.getCount();
        for (float sample : left)
            if (std::abs(sample) > 1.0e-4f)
                return true;
        return false;
    }

    // Plays a note until the piano answers (at most ten seconds); whether it did.
    bool waitUntilSounding()
    {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end)
        {
            bool sounded = block(100);
            for (int i = 0; i < 8 && !sounded; ++i)
                sounded = block(-1);
            block(0);
            for (int i = 0; i < 40; ++i)
                block(-1); // the note dies away
            if (sounded)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    VstIntPtr handleHostRequest(VstInt32 opcode, VstInt32, VstIntPtr, void*, float) override
    {
        return opcode == audioMasterProcessEvents ? 1 : 0;
    }

    std::unique_ptr<VSTEffect> effect;
    VstMidiEvent note{};
    VstEvents events{};
    std::vector<float> input = std::vector<float>(blockSize), left = std::vector<float>(blockSize),
                       right = std::vector<float>(blockSize);
};

void instancesInOneProcess(benchmark::State& state)
{
    const BenchHome home;
    const int count = (int)state.range(0);
    double firstMb = 0.0, addedMb = 0.0, openMs = 0.0, readyMs = 0.0;
    long blockAllocations = 0;
    for (auto _ : state)
    {
        const double before = residentMb();
        std::vector<std::unique_ptr<Instance>> instances;
        instances.push_back(std::make_unique<Instance>());
        if (!instances[0]->isOpen() || !instances[0]->waitUntilSounding())
        {
            state.SkipWithError("the first instance did not sound");
            return;
        }
        const double withOne = residentMb();

        const auto begin = Clock::now();
        instances.push_back(std::make_unique<Instance>());
        const auto opened = Clock::now();
        if (!instances[1]->isOpen() || !instances[1]->waitUntilSounding())
        {
            state.SkipWithError("the second instance did not sound");
            return;
        }
        openMs = std::chrono::duration<double, std::milli>(opened - begin).count();
        readyMs = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();

        blockAllocations = 0;
        for (int i = 0; i < 20; ++i)
        {
            instances[1]->block(100, &blockAllocations);
            for (int b = 0; b < 20; ++b)
                instances[1]->block(-1, &blockAllocations);
            instances[1]->block(0, &blockAllocations);
        }

        while ((int)instances.size() < count)
        {
            instances.push_back(std::make_unique<Instance>());
            instances.back()->waitUntilSounding();
        }
        firstMb = withOne - before;
        addedMb = (residentMb() - withOne) / (count - 1);
    }
    state.counters["first_mb"] = firstMb;
    state.counters["added_mb"] = addedMb;
    state.counters["open_ms"] = openMs;
    state.counters["ready_ms"] = readyMs;
    state.counters["block_allocs"] = (double)blockAllocations;
}
BENCHMARK(instancesInOneProcess)
    ->ArgName("instances")
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
} // namespace

#endif
