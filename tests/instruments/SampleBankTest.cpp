/*
 * Tests SampleBank's round trip of all its sounds through one Ogg stream in audioBlock, where
 * decoding splits the stream by each sound's stored length. Also tests how StereoSound detects
 * attack, widens key ranges, falls back to the first channel, matches velocities and scales gain.
 */
#include "instruments/SampleBank.h"

#include "SamplerFixtures.h"

#include <gtest/gtest.h>

using namespace sampler_fixtures;

namespace
{
// Computes the root mean square of the per-sample difference over b's length, so a must hold at
// least that many frames in the channel.
double rmsDifference(const Sampler::Sound& a, const juce::AudioBuffer<float>& b, int channel)
{
    double sum = 0.0;
    const float* x = a.getChannelData(channel);
    for (int i = 0; i < b.getNumSamples(); ++i)
        sum += std::pow(x[i] - b.getSample(channel, i), 2.0);
    return std::sqrt(sum / b.getNumSamples());
}
} // namespace

// The restored sounds start empty and know only their lengths, so decodeAudio has to split the
// single stream as 30000 then 17000 frames. A difference below 0.02 RMS allows for lossy encoding.
TEST(SampleBank, TwoSoundBankRoundTripsThroughOneOggStream)
{
    const auto first = tone(2, 30000, 440.0), second = tone(2, 17000, 660.0);
    SampleBank bank;
    bank.sounds.add(makeSound(first));
    bank.sounds.add(makeSound(second));
    bank.encodeAudio();
    ASSERT_GT(bank.audioBlock.getSize(), 0u);

    // A bank restored from the stream and the sounds' lengths alone.
    SampleBank restored;
    restored.audioBlock = bank.audioBlock;
    for (auto* sound : bank.sounds)
    {
        StereoSound::Ptr empty = new StereoSound();
        empty->length = sound->length;
        restored.sounds.add(empty);
    }
    restored.decodeAudio();
    ASSERT_EQ(restored.sounds[0]->getNumSamples(), 30000);
    ASSERT_EQ(restored.sounds[1]->getNumSamples(), 17000);
    EXPECT_EQ(restored.sounds[0]->getNumChannels(), 2);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_LT(rmsDifference(*restored.sounds[0], first, c), 0.02) << c;
        EXPECT_LT(rmsDifference(*restored.sounds[1], second, c), 0.02) << c;
    }
    EXPECT_NEAR(peakFrequency(restored.sounds[1]->getChannelData(0), 17000, 44100.0), 660.0, 1.0);
}

// A non-empty audioBlock is left as it is, so the one stray byte survives encoding. Otherwise the
// first sound's mono 22050 Hz format sets the stream, so the stereo second sound comes back mono.
// Decoding also restores 22050 over the 44100 written in between.
TEST(SampleBank, EncodingKeepsAnExistingBlockAndFirstSoundSetsTheStreamFormat)
{
    SampleBank bank;
    bank.sounds.add(makeSound(tone(1, 5000, 300.0)));
    bank.audioBlock.append("x", 1);
    bank.encodeAudio();
    EXPECT_EQ(bank.audioBlock.getSize(), 1u);

    SampleBank mono;
    auto first = makeSound(tone(1, 5000, 300.0));
    first->sampleRate = 22050.0;
    mono.sounds.add(first);
    mono.sounds.add(makeSound(tone(2, 3000, 300.0)));
    mono.encodeAudio();
    for (auto* sound : mono.sounds)
        sound->sampleRate = 44100.0;
    mono.decodeAudio();
    for (auto* sound : mono.sounds)
    {
        EXPECT_EQ(sound->sampleRate, 22050.0);
        EXPECT_EQ(sound->getNumChannels(), 1);
    }
}

// An unreadable stream leaves the sound with no frames and null channel data instead of failing.
TEST(SampleBank, UnreadableBlockLeavesSoundsAlone)
{
    SampleBank bank;
    StereoSound::Ptr sound = new StereoSound();
    sound->length = 100;
    bank.sounds.add(sound);
    bank.audioBlock.append("not a stream at all", 19);
    bank.decodeAudio();
    EXPECT_EQ(sound->getNumSamples(), 0);
    EXPECT_EQ(sound->getChannelData(0), nullptr);
}

// The default attack of 882 samples is 20 ms at 44100 Hz. It drops to 100 only when either
// channel's first sample has a magnitude of 0.02 or more, while 0.01 on both channels still counts
// as quiet.
TEST(StereoSound, AttackShortensOnlyForLoudStarts)
{
    struct Case
    {
        float left, right;
        int expectedAttack;
    } cases[] = {{0.0f, 0.0f, 882}, {0.01f, -0.01f, 882}, {0.0f, -0.02f, 100}, {0.5f, 0.0f, 100}};
    for (const auto& c : cases)
    {
        auto audio = constant(2, 10, c.left, c.right);
        StereoSound::Ptr sound = new StereoSound();
        juce::MemoryBlock wav;
        {
            std::unique_ptr<juce::AudioFormatWriter> w(juce::WavAudioFormat().createWriterFor(
                new juce::MemoryOutputStream(wav, false), 44100.0, 2, 32, {}, 0));
            w->writeFromAudioSampleBuffer(audio, 0, 10);
        }
        std::unique_ptr<juce::AudioFormatReader> r(
            juce::WavAudioFormat().createReaderFor(new juce::MemoryInputStream(wav, true), true));
        sound->readFrom(*r, 0, 10);
        EXPECT_EQ(sound->attackSamples, c.expectedAttack) << c.left << "/" << c.right;
        EXPECT_EQ(sound->length, 10);
    }
}

// The first key sets low, high and root alike. A later key that widens the range leaves the root
// where it was, while one that lands inside the range becomes the root. Keys below 1 are raised to
// 1.
TEST(StereoSound, AddKeyWidensRangeAndMovesRoot)
{
    struct Case
    {
        std::vector<int> keys;
        int low, high, root;
    } cases[] = {
        {{60}, 60, 60, 60},     {{60, 64}, 60, 64, 60}, {{60, 64, 62}, 60, 64, 62},
        {{64, 60}, 60, 64, 64}, {{0}, 1, 1, 1},         {{-5, 3}, 1, 3, 1},
    };
    for (const auto& c : cases)
    {
        StereoSound sound;
        for (int k : c.keys)
            sound.addKey(k);
        EXPECT_EQ(sound.lowKey, c.low);
        EXPECT_EQ(sound.highKey, c.high);
        EXPECT_EQ(sound.rootKey, c.root);
    }
}

// A mono sound returns channel 0's data for channel 1. Key and velocity bounds are inclusive:
// after setting 20 to 100, velocity 19 fails and 100 passes. Doubling the gain doubles the peak.
TEST(StereoSound, ChannelBeyondCountGivesFirstAndVelocityZeroMeansAny)
{
    StereoSound::Ptr sound = makeSound(tone(1, 100, 300.0), 40, 50);
    EXPECT_EQ(sound->getChannelData(1), sound->getChannelData(0));
    EXPECT_TRUE(sound->appliesTo(45, 1));
    EXPECT_FALSE(sound->appliesTo(51, 64));
    sound->lowVelocity = 20;
    sound->highVelocity = 100;
    EXPECT_FALSE(sound->appliesTo(45, 19));
    EXPECT_TRUE(sound->appliesTo(45, 100));
    const float peak = sound->getPeak();
    EXPECT_GT(peak, 0.45f);
    sound->applyGain(2.0f);
    EXPECT_FLOAT_EQ(sound->getPeak(), 2.0f * peak);
}
