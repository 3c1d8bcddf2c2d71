/*
 * Tests SamplerSynth as an instrument: silence without a bank, transposing notes before sounds are
 * chosen, its output levels, replacing the bank while notes sound, reading a bank from a zip
 * archive, and wrapping it in a host processor. play fills every channel with 0.3 before rendering
 * and puts all messages at offset 0. So exact expected values also show that the synth overwrites
 * its buffer rather than adding to it.
 */
#include "instruments/SamplerSynth.h"

#include "SamplerFixtures.h"
#include "core/ZipArchive.h"
#include "hosting/VSTHost.h"
#include "instruments/SampleBankSfz.h"

#include <gtest/gtest.h>

using namespace sampler_fixtures;

namespace
{
SampleBank::Ptr bankOf(std::initializer_list<StereoSound::Ptr> sounds)
{
    SampleBank::Ptr bank = new SampleBank();
    for (const auto& s : sounds)
        bank->sounds.add(s);
    return bank;
}

juce::AudioBuffer<float> play(SamplerSynth& synth, std::initializer_list<juce::MidiMessage> messages,
                              int samples = 256, int channels = 2)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.3f, samples); // stale input
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent(m, 0);
    synth.renderBlock(buffer, midi, nullptr);
    return buffer;
}
} // namespace

TEST(SamplerSynth, WithoutBankRendersSilence)
{
    SamplerSynth synth(juce::String("Piano for Testing setup"));
    synth.prepareToPlay(44100.0, 256);
    EXPECT_EQ(synth.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(synth.getTotalNumInputChannels(), 0);
    EXPECT_EQ(synth.getProgramName(3), "Piano for Testing setup");
    EXPECT_EQ(synth.getName(), "Quorvane Sampler");
    auto out = play(synth, {juce::MidiMessage::noteOn(1, 60, 1.0f)});
    // A zero magnitude also shows that the stale 0.3 was cleared.
    EXPECT_EQ(out.getMagnitude(0, 256), 0.0f);
}

TEST(SamplerSynth, TransposeMovesNotesBeforeSoundsAreChosen)
{
    SamplerSynth synth(nullptr, "t", 12);
    synth.prepareToPlay(44100.0, 256);
    synth.setSampleBank(bankOf({makeSound(constant(2, 100000, 1.0f, 1.0f), 60, 60)}).get());
    // With a transpose of 12, note 60 becomes 72 and misses the key-60 sound, while note 48
    // reaches it.
    EXPECT_EQ(play(synth, {juce::MidiMessage::noteOn(1, 60, 1.0f)}).getMagnitude(0, 256), 0.0f);
    EXPECT_GT(play(synth, {juce::MidiMessage::noteOn(1, 48, 1.0f)}).getMagnitude(0, 256), 0.0f);

    // Without a transpose of its own, a sampler plays every note at the key its bank names.
    SamplerSynth untransposed(juce::String("u"));
    EXPECT_EQ(untransposed.getTranspose(), 0);
}

TEST(SamplerSynth, OutputIsTheLeftSideAtHalfGainOnBothChannels)
{
    SamplerSynth synth(nullptr, "x", 0);
    synth.prepareToPlay(44100.0, 256);
    synth.setSampleBank(bankOf({makeSound(constant(2, 100000, 0.8f, 0.2f))}).get());
    auto stereo = play(synth, {juce::MidiMessage::noteOn(1, 60, (juce::uint8)127)});
    // Both channels carry the left side at half gain: 0.8 x 0.5 = 0.4. The right side's 0.2 is not
    // heard.
    EXPECT_FLOAT_EQ(stereo.getSample(0, 100), 0.4f);
    EXPECT_FLOAT_EQ(stereo.getSample(1, 100), 0.4f);

    SamplerSynth monoSynth(nullptr, "x", 0);
    monoSynth.prepareToPlay(44100.0, 256);
    monoSynth.setSampleBank(bankOf({makeSound(constant(2, 100000, 0.8f, 0.2f))}).get());
    auto mono = play(monoSynth, {juce::MidiMessage::noteOn(1, 60, (juce::uint8)127)}, 256, 1);
    // One channel gives the average of the sides at half gain: (0.8 + 0.2) / 2 x 0.5 = 0.25.
    EXPECT_FLOAT_EQ(mono.getSample(0, 100), 0.25f);
}

TEST(SamplerSynth, ReplacedBankLetsSoundingNotesFinishWithTheirOldSounds)
{
    SamplerSynth synth(nullptr, "x", 0);
    synth.prepareToPlay(44100.0, 256);
    auto oldSound = makeSound(constant(2, 100000, 0.8f, 0.8f));
    synth.setSampleBank(bankOf({oldSound}).get());
    play(synth, {juce::MidiMessage::noteOn(1, 60, (juce::uint8)127)});

    synth.setSampleBank(bankOf({makeSound(constant(2, 100000, 0.2f, 0.2f))}).get());
    oldSound = nullptr; // the test lets go of it; the voice goes on playing it
    // After the test's reference is dropped, the sounding voice still plays the old sound: 0.8 x
    // 0.5 = 0.4.
    EXPECT_FLOAT_EQ(play(synth, {}).getSample(0, 10), 0.4f);
    auto both = play(synth, {juce::MidiMessage::noteOn(1, 64, (juce::uint8)127)});
    // A new note takes the new bank's sound, 0.2 x 0.5 = 0.1, added to the old voice's 0.4.
    EXPECT_FLOAT_EQ(both.getSample(0, 10), 0.5f);

    synth.setSampleBank(nullptr);
    // A null bank silences the whole block, including sounding voices.
    EXPECT_EQ(play(synth, {}).getMagnitude(0, 256), 0.0f);
}

TEST(SamplerSynth, ArchiveConstructorReadsItsBankAndProcessBlockRenders)
{
    const juce::MemoryBlock zip =
        makeZip({{"bank.sfz", text("<region>\r\nsample=a.wav\r\nlokey=c4\r\nhikey=c4")},
                 {"a.wav", encodeWav(constant(2, 20000, 0.5f, 0.5f))}});
    // stream is declared before root, so it outlives the archive reading from it; the zip file is
    // told not to own it.
    juce::MemoryInputStream stream(zip, false);
    std::unique_ptr<ZipArchive> root(ZipArchive::createFromZipFile(new juce::ZipFile(&stream, false)));
    SamplerSynth synth(root.get(), "Archive", 0);
    ASSERT_NE(synth.getSampleBank(), nullptr);
    EXPECT_EQ(synth.getSampleBank()->sounds.size(), 1);
    EXPECT_EQ(synth.getTranspose(), 0);

    synth.prepareToPlay(44100.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)127), 0);
    synth.processBlock(buffer, midi);
    EXPECT_GT(buffer.getMagnitude(0, 256), 0.0f);
}

