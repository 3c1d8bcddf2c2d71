/*
 * Checks how the player builds, keeps, rebuilds and releases its recogniser. Each tracking kind
 * makes one with the player's sample rate, a lowest note and a status message. Repeating a kind,
 * or choosing kind 7, keeps the existing recogniser; kind 0 releases it; and a sample-rate change
 * rebuilds it carrying the earlier settings. The fixture's made list records every recogniser
 * created, so its size and reference counts show whether a new one was built. The file also checks
 * settings that need tracking, and metronome sound loading.
 */
#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

TEST(PlayerSetup, TrackingKindsBuildRecognisersWithTheirTextsAndLowestNotes)
{
    struct Case
    {
        int kind;
        const char* text;
        int lowest;
    } cases[] = {{10, "0 Tracking guitar instrument", 40},
                 {100, "0 Tracking guitar instrument", 40},
                 {20, "0 EXPERIMENTAL Tracking bass instrument", 28},
                 {30, "0 EXPERIMENTAL Tracking violin instrument", 55},
                 {40, "0 EXPERIMENTAL Tracking vocals", 40}};
    for (const auto& c : cases)
    {
        // Each case gets a fresh fixture at 48000, so the recogniser's rate can be checked against
        // it.
        EngineFixture f(48000);
        EXPECT_EQ(f.engine->setTracking(c.kind), f.player);
        auto* r = f.recogniser();
        ASSERT_NE(r, nullptr) << c.kind;
        EXPECT_EQ(r->kind, c.kind);
        EXPECT_EQ(r->rate, 48000);
        EXPECT_EQ(r->lowest, c.lowest);
        EXPECT_EQ(f.player->getLowestNote(), c.lowest);
        EXPECT_TRUE(f.observer.messages.contains(c.text)) << f.observer.messages.joinIntoString("|");
        // Exactly one audio client exists while tracking; the next test shows it gone once
        // tracking is off.
        EXPECT_EQ(f.audio->clients.size(), 1u);

        // The same kind again only sets the lowest note.
        f.observer.messages.clear();
        const size_t made = f.made.size();
        f.player->setTrackingKind(c.kind);
        EXPECT_EQ(f.made.size(), made);
        EXPECT_TRUE(f.observer.messages.isEmpty());
    }
}

TEST(PlayerSetup, TrackingOffReleasesTheRecogniserAndOtherKindsKeepIt)
{
    EngineFixture f;
    f.engine->setTracking(10);
    auto first = f.player->getRecognitionProcessor();

    // Kind 7 changes the reported kind but reuses the same recogniser object.
    f.engine->setTracking(7);
    EXPECT_EQ(f.player->getTrackingKind(), 7);
    EXPECT_EQ(f.player->getRecognitionProcessor(), first);

    f.observer.messages.clear();
    f.engine->setTracking(0);
    EXPECT_EQ(f.player->getRecognitionProcessor(), nullptr);
    EXPECT_TRUE(f.observer.messages.contains("0 Disable tracking of instrument"));
    EXPECT_EQ(f.player->getNoteLevel(60), 0.0f);
    EXPECT_EQ(f.player->getInputLevel(), 0.0f);
    EXPECT_TRUE(f.audio->clients.empty());
    // Dropping the test's own reference leaves the made list as sole holder, which shows the
    // player kept none after tracking was turned off.
    first = nullptr;
    EXPECT_EQ(f.made.front()->getReferenceCount(), 1); // only the test's own list holds it now
}

TEST(PlayerSetup, NewSampleRateRebuildsTheRecogniserCarryingItsSettings)
{
    EngineFixture f;
    f.engine->setTracking(20);
    f.player->setPolyphony(3);
    f.player->setSpectrumMode(2);
    f.player->setSensitivity(0.9f);
    auto before = f.player->getRecognitionProcessor();

    f.audio->rate = 48000;
    f.observer.messages.clear();
    // A new rate builds a new recogniser instead of retuning the old one, so every setting made on
    // the old one must be carried across.
    f.player->prepareToPlay(48000, 256);
    auto* rebuilt = f.recogniser();
    // The kind stays what it was, and was told when it was set.
    EXPECT_TRUE(f.observer.messages.isEmpty()) << f.observer.messages.joinIntoString("|");
    ASSERT_NE(rebuilt, before.get());
    EXPECT_EQ(rebuilt->rate, 48000);
    EXPECT_EQ(rebuilt->kind, 20);
    EXPECT_EQ(rebuilt->polyphony, 3);
    EXPECT_EQ(rebuilt->spectrumMode, 2);
    EXPECT_FLOAT_EQ(rebuilt->sensitivity, 0.9f);
    EXPECT_EQ(rebuilt->lowest, 28);
    EXPECT_EQ(f.player->getSampleRate(), 48000);

    // Only the rate triggers a rebuild: a new block size at the same rate keeps the recogniser.
    f.player->prepareToPlay(48000, 512);
    EXPECT_EQ(f.recogniser(), rebuilt);
}

TEST(PlayerSetup, RecogniserSettingsNeedTracking)
{
    EngineFixture f;
    f.player->setPitchBendRange(2);
    // With no tracking both setters are ignored: the bend range stays 0 and the lowest note stays
    // 40.
    EXPECT_EQ(f.player->getPitchBendRange(), 0);
    f.player->setLowestNote(30);
    EXPECT_EQ(f.player->getLowestNote(), 40);

    f.engine->setTracking(10);
    auto plugin = VSTHostProcessor::create(new FakePlugin(1.0f, 0.0f), true, false);
    // With tracking on and a plugin hosted, the bend range is both stored and passed to the
    // plugin.
    f.player->getHost(true).setProcessor(plugin, 12);
    f.player->setPitchBendRange(2);
    EXPECT_EQ(f.player->getPitchBendRange(), 2);
    EXPECT_EQ(plugin->getBendRange(), 2);
}

TEST(PlayerSetup, MissingOrUnreadableMetronomeSoundsGiveNoClick)
{
    EngineFixture f;
    // 21 is the string's length, so the stream holds text that is not WAV data, while the accent
    // sound is missing altogether.
    juce::MemoryInputStream notWav("not a wav file at all", 21, false);
    f.player->loadMetronomeSounds(nullptr, &notWav);
    f.install(true, new FakePlugin(0.0f, 0.0f));
    juce::MidiBuffer midi;
    // Every output channel's peak must be exactly zero, so neither sound may produce a click.
    f.runBlock(midi);
    for (const auto& channel : f.outputs)
        EXPECT_EQ(juce::FloatVectorOperations::findMaximum(channel.data(), (int)channel.size()), 0.0f);
}

TEST(PlayerSetup, MetronomeSoundsLeaveTheCallersStreamsWithTheCaller)
{
    juce::MemoryBlock wavBytes;
    {
        juce::AudioBuffer<float> click(1, 64);
        click.clear();
        click.setSample(0, 0, 0.5f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::MemoryOutputStream(wavBytes, false), 44100.0, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(click, 0, click.getNumSamples());
    }
    EngineFixture f;
    // On the stack: a player that deleted them would crash here.
    juce::MemoryInputStream accent(wavBytes, false), normal(wavBytes, false);
    f.player->loadMetronomeSounds(&accent, &normal);
    // A position past 0 shows that each stream was read.
    EXPECT_GT(accent.getPosition(), 0);
    EXPECT_GT(normal.getPosition(), 0);
}
