// Share of real time taken by the player's block road with the real recogniser and no hosts, against the
// recogniser alone on the same audio: 60 s of 44.1 kHz guitar-like audio in 256-sample blocks.
#include "audio/AudioSystem.h"
#include "engine/TactusEngine.h"
#include "engine/TactusPlayer.h"
#include "recognition/GuitarAudioFixture.h"
#include "recognition/GuitarRecognitionProcessor4.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

namespace
{
// 60 s at 44.1 kHz is 2,646,000 samples, which is 10,335 whole 256-sample blocks (10,335 × 256 =
// 2,645,760). The loops below stop at the last whole block, so the final 240 samples are never
// fed.
constexpr double rate = 44100.0;
constexpr int blockSize = 256;
constexpr double seconds = 60.0;

// A host-fed audio system: the benchmark runs the blocks itself.
class BenchAudioSystem : public AudioSystem
{
public:
    // The benchmark feeds blocks itself, so this system owns no device. Adding a client only
    // prepares it at the fixed rate and block size. Removal and every MIDI output call do nothing,
    // so MIDI the player sends is dropped.
    InternalAudioSystem* getInternalAudioSystem() override { return nullptr; }
    float getCpuLoad() override { return 0.0f; }
    int getSampleRate(bool) override { return (int)rate; }
    int getBlockSize(bool) override { return blockSize; }
    void addClient(Processor2* client) override { client->prepareToPlay((int)rate, blockSize); }
    void removeClient(Processor2*) override {}
    void sendMidiNow(const juce::MidiMessage&) override {}
    void setMidiOutput(MidiOutputDevice::Ptr) override {}
};

// Plucks of single notes and three-note strums, one every half second.
const std::vector<float>& guitarAudio()
{
    // The audio is synthesised once, on the first call, and shared by both benchmarks. Both call
    // this before their timed loops, so synthesis is never timed.
    static const std::vector<float> audio = []
    {
        std::vector<float> out((size_t)(rate * seconds), 0.0f);
        const int notes[] = {40, 45, 52, 57, 64, 69, 55, 59};
        // There are 119 events, 0.5 s apart, from 0 s to 59 s. Every third event is a three-voice
        // strum whose voices start 15 ms apart and step two places through the note table. Event
        // 2, for example, plays 52, 64 and 55.
        for (int event = 0; event < (int)(seconds * 2.0) - 1; ++event)
        {
            const int voices = event % 3 == 2 ? 3 : 1;
            for (int v = 0; v < voices; ++v)
            {
                const double start = event * 0.5 + v * 0.015;
                guitar_audio::addPluck(out, rate, start, notes[(event + v * 2) % 8], 0.2, start + 0.46);
            }
        }
        return out;
    }();
    return audio;
}

void setShareCounter(benchmark::State& state)
{
    // kIsRate divides by the measured time and kInvert flips the result, giving measured seconds
    // per second of audio. For example, 2 iterations of 60 s measured in 3 s give 3 / 120 = 0.025.
    state.counters["share_of_real_time"] = benchmark::Counter(
        (double)state.iterations() * seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void recogniserAlone(benchmark::State& state)
{
    const auto& audio = guitarAudio();
    for (auto _ : state)
    {
        // Making and destroying the recogniser are kept out of the timing, so only the block loop
        // counts.
        state.PauseTiming();
        auto recogniser = std::make_unique<GuitarRecognitionProcessor4>(10, (int)rate);
        state.ResumeTiming();
        NoteState frame;
        juce::MidiBuffer midi;
        TabChord chord, notes;
        // After each block, the latest chord and the note events are popped, so those calls are
        // timed with the processing. The notes are reset before each pop.
        for (size_t pos = 0; pos + blockSize <= audio.size(); pos += blockSize)
        {
            midi.clear();
            recogniser->processBlock(audio.data() + pos, blockSize, midi, frame);
            recogniser->popLatestChord(chord);
            notes = TabChord();
            recogniser->popNoteEvents(notes);
        }
        benchmark::DoNotOptimize(midi.getNumEvents());
        state.PauseTiming();
        recogniser.reset();
        state.ResumeTiming();
    }
    setShareCounter(state);
}

void playerRoad(benchmark::State& state)
{
    // The message manager is created once, before any engine and outside the timing.
    juce::MessageManager::getInstance();
    const auto& audio = guitarAudio();
    for (auto _ : state)
    {
        state.PauseTiming();
        // The engine is set up with the fixed-size system and tracking at 10, the same 10 the
        // recogniser alone gets. MIDI output is enabled and the pitch-bend range is set to 2
        // before timing resumes.
        auto engine = std::make_unique<TactusEngine>("");
        engine->start(new BenchAudioSystem());
        auto* player = engine->setTracking(10);
        player->setMidiOutputEnabled(true);
        player->setPitchBendRange(2);
        std::vector<float> out0(blockSize), out1(blockSize);
        float* out[2] = {out0.data(), out1.data()};
        juce::MidiBuffer midi;
        state.ResumeTiming();

        for (size_t pos = 0; pos + blockSize <= audio.size(); pos += blockSize)
        {
            // The mono audio is fed as both input channels.
            const float* in[2] = {audio.data() + pos, audio.data() + pos};
            midi.clear();
            player->processFloat(in, 2, out, 2, blockSize, midi);
        }
        benchmark::DoNotOptimize(out0[0]);

        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    setShareCounter(state);
}
} // namespace

// Each benchmark runs two iterations, and each iteration covers the whole 60 s.
BENCHMARK(recogniserAlone)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(playerRoad)->Unit(benchmark::kMillisecond)->Iterations(2);
