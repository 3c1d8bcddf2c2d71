#include "instruments/TestPianoPlugin.h"

#include "SamplerFixtures.h"
#include "core/ZipArchive.h"
#include "instruments/LoadSampleBankThread.h"
#include "instruments/SamplerSynth.h"
#include "instruments/TestPianoBankData.h"

#include <gtest/gtest.h>

using namespace sampler_fixtures;

namespace
{
constexpr int blockSize = 256;

// A test piano with its embedded bank loaded, rendered block by block like the player does.
class LoadedPiano : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        synth = new SamplerSynth(juce::String("Piano for Testing setup"));
        LoadSampleBankThread loader(synth, new juce::MemoryInputStream(TestPianoBankData::getData(),
                                                                       TestPianoBankData::getSize(), false));
        loader.startThread();
        loader.waitForThreadToExit(-1);
    }
    static void TearDownTestSuite() { delete synth; }

    void SetUp() override
    {
        synth->prepareToPlay(48000.0, blockSize); // a rate change stops every note
        synth->prepareToPlay(44100.0, blockSize);
    }

    // Renders seconds of audio; events are (block index, message).
    static std::vector<float> render(double seconds, std::vector<std::pair<int, juce::MidiMessage>> events)
    {
        const int blocks = (int)(seconds * 44100.0 / blockSize);
        std::vector<float> out;
        juce::AudioBuffer<float> buffer(2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            for (const auto& [at, message] : events)
                if (at == b)
                    midi.addEvent(message, 0);
            synth->renderBlock(buffer, midi, nullptr);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        }
        return out;
    }

    static double rms(const std::vector<float>& x, double from, double to)
    {
        const size_t a = (size_t)(from * 44100.0), b = std::min(x.size(), (size_t)(to * 44100.0));
        double sum = 0.0;
        for (size_t i = a; i < b; ++i)
            sum += x[i] * x[i];
        return std::sqrt(sum / (double)std::max<size_t>(1, b - a));
    }

    static SamplerSynth* synth;
};

SamplerSynth* LoadedPiano::synth = nullptr;

juce::MidiMessage on(int note, int velocity)
{
    return juce::MidiMessage::noteOn(1, note, (juce::uint8)velocity);
}
juce::MidiMessage off(int note)
{
    return juce::MidiMessage::noteOff(1, note);
}
} // namespace

TEST_F(LoadedPiano, BankHoldsTwoLayersOfTwentyNineSoundsWithoutGapsFromKeyOneToB7)
{
    auto* bank = synth->getSampleBank();
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(bank->sounds.size(), 58);
    for (auto* sound : bank->sounds)
    {
        EXPECT_EQ(sound->getNumChannels(), 2);
        EXPECT_GT(sound->getNumSamples(), 44100);
    }
    // Key 0 collects the regions whose key names lie outside octaves 2 to 7.
    for (int key = 1; key <= 107; ++key)
        for (int velocity : {1, 40, 79, 80, 127})
        {
            int covering = 0;
            for (auto* sound : bank->sounds)
                covering += sound->appliesTo(key, velocity);
            EXPECT_EQ(covering, key <= 106 ? 1 : 0) << key << "/" << velocity;
        }
}

TEST_F(LoadedPiano, NotesAcrossTheKeyboardSoundAtTheirPitch)
{
    // Incoming notes sound an octave up: the piano covers incoming notes up to 94.
    for (int note = 24; note <= 94; note += 3)
        for (int velocity : {40, 110})
        {
            auto out = render(0.8, {{0, on(note, velocity)}});
            const double f0 = midiFrequency(note + 12);
            const size_t start = 4410;
            const double found =
                peakFrequency(out.data() + start, (int)(out.size() - start), 44100.0,
                              f0 * std::pow(2.0, -1.0 / 24.0), f0 * std::pow(2.0, 1.0 / 24.0));
            EXPECT_LT(std::abs(cents(found, f0)), 3.0)
                << "note " << note << " velocity " << velocity << " found " << found << " Hz";
            EXPECT_GT(rms(out, 0.1, 0.5), 0.005) << note;
            render(0.2, {{0, juce::MidiMessage::allNotesOff(1)}});
        }
}

