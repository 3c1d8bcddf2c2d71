// Cost of a library load as the standalone program's own dlopen sees it: the C library's dlopen of a
// library already loaded (a count only, as most loads of a running program are), and the same through
// PluginLoads, which first asks the calling thread's stack whose plug-in code called.

#include "hosting/vst2/PluginLoads.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

namespace
{
const char* const loaded = "libm.so.6";

void theCLibrarysLoad(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* handle = dlopen(loaded, RTLD_NOW);
        benchmark::DoNotOptimize(handle);
        dlclose(handle);
    }
}
BENCHMARK(theCLibrarysLoad);

void throughPluginLoads(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* handle = PluginLoads::open(loaded, RTLD_NOW, &dlopen, nullptr);
        benchmark::DoNotOptimize(handle);
        dlclose(handle);
    }
}
BENCHMARK(throughPluginLoads);
} // namespace
