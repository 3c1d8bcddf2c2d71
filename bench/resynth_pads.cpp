// The resynthesiser and the spectral pad bank at 44.1 kHz in blocks of 256 samples with 16 notes.
// "core_share" is the time per block over the block's duration (5.805 ms); the goal is below 0.03.
// The Apply benchmarks time what applying a script costs on the calling thread (the resynthesiser's
// 528 pad sounds, the pad instrument's 48) and report the sound memory it leaves ("bank_mb").
#include "instruments/PadSampleBank.h"
#include "instruments/Resynth.h"
#include "instruments/SamplePlayer.h"
#include "recognition/NoteState.h"
#include "scripting/LuaAPI.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int blockSize = 256;
constexpr double sampleRate = 44100.0;
constexpr int notes = 16;

const char* const padScript = R"(
function OnGenerateSound(f, j)
  math.randomseed(j or 1)
  Harmonic(f * (j or 1), 1, 8)
  Harmonic(f * (j or 1) * 1.002, 0.5, 8)
end)";

juce::File writeScript(const char* source)
{
    const auto file = juce::File::createTempFile(".lua");
    file.replaceWithText(source);
    return file;
}

double bankMegabytes(const SampleBank& bank)
{
    double bytes = 0.0;
    for (auto* sound : bank.sounds)
        bytes += (double)sound->getNumSamples() * sound->getNumChannels() * sizeof(float);
    return bytes / (1024.0 * 1024.0);
}

template <typename Render> void timeBlocks(benchmark::State& state, Render&& render)
{
    double seconds = 0.0;
    long blocks = 0;
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        render();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        ++blocks;
    }
    state.counters["core_share"] = seconds / (double)blocks / (blockSize / sampleRate);
}

Resynth& resynthWith(const char* source)
{
    static std::map<const char*, std::unique_ptr<Resynth>> made;
    auto& resynth = made[source];
    if (resynth == nullptr)
    {
        const auto file = writeScript(source);
        resynth = std::make_unique<Resynth>(file);
        file.deleteFile();
        resynth->prepareToPlay(sampleRate, blockSize);
    }
    return *resynth;
}

// Sixteen notes of eleven harmonics each, as the recogniser would hand them over.
void resynthRender(benchmark::State& state, const char* source)
{
    auto& resynth = resynthWith(source);
    NoteState frame;
    for (int n = 0; n < notes; ++n)
    {
        frame.addNote(1, 44 + 2 * n, 100);
        for (int j = 1; j <= Resynth::maxHarmonic; ++j)
            frame.notes.back().harmonics.push_back({j, 0.0, 0.02f / j});
    }
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    timeBlocks(state,
               [&]
               {
                   resynth.renderBlock(buffer, midi, &frame);
                   benchmark::DoNotOptimize(buffer.getReadPointer(0)[blockSize - 1]);
               });
}
void ResynthSines(benchmark::State& state)
{
    resynthRender(state, "-- sines");
}
void ResynthPadSounds(benchmark::State& state)
{
    resynthRender(state, padScript);
}
BENCHMARK(ResynthSines);
BENCHMARK(ResynthPadSounds);

// The pad instrument's bank on the sample player, sixteen notes held (restruck as their sounds end).
void PadBankRender(benchmark::State& state)
{
    const auto file = writeScript(padScript);
    juce::String error;
    LuaAPI script(file, juce::File(), error);
    file.deleteFile();
    const auto bank = PadSampleBank::createFromScript(script);

    Sampler sampler;
    sampler.setCurrentPlaybackSampleRate(sampleRate);
    for (int i = 0; i < notes; ++i)
        sampler.addVoice(new Sampler::Voice());
    bank->addSoundsTo(sampler);
    juce::MidiBuffer strike, none;
    for (int i = 0; i < notes; ++i)
        strike.addEvent(juce::MidiMessage::noteOn(1, 44 + 2 * i, (juce::uint8)100), 0);

    juce::AudioBuffer<float> buffer(2, blockSize);
    long block = 0;
    timeBlocks(state,
               [&]
               {
                   buffer.clear();
                   // Pad sounds last 5.9 s: strike the notes again every 5 s of audio.
                   sampler.renderNextBlock(buffer, block++ % 860 == 0 ? strike : none, blockSize, 0.5f, 0.5f);
                   benchmark::DoNotOptimize(buffer.getReadPointer(0)[blockSize - 1]);
               });
}
BENCHMARK(PadBankRender);

void ApplyResynthScript(benchmark::State& state)
{
    const auto file = writeScript(padScript);
    double megabytes = 0.0;
    for (auto _ : state)
    {
        Resynth resynth(file);
        megabytes = bankMegabytes(resynth.getPadBank());
    }
    file.deleteFile();
    state.counters["bank_mb"] = megabytes;
}
BENCHMARK(ApplyResynthScript)->Iterations(1)->Unit(benchmark::kMillisecond);

void ApplyPadScript(benchmark::State& state)
{
    const auto file = writeScript(padScript);
    juce::String error;
    LuaAPI script(file, juce::File(), error);
    file.deleteFile();
    double megabytes = 0.0;
    for (auto _ : state)
        megabytes = bankMegabytes(*PadSampleBank::createFromScript(script));
    state.counters["bank_mb"] = megabytes;
}
BENCHMARK(ApplyPadScript)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