TEST_F(LoadedPiano, VelocityChangesTheLevel)
{
    for (int note : {36, 60, 84})
    {
        const double soft = rms(render(0.5, {{0, on(note, 30)}}), 0.05, 0.5);
        render(0.2, {{0, juce::MidiMessage::allNotesOff(1)}});
        const double loud = rms(render(0.5, {{0, on(note, 120)}}), 0.05, 0.5);
        render(0.2, {{0, juce::MidiMessage::allNotesOff(1)}});
        EXPECT_GT(loud, 2.0 * soft) << note;
    }
}

TEST_F(LoadedPiano, NoteOffReleasesAndSustainPedalHolds)
{
    auto released = render(1.0, {{0, on(60, 100)}, {40, off(60)}});
    EXPECT_GT(rms(released, 0.1, 0.2), 0.01);
    EXPECT_EQ(rms(released, 0.5, 1.0), 0.0);

    auto held =
        render(1.0, {{0, juce::MidiMessage::controllerEvent(1, 64, 127)}, {0, on(60, 100)}, {40, off(60)}});
    EXPECT_GT(rms(held, 0.5, 1.0), 0.01);
    auto lifted = render(0.5, {{0, juce::MidiMessage::controllerEvent(1, 64, 0)}});
    EXPECT_EQ(rms(lifted, 0.2, 0.5), 0.0);
}

TEST_F(LoadedPiano, SamplesRunWithoutClicks)
{
    // A click is a step far larger than the signal's own largest slope elsewhere in the note.
    for (auto* sound : synth->getSampleBank()->sounds)
    {
        const float* x = sound->getChannelData(0);
        const int n = sound->getNumSamples();
        double meanStep = 0.0;
        float maxStep = 0.0f;
        for (int i = 4410; i + 1 < n; ++i)
        {
            const float step = std::abs(x[i + 1] - x[i]);
            meanStep += step;
            maxStep = std::max(maxStep, step);
        }
        meanStep /= (n - 4411);
        EXPECT_LT(maxStep, 40.0 * meanStep + 1e-4) << sound->rootKey << " " << sound->lowVelocity;
        EXPECT_LT(std::abs(x[n - 4411]), 1e-3f); // silent before the player's end margin
    }
}

TEST(TestPianoPlugin, IdentifierAndOneLoaderForRepeatedChoices)
{
    TestPianoPlugin plugin;
    EXPECT_EQ(plugin.getIdentifier(), "Test Piano (Built-in)");
    EXPECT_TRUE(plugin.isInstrument);
    auto first = plugin.createProcessor();
    auto second = plugin.createProcessor();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
}

TEST(TestPianoPlugin, RendersWhileTheLoaderFillsTheSampler)
{
    TestPianoPlugin plugin;
    auto processor = plugin.createProcessor();
    auto* synth = dynamic_cast<SamplerSynth*>(processor->getPluginInstance());
    ASSERT_NE(synth, nullptr);
    synth->prepareToPlay(44100.0, blockSize);

    // Blocks go on while the loader installs the bank; the piano is silent until it is there.
    juce::AudioBuffer<float> buffer(2, blockSize);
    int block = 0;
    do
    {
        juce::MidiBuffer midi;
        if (block % 20 == 0)
            midi.addEvent(on(48, 100), 0);
        if (block % 20 == 10)
            midi.addEvent(off(48), 0);
        synth->renderBlock(buffer, midi, nullptr);
        if (synth->getSampleBank() == nullptr) // then it was not there while the block rendered either
        {
            EXPECT_EQ(buffer.getMagnitude(0, blockSize), 0.0f);
        }
        ++block;
    } while (plugin.isLoading());

    ASSERT_NE(synth->getSampleBank(), nullptr);
    EXPECT_EQ(synth->getSampleBank()->sounds.size(), 58);
    juce::MidiBuffer midi;
    midi.addEvent(on(48, 100), 0);
    synth->renderBlock(buffer, midi, nullptr);
    juce::MidiBuffer empty;
    synth->renderBlock(buffer, empty, nullptr);
    EXPECT_GT(buffer.getMagnitude(0, blockSize), 0.0f);
}

TEST(TestPianoPlugin, ShutdownWhileLoadingWaitsForTheLoader)
{
    for (int i = 0; i < 3; ++i)
    {
        auto plugin = std::make_unique<TestPianoPlugin>();
        VSTHostProcessor::Ptr processor = plugin->createProcessor();
        processor = nullptr;
        plugin.reset(); // waits for the loader, then lets the sampler go
        EXPECT_EQ(plugin, nullptr);
    }
}
