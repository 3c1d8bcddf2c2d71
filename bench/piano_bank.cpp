// What making the Test Piano's bank costs, with no other holder of it in the process:
// - make_ms: the time until the bank is whole (the mean over the iterations);
// - resident_mb: the resident memory the first bank made adds while it is held;
// - sounds: how many sounds it holds.

#include "ResidentMemory.h"
#include "instruments/TestPianoBank.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
void makeTheBank(benchmark::State& state)
{
    double ms = 0.0, addedMb = 0.0;
    int sounds = 0;
    for (auto _ : state)
    {
        const double before = residentMb();
        const auto start = std::chrono::steady_clock::now();
        const auto bank = TestPianoBank::acquire();
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (addedMb == 0.0)
            addedMb = residentMb() - before;
        sounds = bank != nullptr ? bank->sounds.size() : 0;
    }
    state.counters["make_ms"] = ms / (double)state.iterations();
    state.counters["resident_mb"] = addedMb;
    state.counters["sounds"] = sounds;
}
BENCHMARK(makeTheBank)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
