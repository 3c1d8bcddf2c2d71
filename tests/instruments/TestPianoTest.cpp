#include "instruments/TestPianoPlugin.h"

#include "SamplerFixtures.h"
#include "core/ZipArchive.h"
#include "instruments/LoadSampleBankThread.h"
#include "instruments/SampleBankSfz.h"
#include "instruments/SamplerSynth.h"
#include "instruments/TestPianoBank.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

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
        LoadSampleBankThread loader(synth, TestPianoBank::acquire);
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

// Pitches are read from 0.1 s after the onset, where a listener hears them (a low piano string's pitch
// drifts a few cents as it rings on).
constexpr double pitchFrom = 0.1;

TEST_F(LoadedPiano, BankHoldsTwoLayersOfTwentyNineSoundsInTuneCoveringEveryKey)
{
    auto* bank = synth->getSampleBank();
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(bank->sounds.size(), 58);
    for (auto* sound : bank->sounds)
    {
        EXPECT_EQ(sound->getNumChannels(), 1) << "the channel the sampler plays to both outputs";
        ASSERT_GT(sound->getNumSamples(), 44100);
        const int from = (int)(pitchFrom * 44100.0);
        const double found =
            fundamentalFrequency(sound->getChannelData(0) + from, sound->getNumSamples() - from, 44100.0);
        EXPECT_NEAR(cents(found, midiFrequency(sound->rootKey)), 0.0, 10.0)
            << "sample of key " << sound->rootKey << ", velocities from " << sound->lowVelocity << ": "
            << found << " Hz";
    }
    // The lowest and highest samples reach the ends of the keyboard.
    for (int key = 0; key <= 127; ++key)
        for (int velocity : {1, 40, 79, 80, 127})
        {
            int covering = 0;
            for (auto* sound : bank->sounds)
                covering += sound->appliesTo(key, velocity);
            EXPECT_EQ(covering, 1) << key << "/" << velocity;
        }
}

