// What telling a failed save costs where nothing fails: the standalone controller's start (which checks that
// the user folder takes files) and the save of a project file.
#include "BenchHome.h"

#include "app/ProjectFile.h"
#include "app/TonverraInterface.h"
#include "core/FileReplacement.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
// The standalone controller made and deleted, as a start that ends before it initialises: the settings read,
// the user folder checked, the project opened.
void BM_StandaloneControllerStart(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    BenchHome home;
    for (auto _ : state)
    {
        TonverraInterface controller(10, "1.0.0", "Standalone");
        benchmark::DoNotOptimize(controller.takeUserNotices());
    }
}
BENCHMARK(BM_StandaloneControllerStart)->Unit(benchmark::kMillisecond);

// The check alone, in a folder of the temporary folder's disk.
void BM_UserFolderCheck(benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("tonverra-bench-check-", "", false);
    for (auto _ : state)
        benchmark::DoNotOptimize(whyFolderTakesNoFiles(folder));
    folder.deleteRecursively();
}
BENCHMARK(BM_UserFolderCheck)->Unit(benchmark::kMicrosecond);

// A project of 200 values replaced on the disk, as the project's Save and the quit write it.
void BM_ProjectSave(benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("tonverra-bench-save-", "", false);
    juce::PropertySet values;
    for (int i = 0; i < 200; ++i)
        values.setValue("key" + juce::String(i), juce::String::repeatedString("v", 80));
    const auto file = folder.getChildFile("TNProjects/Default.tnproject");
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectFile::write(file, values));
    folder.deleteRecursively();
}
BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMicrosecond);
} // namespace
