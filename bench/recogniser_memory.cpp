// Heap memory of one guitar recogniser, built as a player builds it, at each sample-rate family, and
// of its parts. Counters (kilobytes of heap in use, from the allocator's own statistics):
// - recogniser_kb: what one more recogniser takes once others of the same rate exist (what an added
//   plug-in instance pays for recognition);
// - first_kb: what the first recogniser of the process took (tables it shares with later ones included).

#include "recognition/GuitarRecognitionProcessor4.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <vector>

namespace
{
double heapKb()
{
    const struct mallinfo2 info = mallinfo2();
    return (double)(info.uordblks + info.hblkhd) / 1024.0;
}

void recogniserHeap(benchmark::State& state)
{
    const int rate = (int)state.range(0);
    constexpr int further = 4;
    double firstKb = 0.0, addedKb = 0.0;
    for (auto _ : state)
    {
        std::vector<RecognitionProcessor::Ptr> recognisers;
        const double before = heapKb();
        recognisers.push_back(new GuitarRecognitionProcessor4(10, rate));
        const double withOne = heapKb();
        for (int i = 0; i < further; ++i)
            recognisers.push_back(new GuitarRecognitionProcessor4(10, rate));
        firstKb = withOne - before;
        addedKb = (heapKb() - withOne) / further;
    }
    state.counters["first_kb"] = firstKb;
    state.counters["recogniser_kb"] = addedKb;
}
BENCHMARK(recogniserHeap)
    ->ArgName("rate")
    ->Arg(44100)
    ->Arg(48000)
    ->Arg(96000)
    ->Arg(192000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
} // namespace