TEST_F(LoadedPiano, EveryNoteSoundsAtItsOwnPitch)
{
    // From a bass guitar's low E to the piano's top C, and beyond the samples at both ends.
    for (int note : {21, 28, 40, 45, 57, 69, 88, 100, 108, 120})
        for (int velocity : {40, 110})
        {
            auto out = render(1.2, {{0, on(note, velocity)}});
            const size_t from = (size_t)(pitchFrom * 44100.0);
            const double found =
                fundamentalFrequency(out.data() + from, (int)(out.size() - from), 44100.0, 25.0, 9000.0);
            EXPECT_NEAR(cents(found, midiFrequency(note)), 0.0, 10.0)
                << "note " << note << " velocity " << velocity << " found " << found << " Hz";
            render(0.2, {{0, juce::MidiMessage::allNotesOff(1)}});
        }
    // No key is silent.
    for (int note = 0; note <= 127; ++note)
    {
        EXPECT_GT(rms(render(0.5, {{0, on(note, 100)}}), 0.05, 0.3), 0.0005) << note;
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
    EXPECT_GT(rms(held, 0.5, 1.0), 0.005);
    auto lifted = render(0.5, {{0, juce::MidiMessage::controllerEvent(1, 64, 0)}});
    EXPECT_EQ(rms(lifted, 0.2, 0.5), 0.0);
}

TEST_F(LoadedPiano, SamplesRunWithoutClicks)
{
    // A click is a step far larger than the steps of the 10 ms on either side of it; a piano note's own
    // steps shrink only slowly as it decays.
    constexpr int span = 441;
    for (auto* sound : synth->getSampleBank()->sounds)
    {
        const float* x = sound->getChannelData(0);
        const int n = sound->getNumSamples();
        std::vector<float> largest;
        for (int from = 4410; from + span + 1 < n; from += span)
        {
            float step = 0.0f;
            for (int i = from; i < from + span; ++i)
                step = std::max(step, std::abs(x[i + 1] - x[i]));
            largest.push_back(step);
        }
        for (size_t b = 1; b + 1 < largest.size(); ++b)
            EXPECT_LT(largest[b], 4.0f * std::max(largest[b - 1], largest[b + 1]) + 1e-4f)
                << sound->rootKey << " " << sound->lowVelocity << " at " << 4410 + (int)b * span;
        EXPECT_LT(std::abs(x[n - 4411]), 1e-3f); // silent before the player's end margin
    }
}

TEST_F(LoadedPiano, SamplesAreCentredAndPeakBelowMinusOneDecibel)
{
    const float minusOneDecibel = juce::Decibels::decibelsToGain(-1.0f);
    for (auto* sound : synth->getSampleBank()->sounds)
        for (int c = 0; c < sound->getNumChannels(); ++c)
        {
            const float* x = sound->getChannelData(c);
            const int n = sound->getNumSamples();
            const int attack = 2205; // 50 ms
            double sum = 0.0;
            for (int i = attack; i < n; ++i)
                sum += x[i];
            EXPECT_LT(std::abs(sum / (n - attack)), 0.001) << sound->rootKey << " " << sound->lowVelocity;
            const auto range = juce::FloatVectorOperations::findMinAndMax(x, n);
            EXPECT_LE(std::max(-range.getStart(), range.getEnd()), minusOneDecibel)
                << sound->rootKey << " " << sound->lowVelocity;
        }
}

// An open E chord struck at full velocity, as the player mixes it at the default instrument gain.
TEST_F(LoadedPiano, AFullVelocityChordAtTheDefaultGainNeitherClipsNorCarriesDc)
{
    const float instrumentGain = 0.5f;
    for (int octave : {-12, 0, 12})
    {
        std::vector<std::pair<int, juce::MidiMessage>> chord;
        for (int note : {40, 47, 52, 56, 59, 64})
            chord.push_back({0, on(note + octave, 127)});
        auto out = render(3.0, chord);
        render(0.2, {{0, juce::MidiMessage::allNotesOff(1)}});
        for (auto& x : out)
            x *= instrumentGain;
        const auto range = juce::FloatVectorOperations::findMinAndMax(out.data(), (int)out.size());
        EXPECT_LT(std::max(-range.getStart(), range.getEnd()), 1.0f) << octave;
        const size_t attack = 2205;
        double sum = 0.0;
        for (size_t i = attack; i < out.size(); ++i)
            sum += out[i];
        EXPECT_LT(std::abs(sum / (double)(out.size() - attack)), 0.001) << octave;
        EXPECT_GT(rms(out, 0.1, 0.5), 0.01) << octave;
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

TEST(TestPianoPlugin, ShutdownWhileLoadingStopsTheLoaderAndLetsTheSamplerGo)
{
    for (int i = 0; i < 3; ++i)
    {
        auto plugin = std::make_unique<TestPianoPlugin>();
        VSTHostProcessor::Ptr processor = plugin->createProcessor();
        processor = nullptr;
        plugin.reset(); // stops the loader, then lets the sampler go
        EXPECT_EQ(plugin, nullptr);
    }
}

TEST(LoadSampleBankThread, DestroyedWhileFetchingTellsTheFetchToStopAndWaitsOnlyForThat)
{
    // A fetch that would take a minute unless told to stop: an instrument closed while it loads.
    std::atomic<bool> toldToStop{false};
    auto sampler = std::make_unique<SamplerSynth>(juce::String("Piano for Testing setup"));
    {
        LoadSampleBankThread loader(sampler.get(),
                                    [&](const LoadSampleBankThread::ShouldStop& shouldStop)
                                    {
                                        const auto until =
                                            std::chrono::steady_clock::now() + std::chrono::minutes(1);
                                        while (!shouldStop() && std::chrono::steady_clock::now() < until)
                                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                        toldToStop = shouldStop();
                                        return std::shared_ptr<SampleBank>();
                                    });
        loader.startThread();
    }
    EXPECT_TRUE(toldToStop.load());
    EXPECT_EQ(sampler->getSampleBank(), nullptr);
}

// The bank plays its archive's Ogg Vorbis samples decoded as the program was built: each sound is the
// archive's, decoded as a bank read from the archive decodes it, sample for sample, and a piano of it
// sounds exactly as one of the archive's stereo bank (whose right channel the sampler never plays).
TEST(TestPianoBank, SoundsAsTheBankDecodedFromItsArchive)
{
    const juce::File archive = juce::File(TN_SOURCE_DIR).getChildFile("assets/piano/grandpiano.zip");
    std::unique_ptr<ZipArchive> tree(ZipArchive::createFromZipFile(new juce::ZipFile(archive)));
    const SampleBankSfz::Ptr decoded = new SampleBankSfz(tree.get());
    const auto bank = TestPianoBank::acquire();
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(bank->sounds.size(), decoded->sounds.size());
    for (int i = 0; i < bank->sounds.size(); ++i)
    {
        const auto& made = *bank->sounds[i];
        const auto& read = *decoded->sounds[i];
        SCOPED_TRACE("sound " + std::to_string(i) + ", key " + std::to_string(read.rootKey));
        EXPECT_EQ(std::tie(made.rootKey, made.lowKey, made.highKey, made.lowVelocity, made.highVelocity,
                           made.attackSamples, made.loopLength),
                  std::tie(read.rootKey, read.lowKey, read.highKey, read.lowVelocity, read.highVelocity,
                           read.attackSamples, read.loopLength));
        ASSERT_EQ(made.getNumSamples(), read.getNumSamples());
        EXPECT_TRUE(std::equal(made.getChannelData(0), made.getChannelData(0) + made.getNumSamples(),
                               read.getChannelData(0)));
    }

    // Chords over the keyboard at both dynamics, bent, released, with the pedal down for the last ones.
    const auto render = [](SampleBank* sounds)
    {
        SamplerSynth piano(juce::String("Piano for Testing setup"));
        piano.setSampleBank(sounds);
        piano.prepareToPlay(48000.0, blockSize);
        std::vector<float> out;
        juce::AudioBuffer<float> buffer(2, blockSize);
        for (int b = 0; b < 400; ++b)
        {
            juce::MidiBuffer midi;
            if (b % 50 == 0)
                for (int note = 21 + b / 50; note <= 108; note += 9)
                    midi.addEvent(on(note, b % 100 == 0 ? 110 : 50), b % blockSize);
            if (b % 50 == 30)
                midi.addEvent(juce::MidiMessage::pitchWheel(1, 8192 + 40 * b), 7);
            if (b % 50 == 40)
                midi.addEvent(juce::MidiMessage::allNotesOff(1), 3);
            if (b == 300)
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
            piano.renderBlock(buffer, midi, nullptr);
            for (int ch = 0; ch < 2; ++ch)
                out.insert(out.end(), buffer.getReadPointer(ch), buffer.getReadPointer(ch) + blockSize);
        }
        return out;
    };
    const auto played = render(bank.get());
    ASSERT_GT(juce::FloatVectorOperations::findMaximum(played.data(), (int)played.size()), 0.01f);
    EXPECT_TRUE(played == render(decoded.get()));
}

TEST(TestPianoBank, ADecodingToldToStopIsSharedWithNobodyAndTheNextDecodesItWhole)
{
    // Stopped at once, and stopped after some of its sounds.
    for (const int answersBeforeStop : {0, 10})
    {
        SCOPED_TRACE(answersBeforeStop);
        int asked = 0;
        EXPECT_EQ(TestPianoBank::acquire([&] { return asked++ >= answersBeforeStop; }), nullptr);
        EXPECT_GT(asked, answersBeforeStop);
        const auto bank = TestPianoBank::acquire();
        ASSERT_NE(bank, nullptr);
        EXPECT_EQ(bank->sounds.size(), 58);
    }
}

namespace
{
// A Test Piano chosen and loaded, ready to play at 44.1 kHz.
struct OpenPiano
{
    OpenPiano()
    {
        processor = plugin->createProcessor();
        synth = dynamic_cast<SamplerSynth*>(processor->getPluginInstance());
        while (plugin->isLoading())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Blocks of a note struck from silence, held for the first half.
    std::vector<float> play(int note, int blocks)
    {
        synth->prepareToPlay(48000.0, blockSize); // a rate change stops every note
        synth->prepareToPlay(44100.0, blockSize);
        std::vector<float> out;
        juce::AudioBuffer<float> buffer(2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent(on(note, 100), 0);
            if (b == blocks / 2)
                midi.addEvent(off(note), 0);
            synth->renderBlock(buffer, midi, nullptr);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        }
        return out;
    }

    std::unique_ptr<TestPianoPlugin> plugin = std::make_unique<TestPianoPlugin>();
    VSTHostProcessor::Ptr processor;
    SamplerSynth* synth = nullptr;
};
} // namespace

TEST(TestPianoPlugin, PianosOpenAtOnceShareOneBankAndEachPlaysItsOwnNotes)
{
    OpenPiano first, second;
    ASSERT_NE(first.synth->getSampleBank(), nullptr);
    EXPECT_EQ(first.synth->getSampleBank(), second.synth->getSampleBank());
    EXPECT_EQ(second.synth->getSampleBank()->sounds.size(), 58);

    // Each on its own processing thread, both at once: a note sounds as it does alone.
    const auto alone = first.play(60, 200);
    ASSERT_GT(juce::FloatVectorOperations::findMaximum(alone.data(), (int)alone.size()), 0.01f);
    std::vector<float> together, other;
    std::thread a([&] { together = first.play(60, 200); });
    std::thread b([&] { other = second.play(64, 200); });
    a.join();
    b.join();
    EXPECT_EQ(together, alone);
    EXPECT_NE(other, alone);
}

TEST(TestPianoPlugin, TheBankGoesWithTheLastPianoThatPlaysIt)
{
    auto first = std::make_unique<OpenPiano>();
    auto second = std::make_unique<OpenPiano>();
    std::weak_ptr<SampleBank> held = TestPianoBank::acquire();
    ASSERT_EQ(held.lock().get(), second->synth->getSampleBank());
    const StereoSound::Ptr sound = second->synth->getSampleBank()->sounds[0];

    first.reset();
    EXPECT_FALSE(held.expired());
    const auto played = second->play(60, 100);
    EXPECT_GT(juce::FloatVectorOperations::findMaximum(played.data(), (int)played.size()), 0.01f);

    second.reset();
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(sound->getReferenceCount(), 1); // neither a bank nor a sampler has it any more

    // The next piano decodes it again.
    OpenPiano third;
    ASSERT_NE(third.synth->getSampleBank(), nullptr);
    EXPECT_EQ(third.synth->getSampleBank()->sounds.size(), 58);
    EXPECT_NE(third.synth->getSampleBank()->sounds[0], sound.get());
}
