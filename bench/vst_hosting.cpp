// Cost of one audio block through the hosting layer: the hosted-processor adapter around the
// built-in pass-through effect (the adapter's own work), and around Debian's MVerb and Kars
// VST 2 plug-ins (event conversion, processReplacing and the MIDI round trip).
// 256-sample stereo blocks at 44.1 kHz; "period_pct" is the share of the 5.805 ms block period.

#include "hosting/VSTHostProcessor.h"
#include "hosting/vst2/VSTPluginFormat.h"
#include "instruments/DirectEffect.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int blockSize = 256;
constexpr double periodSeconds = blockSize / 44100.0;

VSTHostProcessor::Ptr loadPeer(const char* file)
{
    if (!juce::File(file).existsAsFile())
        return nullptr;
    juce::AudioPluginFormatManager formats;
    formats.addFormat(new VSTPluginFormat());
    juce::String error;
    return VSTHostProcessor::createFromFile(formats, file, 44100.0, blockSize, error);
}

void runBlocks(benchmark::State& state, VSTHostProcessor& processor, bool withNotes)
{
    processor.prepareToPlay(44100, blockSize); // as the player prepares it: a block never does
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    int block = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        buffer.clear();
        midi.clear();
        if (withNotes && block++ % 16 == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 48 + block % 24, (juce::uint8)100), 17);
        processor.processBuffer(buffer, 2, 2, 44100, midi, nullptr);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.counters["period_pct"] = seconds / (double)state.iterations() / periodSeconds * 100.0;
}

void BM_DirectEffectThroughAdapter(benchmark::State& state)
{
    auto processor = VSTHostProcessor::create(new DirectEffect(), true, false);
    runBlocks(state, *processor, false);
}
BENCHMARK(BM_DirectEffectThroughAdapter);

void BM_MVerbBlock(benchmark::State& state)
{
    auto processor = loadPeer("/usr/lib/vst/MVerb-vst.so");
    if (processor == nullptr)
        return state.SkipWithError("MVerb not installed");
    runBlocks(state, *processor, false);
}
BENCHMARK(BM_MVerbBlock);

void BM_KarsBlockWithNotes(benchmark::State& state)
{
    auto processor = loadPeer("/usr/lib/vst/Kars-vst.so");
    if (processor == nullptr)
        return state.SkipWithError("Kars not installed");
    runBlocks(state, *processor, true);
}
BENCHMARK(BM_KarsBlockWithNotes);
} // namespace