TEST(SamplerSynth, HostLoadsASamplerFromAnArchive)
{
    const juce::MemoryBlock zip =
        makeZip({{"bank.sfz", text("<region>\r\nsample=a.wav\r\nlokey=c4\r\nhikey=c4")},
                 {"a.wav", encodeWav(constant(2, 20000, 0.5f, 0.5f))}});
    juce::MemoryInputStream stream(zip, false);
    std::unique_ptr<ZipArchive> root(ZipArchive::createFromZipFile(new juce::ZipFile(&stream, false)));

    VSTHost host(nullptr);
    // The last argument is the transpose that the loaded sampler reports.
    auto processor = host.loadSampler(*root, "Archive", 5);
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(host.getProcessor(), processor);
    EXPECT_TRUE(processor->isBuiltIn());
    EXPECT_FALSE(processor->isShowable());
    auto* synth = dynamic_cast<SamplerSynth*>(processor->getPluginInstance());
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->getTranspose(), 5);
    ASSERT_NE(synth->getSampleBank(), nullptr);
    EXPECT_EQ(synth->getSampleBank()->sounds.size(), 1);
}

TEST(SamplerSynth, HostProcessorWrapsTheInstrumentAsBuiltIn)
{
    // A null instance gives no processor.
    EXPECT_EQ(SamplerSynth::createHostProcessor(nullptr), nullptr);
    auto processor = SamplerSynth::createHostProcessor(new SamplerSynth(juce::String("p")));
    ASSERT_NE(processor, nullptr);
    EXPECT_TRUE(processor->isBuiltIn());
    EXPECT_FALSE(processor->isShowable());
    EXPECT_NE(dynamic_cast<SamplerSynth*>(processor->getPluginInstance()), nullptr);
}
