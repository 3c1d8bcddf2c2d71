// The SFZ player with 16 voices at 44.1 kHz in blocks of 256 samples: looped stereo samples with
// pitch shifts, pan and an envelope. "core_share" is the time per block over the block's duration
// (5.805 ms); the goal is below 0.03.
#include "core/ZipArchive.h"
#include "instruments/sfz/SFZPlayer.h"
#include "instruments/sfz/SFZSound.h"
#include "instruments/sfz/SFZVoice.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
// With sampleRate, this fixes each block's duration at 256 / 44100 ≈ 5.805 ms, the denominator of
// core_share.
constexpr int blockSize = 256;
constexpr double sampleRate = 44100.0;
constexpr int voices = 16;

juce::MemoryBlock stereoTone()
{
    // Two seconds of stereo at 44.1 kHz (88200 frames), so the region's loop_end of 88000 falls
    // inside the sample.
    juce::AudioBuffer<float> audio(2, 88200);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        audio.setSample(0, i, 0.3f * (float)std::sin(0.02 * i));
        audio.setSample(1, i, 0.3f * (float)std::sin(0.021 * i));
    }
    juce::MemoryBlock block;
    // A 16-bit stereo WAV is written into block through the stream, which the writer owns.
    std::unique_ptr<juce::AudioFormatWriter> writer(juce::WavAudioFormat().createWriterFor(
        new juce::MemoryOutputStream(block, false), sampleRate, 2, 16, {}, 0));
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    // Destroying the writer here lets it finish the file before the block is returned.
    writer.reset();
    return block;
}

juce::MemoryBlock zipOf(const juce::String& sfz, const juce::MemoryBlock& sample)
{
    juce::ZipFile::Builder builder;
    builder.addEntry(new juce::MemoryInputStream(sfz.toRawUTF8(), sfz.getNumBytesAsUTF8(), true), 0,
                     "inst.sfz", juce::Time());
    builder.addEntry(new juce::MemoryInputStream(sample, true), 0, "tone.wav", juce::Time());
    juce::MemoryBlock zip;
    juce::MemoryOutputStream out(zip, false);
    builder.writeToStream(out, nullptr);
    out.flush();
    return zip;
}

void SixteenVoices(benchmark::State& state)
{
    const auto zip =
        zipOf("<region> sample=tone.wav pitch_keycenter=60 loop_mode=loop_continuous loop_start=100 "
              "loop_end=88000 pan=30 ampeg_attack=0.01 ampeg_decay=0.5 ampeg_sustain=70\n",
              stereoTone());
    // The stream is declared before root, so it outlives the ZipFile that reads from it.
    juce::MemoryInputStream stream(zip, false);
    std::unique_ptr<ZipArchive> root(ZipArchive::createFromZipFile(new juce::ZipFile(&stream, false)));
    SFZSound::Ptr sound = new SFZSound(root->findChild("inst.sfz"));
    sound->loadRegions();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    sound->loadSamples(formats);

    SFZPlayer player;
    for (int i = 0; i < voices; ++i)
        player.addVoice(new SFZVoice());
    player.addSound(sound.get());
    player.setCurrentPlaybackSampleRate(sampleRate);
    juce::MidiBuffer strike, none;
    for (int i = 0; i < voices; ++i)
        strike.addEvent(juce::MidiMessage::noteOn(1, 40 + 3 * i, (juce::uint8)(70 + i)), 0);

    juce::AudioBuffer<float> buffer(2, blockSize);
    buffer.clear();
    // This untimed block starts all sixteen notes, so the timed loop renders only sounding voices
    // and no note-ons.
    player.renderNextBlock(buffer, strike, 0, blockSize);
    double seconds = 0.0, active = 0.0;
    long blocks = 0;
    for (auto _ : state)
    {
        // The buffer is cleared before every timed render, so each block starts from silence.
        buffer.clear();
        // Only the render is timed; the clear and the voice count stay outside the measured span.
        const auto begin = std::chrono::steady_clock::now();
        player.renderNextBlock(buffer, none, 0, blockSize);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        ++blocks;
        for (int i = 0; i < player.getNumVoices(); ++i)
            active += player.getVoice(i)->isVoiceActive() ? 1.0 : 0.0;
        // Reading the last sample keeps the render from being optimised away.
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[blockSize - 1]);
    }
    // For example, 0.1 ms per block gives 0.0001 / 0.005805 ≈ 0.017, under the 0.03 goal.
    state.counters["core_share"] = seconds / (double)blocks / (blockSize / sampleRate);
    // The average number of active voices per timed block.
    state.counters["voices"] = active / (double)blocks;
}
BENCHMARK(SixteenVoices);
} // namespace
