// Cost of checking one plug-in file as Add File does, the time the user waits for: the version answer of
// the standalone program, then a child of it that opens the file in a private folder of its own as its
// home and temporary folder, removed after. Debian's Kars and MVerb, and this build's own plug-in.
// TN_CHECK_HELPER names another standalone program to check with (an older build, to compare).

#include "BenchPaths.h"
#include "core/ProductInfo.h"
#include "hosting/PluginValidation.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
juce::String helper()
{
    const char* other = std::getenv("TN_CHECK_HELPER");
    return other != nullptr ? juce::String(other) : juce::String(TN_STANDALONE_EXECUTABLE);
}

void check(benchmark::State& state, const juce::String& file)
{
    if (!juce::File(file).existsAsFile())
        return state.SkipWithError("the plug-in file is not there");
    setProductInfo(10, "1.0.0", "Standalone");
    for (auto _ : state)
    {
        juce::KnownPluginList found;
        const auto error = addSinglePluginFile(helper(), nullptr, file, found);
        if (error.isNotEmpty() || found.getNumTypes() == 0)
            return state.SkipWithError(error.toRawUTF8());
    }
}

void BM_CheckKars(benchmark::State& state)
{
    check(state, "/usr/lib/vst/Kars-vst.so");
}
BENCHMARK(BM_CheckKars)->Unit(benchmark::kMillisecond);

void BM_CheckMVerb(benchmark::State& state)
{
    check(state, "/usr/lib/vst/MVerb-vst.so");
}
BENCHMARK(BM_CheckMVerb)->Unit(benchmark::kMillisecond);

#if TN_HAS_PLUGIN_LIBRARY
void BM_CheckOwnPlugin(benchmark::State& state)
{
    check(state, TN_PLUGIN_LIBRARY);
}
BENCHMARK(BM_CheckOwnPlugin)->Unit(benchmark::kMillisecond);
#endif
} // namespace
