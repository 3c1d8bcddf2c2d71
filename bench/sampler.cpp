// Cost of 32 simultaneous piano voices of the embedded bank, per block of 256 samples at 44.1 kHz.
// The "cpu_share" counter is the block's rendering time as a share of the block's duration.
#include "instruments/SamplePlayer.h"
#include "instruments/TestPianoBank.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int numVoices = 32;
constexpr int blockSize = 256;
constexpr double sampleRate = 44100.0;

int activeVoices(const Sampler& sampler)
{
    int n = 0;
    for (int i = 0; i < sampler.getNumVoices(); ++i)
        n += sampler.getVoice(i)->getCurrentNote() >= 0;
    return n;
}

void pianoVoices(benchmark::State& state)
{
    static const auto bank = TestPianoBank::acquire();
    Sampler sampler;
    sampler.setCurrentPlaybackSampleRate(sampleRate);
    for (int i = 0; i < numVoices; ++i)
        sampler.addVoice(new Sampler::Voice());
    bank->addSoundsTo(sampler);

    // 32 distinct keys spread over the keyboard, all held by the pedal; struck again when voices end.
    juce::MidiBuffer strike;
    strike.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
    for (int i = 0; i < numVoices; ++i)
        strike.addEvent(juce::MidiMessage::noteOn(1, 38 + 2 * i, (juce::uint8)(60 + i)), 0);
    const juce::MidiBuffer none;

    juce::AudioBuffer<float> buffer(2, blockSize);
    double seconds = 0.0;
    long voiceBlocks = 0;
    for (auto _ : state)
    {
        const bool restrike = activeVoices(sampler) < numVoices;
        buffer.clear();
        const auto start = std::chrono::steady_clock::now();
        sampler.renderNextBlock(buffer, restrike ? strike : none, blockSize, 0.5f, 0.5f);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        voiceBlocks += activeVoices(sampler);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["cpu_share"] = seconds / (state.iterations() * blockSize / sampleRate);
    state.counters["mean_voices"] = (double)voiceBlocks / (double)state.iterations();
}
} // namespace

BENCHMARK(pianoVoices)->Unit(benchmark::kMicrosecond);
