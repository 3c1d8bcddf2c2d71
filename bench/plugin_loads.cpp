// Cost of a library load that a hosted plug-in's code makes while the program runs: a dlopen of a library
// already loaded (a count only, as most loads of a running program are) and its dlclose, from code noted as
// a plug-in's (this program's own file, noted as the program notes a plug-in it loads), on a thread and on
// an audio thread, with the heap allocations each load makes there; beside it the same load in a plain host,
// straight through the C library. A plug-in's loads are the C library's own, so the three must cost alike.
// Then what the program pays for knowing a plug-in's code: noting a plug-in library as it loads, and the
// look at the loader's list with the thread's mark around a call in which a plug-in may load libraries.

#include "core/AudioThreads.h"
#include "core/LoadedLibraries.h"
#include "core/ThreadLineage.h"
#include "hosting/vst2/PluginLibraryCode.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

namespace
{
const char* const loaded = "libm.so.6";
using Load = void* (*)(const char*, int);

// This program's own code as a hosted plug-in's, once.
void noteThisProgramAsAPlugin()
{
    static const int slot = []
    {
        const auto program = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
        const auto before = LoadedLibraries::now();
        const int taken = PluginLibraryCode::reserve(program, ThreadLineage::next());
        PluginLibraryCode::add(taken, reinterpret_cast<const void*>(&noteThisProgramAsAPlugin), program,
                               before);
        return taken;
    }();
    benchmark::DoNotOptimize(slot);
}

void loadRepeatedly(benchmark::State& state, Load load)
{
    const bool counting = AllocationCounter::isAvailable();
    long allocations = 0;
    for (auto _ : state)
    {
        AllocationCounter counter;
        void* handle = load(loaded, RTLD_NOW);
        benchmark::DoNotOptimize(handle);
        dlclose(handle);
        allocations += counter.getCount();
    }
    if (counting)
        state.counters["allocations_per_load"] =
            benchmark::Counter((double)allocations, benchmark::Counter::kAvgIterations);
}

void inAPlainHost(benchmark::State& state)
{
    static const auto cLibrarys = reinterpret_cast<Load>(dlsym(RTLD_NEXT, "dlopen"));
    loadRepeatedly(state, cLibrarys);
}
BENCHMARK(inAPlainHost);

void fromPluginCode(benchmark::State& state)
{
    noteThisProgramAsAPlugin();
    loadRepeatedly(state, &dlopen);
}
BENCHMARK(fromPluginCode);

void fromPluginCodeOnAnAudioThread(benchmark::State& state)
{
    noteThisProgramAsAPlugin();
    AudioThreads::noteCurrent();
    loadRepeatedly(state, &dlopen);
}
BENCHMARK(fromPluginCodeOnAnAudioThread);

// What VSTModule does for each plug-in library it loads and unloads, the library being loaded already.
void notingAPluginLibrary(benchmark::State& state)
{
    const auto program = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    for (auto _ : state)
    {
        const auto before = LoadedLibraries::now();
        const int slot = PluginLibraryCode::reserve(program, 1);
        PluginLibraryCode::add(slot, reinterpret_cast<const void*>(&notingAPluginLibrary), program, before);
        PluginLibraryCode::remove(slot);
    }
}
BENCHMARK(notingAPluginLibrary);

// What VSTEffect adds to a call in which a plug-in may load libraries (opening, resuming, a state).
void aroundACallThatMayLoad(benchmark::State& state)
{
    noteThisProgramAsAPlugin();
    for (auto _ : state)
    {
        const auto before = LoadedLibraries::now();
        {
            const ThreadLineage::Scope marked(1);
            benchmark::ClobberMemory();
        }
        PluginLibraryCode::addLoadedSince(0, before);
    }
}
BENCHMARK(aroundACallThatMayLoad);
} // namespace
