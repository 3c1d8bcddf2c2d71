// Sixteen voices of each synthesiser engine at 44.1 kHz in blocks of 256 samples. The share of one core
// that an engine takes is the time per block over the block's duration (5.805 ms), reported as
// "core_share" (the goal is below 0.03 for each engine), with the average number of sounding voices
// (the JX10 and DX10 engines have 8).
#include "instruments/engines/DX10Synth.h"
#include "instruments/engines/EPianoSynth.h"
#include "instruments/engines/JX10Synth.h"
#include "instruments/engines/PianoSynth.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int blockSize = 256;
constexpr double sampleRate = 44100.0;

template <typename SynthType> void sixteenVoices(benchmark::State& state)
{
    SynthType synth;
    // Every engine at its fullest: the pianos at 32 voices of polyphony, the sustain pedal held so no
    // note ends, and a long decay.
    const int polyphony = synth.getParameters().size() > 8 && synth.getParameters().size() <= 12 ? 8 : -1;
    if (polyphony >= 0)
    {
        synth.getParameters()[polyphony]->setValue(1.0f);
        synth.getParameters()[0]->setValue(1.0f);
    }
    synth.prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer start, stop, empty;
    stop.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    start.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
    // The 8-voice engines hold 8 notes; the rest sound 16.
    for (int i = 0; i < 16; ++i)
        start.addEvent(juce::MidiMessage::noteOn(1, 36 + 3 * i, (juce::uint8)100), 0);
    synth.renderBlock(buffer, start, nullptr);

    double seconds = 0.0, voices = 0.0;
    int blocks = 0;
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        synth.renderBlock(buffer, empty, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        ++blocks;
        voices += synth.engine.getActiveVoices();
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[blockSize - 1]);
        // Restart the notes every two seconds of audio so every voice keeps sounding.
        if (blocks % 344 == 0)
        {
            state.PauseTiming();
            synth.renderBlock(buffer, stop, nullptr);
            for (int i = 0; i < 8; ++i)
                synth.renderBlock(buffer, empty, nullptr);
            synth.renderBlock(buffer, start, nullptr);
            state.ResumeTiming();
        }
    }
    state.counters["core_share"] = seconds / blocks / (blockSize / sampleRate);
    state.counters["voices"] = voices / blocks;
}
BENCHMARK_TEMPLATE(sixteenVoices, PianoSynth);
BENCHMARK_TEMPLATE(sixteenVoices, EPianoSynth);
BENCHMARK_TEMPLATE(sixteenVoices, JX10Synth);
BENCHMARK_TEMPLATE(sixteenVoices, DX10Synth);
} // namespace
