// Cost of the guitar recogniser on the audio thread: each block of a precomputed clip fed to processBlock
// and timed alone. Counters: frame_mean_us, frame_p99_us, frame_max_us over the blocks that completed a
// frame; block_mean_us over all blocks (a 1024-sample block analyses four hops, so compare it with four
// 256-sample blocks); cpu_pct, processing time over audio time, and ms_per_audio_s, the same as
// milliseconds per second of audio; allocs_per_block, heap allocations per block after a one-second
// warm-up.
// Materials: quiet (-60 dBFS noise), single (one note plucked every 400 ms), dense (six-note strums).

#include "recognition/GuitarAudioFixture.h"
#include "recognition/GuitarRecognitionProcessor4.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace
{
std::vector<float> material(int kind, double rate, double seconds)
{
    std::vector<float> audio((size_t)(rate * seconds), 0.0f);
    if (kind == 0)
    {
        std::mt19937 random(1);
        std::normal_distribution<float> noise(0.0f, 0.001f);
        for (float& v : audio)
            v = noise(random);
    }
    for (double t = 0.05; t + 0.4 < seconds; t += 0.4)
    {
        if (kind == 1)
            guitar_audio::addPluck(audio, rate, t, 57, 0.1, t + 0.37);
        else if (kind == 2)
        {
            const int strum[6] = {40, 47, 52, 56, 59, 64};
            for (int s = 0; s < 6; ++s)
                guitar_audio::addPluck(audio, rate, t + 0.015 * s, strum[s], 0.04, t + 0.015 * s + 0.37);
        }
    }
    return audio;
}

// Arguments: sample rate, block size, spectrum mode, material (0 quiet, 1 single, 2 dense).
void recogniserBlocks(benchmark::State& state)
{
    const int rate = (int)state.range(0);
    const int blockSize = (int)state.range(1);
    const auto audio = material((int)state.range(3), rate, 4.0);
    const size_t warmUp = (size_t)rate;

    std::vector<double> frameTimes;
    double totalSeconds = 0.0;
    double audioSeconds = 0.0;
    long blocksCounted = 0;
    long allocated = 0;
    for (auto _ : state)
    {
        juce::ReferenceCountedObjectPtr<GuitarRecognitionProcessor4> r(
            new GuitarRecognitionProcessor4(10, rate));
        r->setSpectrumMode((int)state.range(2));
        NoteState frame;
        juce::MidiBuffer midi;
        TabChord chord, events;
        for (size_t pos = 0; pos + (size_t)blockSize <= audio.size(); pos += (size_t)blockSize)
        {
            midi.clear();
            const bool counted = pos >= warmUp;
            long blockAllocations = 0;
            const auto begin = std::chrono::steady_clock::now();
            bool due = false;
            {
                AllocationCounter counter;
                due = r->processBlock(audio.data() + pos, blockSize, midi, frame);
                blockAllocations = counter.getCount();
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            if (counted)
            {
                allocated += blockAllocations;
                ++blocksCounted;
                totalSeconds += seconds;
                audioSeconds += (double)blockSize / rate;
                if (due)
                    frameTimes.push_back(seconds * 1e6);
            }
            while (r->popLatestChord(chord))
            {
            }
            while (r->popNoteEvents(events))
                events.notes.clear();
        }
    }

    std::sort(frameTimes.begin(), frameTimes.end());
    double sum = 0.0;
    for (double t : frameTimes)
        sum += t;
    const size_t n = frameTimes.size();
    state.counters["frame_mean_us"] = n > 0 ? sum / (double)n : 0.0;
    state.counters["frame_p99_us"] =
        n > 0 ? frameTimes[std::min(n - 1, (size_t)std::ceil(0.99 * (double)n) - 1)] : 0.0;
    state.counters["frame_max_us"] = n > 0 ? frameTimes.back() : 0.0;
    state.counters["block_mean_us"] = blocksCounted > 0 ? totalSeconds / (double)blocksCounted * 1e6 : 0.0;
    state.counters["cpu_pct"] = audioSeconds > 0.0 ? totalSeconds / audioSeconds * 100.0 : 0.0;
    state.counters["ms_per_audio_s"] = audioSeconds > 0.0 ? totalSeconds / audioSeconds * 1000.0 : 0.0;
    state.counters["allocs_per_block"] = blocksCounted > 0 ? (double)allocated / (double)blocksCounted : 0.0;
}

void configurations(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"rate", "block", "mode", "material"});
    for (int m = 0; m < 3; ++m)
    {
        b->Args({44100, 256, 1, m});
        b->Args({44100, 1024, 1, m});
        b->Args({44100, 256, 0, m});
        b->Args({48000, 256, 1, m});
        b->Args({96000, 512, 1, m});
        b->Args({192000, 1024, 0, m});
    }
}
BENCHMARK(recogniserBlocks)->Apply(configurations)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
