// Cost of the standalone's run mark on its start and its quit: a start that takes the marks of the runs
// before it and marks its own run, and the end's save that removes it, in a user folder with a number of
// other runs' marks under way (held by this process, as a program running beside it holds its own); and
// the note of a hosted plug-in the run loads.
#include "app/RunMarker.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace
{
struct Folders
{
    Folders() { user.createDirectory(); }
    ~Folders() { top.deleteRecursively(); }
    const juce::File top = juce::File::getSpecialLocation(juce::File::tempDirectory)
                               .getNonexistentChildFile("tonverra-bench-runs-", "", false);
    const juce::File user = top.getChildFile("Quorvane");
    const juce::File fallback = top.getChildFile("runtime/Quorvane-1");
};

void aRunsStartAndEnd(benchmark::State& state)
{
    Folders folders;
    // Marks of runs under way beside it, held as their programs hold them.
    std::vector<int> beside;
    for (int i = 0; i < state.range(0); ++i)
    {
        const auto mark = folders.user.getChildFile("running64-" + juce::String(1000000 + i));
        mark.replaceWithText("0\n");
        beside.push_back(::open(mark.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC));
        ::flock(beside.back(), LOCK_EX);
    }
    for (auto _ : state)
    {
        RunMarker run(folders.user, folders.fallback);
        benchmark::DoNotOptimize(run.begin(false));
        run.end();
    }
    for (const int descriptor : beside)
        ::close(descriptor);
}
BENCHMARK(aRunsStartAndEnd)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

void aPluginLoadNoted(benchmark::State& state)
{
    Folders folders;
    RunMarker run(folders.user, folders.fallback);
    run.begin(false);
    int loaded = 0;
    for (auto _ : state)
        run.loading("TN Bench Synth " + juce::String(loaded++) + " (VST)");
    run.end();
}
BENCHMARK(aPluginLoadNoted)->Iterations(2000)->Unit(benchmark::kMicrosecond);
} // namespace
