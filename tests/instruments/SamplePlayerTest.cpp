/*
 * Tests the Sampler voice engine by rendering blocks of timed MIDI through a small Player harness,
 * then checking output samples, voice states and pitch ratios. Player holds a Sampler at 44100 Hz
 * with a set number of voices. Each test adds sounds built by makeSound, renders, and inspects the
 * voices with sounding, releasing and voiceFor. Voice state carries from one render to the next on
 * the same Player, so the order of render calls within a test is part of what it checks.
 */
#include "instruments/SamplePlayer.h"

#include "SamplerFixtures.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace sampler_fixtures;

namespace
{
struct Player
{
    explicit Player(int numVoices = 4)
    {
        sampler.setCurrentPlaybackSampleRate(44100.0);
        for (int i = 0; i < numVoices; ++i)
            sampler.addVoice(new Sampler::Voice());
    }

    // Clears the block before rendering, so the checks see only what the sampler writes. The two
    // trailing arguments are both 1, so output levels can be compared directly with the sound's
    // sample values.
    juce::AudioBuffer<float> render(const juce::MidiBuffer& midi, int samples = 256, int channels = 2)
    {
        juce::AudioBuffer<float> out(channels, samples);
        out.clear();
        sampler.renderNextBlock(out, midi, samples, 1.0f, 1.0f);
        return out;
    }

    juce::AudioBuffer<float> render(std::initializer_list<std::pair<juce::MidiMessage, int>> events,
                                    int samples = 256, int channels = 2)
    {
        juce::MidiBuffer midi;
        for (const auto& [message, position] : events)
            midi.addEvent(message, position);
        return render(midi, samples, channels);
    }

    // Voices holding a note, and those of them that are releasing.
    int sounding() const
    {
        int n = 0;
        for (int i = 0; i < sampler.getNumVoices(); ++i)
            n += sampler.getVoice(i)->getCurrentNote() >= 0;
        return n;
    }
    int releasing() const
    {
        int n = 0;
        for (int i = 0; i < sampler.getNumVoices(); ++i)
            n += sampler.getVoice(i)->getCurrentNote() >= 0 && sampler.getVoice(i)->isInRelease();
        return n;
    }
    // Returns the first voice on the note whose release state matches, or null. One key can have a
    // held voice and a releasing voice at once, after a replayed key or with overlapping sounds,
    // and the flag picks between them.
    Sampler::Voice* voiceFor(int note, bool releasingVoice) const
    {
        for (int i = 0; i < sampler.getNumVoices(); ++i)
        {
            auto* v = sampler.getVoice(i);
            if (v->getCurrentNote() == note && v->isInRelease() == releasingVoice)
                return v;
        }
        return nullptr;
    }

    Sampler sampler;
};

juce::MidiMessage on(int note, int velocity = 127)
{
    return juce::MidiMessage::noteOn(1, note, (juce::uint8)velocity);
}
juce::MidiMessage off(int note)
{
    return juce::MidiMessage::noteOff(1, note);
}
juce::MidiMessage cc(int number, int value)
{
    return juce::MidiMessage::controllerEvent(1, number, value);
}

// Two channels of 100000 samples, left 1.0 and right 0.5, which outlast every block here. Each
// call makes a new sound, so a test that changes tune or rate changes only its own.
const auto longSound = []
{
    return makeSound(constant(2, 100000, 1.0f, 0.5f));
};
} // namespace

TEST(SamplePlayer, NoteStartsAtItsSampleAndMixesSidesByBufferWidth)
{
    Player stereo;
    stereo.sampler.addSound(longSound().get());
    auto out = stereo.render({{on(60), 100}});
    EXPECT_EQ(out.getSample(0, 99), 0.0f);
    EXPECT_FLOAT_EQ(out.getSample(0, 100), 1.0f);
    EXPECT_FLOAT_EQ(out.getSample(1, 100), 0.5f);

    Player mono;
    mono.sampler.addSound(longSound().get());
    // With one output channel the sides are averaged: (1.0 + 0.5) / 2 = 0.75.
    auto monoOut = mono.render({{on(60, 127), 0}}, 16, 1);
    EXPECT_FLOAT_EQ(monoOut.getSample(0, 5), 0.75f);
}

TEST(SamplePlayer, EventsAtOrAfterTheBlockEndAreDropped)
{
    Player p;
    p.sampler.addSound(longSound().get());
    // Offset 256 is one past the last sample of a 256-sample block, and 300 is further still. Both
    // are dropped rather than carried into the next block.
    p.render({{on(60), 256}, {on(62), 300}});
    p.render(juce::MidiBuffer());
    EXPECT_EQ(p.sounding(), 0);
}

TEST(SamplePlayer, RegisteredParameterSequenceSetsBendRangeAndIsConsumed)
{
    Player p;
    p.sampler.addSound(longSound().get());
    // Controllers 101 and 100 at 0 select registered parameter 0, the pitch-bend range, and data
    // entry 6 sets it to 7 semitones. None of the three starts a note.
    p.render({{cc(100, 0), 0}, {cc(101, 0), 1}, {cc(6, 7), 2}});
    EXPECT_EQ(p.sampler.getBendRange(), 7);
    EXPECT_EQ(p.sounding(), 0);

    // A message that breaks the sequence is swallowed with it.
    p.render({{cc(100, 0), 0}, {on(60), 10}});
    EXPECT_EQ(p.sounding(), 0);
    // A note-on arriving where the data entry belongs is swallowed too, and the range keeps its 7.
    p.render({{cc(100, 0), 0}, {cc(101, 0), 1}, {on(60), 2}});
    EXPECT_EQ(p.sounding(), 0);
    EXPECT_EQ(p.sampler.getBendRange(), 7);
}

TEST(SamplePlayer, PitchRatioFollowsNoteTuneAndRateAndSnapsNearUnity)
{
    struct Case
    {
        int note, tune;
        double soundRate, expected;
    } cases[] = {
        {72, 0, 44100.0, 2.0},
        {48, 0, 44100.0, 0.5},
        {60, 10, 44100.0, 1.0},                       // within 0.01 of 1
        {60, 20, 44100.0, std::pow(2.0, 0.2 / 12.0)}, // beyond it
        {60, 0, 44500.0, 1.0},                        // rate difference under 1 %
        {60, 0, 22050.0, 0.5},
        {67, -700, 44100.0, 1.0},
    };
    // Each case runs in a fresh Player with root key 60. Note 72 is 12 semitones up, giving ratio
    // 2. Tune 10 cents gives about 1.0058, within 0.01 of 1, so it snaps to 1; 20 cents gives
    // about 1.0116 and stays. 44500 / 44100 is about 1.009, under 1 % off, so it snaps to 1. A
    // rate of 22050 halves the ratio. Note 67 with -700 cents cancels to 1.
    for (const auto& c : cases)
    {
        Player p;
        auto sound = longSound();
        sound->tune = c.tune;
        sound->sampleRate = c.soundRate;
        p.sampler.addSound(sound.get());
        p.render({{on(c.note), 0}});
        auto* voice = p.voiceFor(c.note, false);
        ASSERT_NE(voice, nullptr);
        EXPECT_NEAR(voice->getPitchRatio(), c.expected, 1e-9) << "note " << c.note << " tune " << c.tune;
    }
}

TEST(SamplePlayer, PitchWheelZeroMeansUnbentForSoundingNotesButFullyBentForNewOnes)
{
    Player p;
    p.sampler.addSound(longSound().get());
    p.render({{cc(100, 0), 0},
              {cc(101, 0), 0},
              {cc(6, 2), 0},
              {juce::MidiMessage::pitchWheel(1, 0), 1},
              {on(60), 2}});
    auto* voice = p.voiceFor(60, false);
    ASSERT_NE(voice, nullptr);
    // With a range of 2 and the wheel at its lowest, the bend is (0 - 8192) / 4095.5, about
    // -2.0002 semitones, so the new note starts fully bent down.
    const double bend = (0 - 8192) / (8191.0f / 2.0f);
    EXPECT_NEAR(voice->getPitchRatio(), std::pow(2.0, bend / 12.0), 1e-6);

    // The same wheel value of 0, sent while the note sounds, leaves it unbent at ratio 1. Then
    // 16383 bends by exactly 2 semitones.
    p.render({{juce::MidiMessage::pitchWheel(1, 0), 0}});
    EXPECT_NEAR(voice->getPitchRatio(), 1.0, 1e-12);
    p.render({{juce::MidiMessage::pitchWheel(1, 16383), 0}});
    EXPECT_NEAR(voice->getPitchRatio(), std::pow(2.0, 2.0 / 12.0), 1e-4);
}

TEST(SamplePlayer, SustainPedalHoldsReleasedKeysAndReplayedKeyReleasesItsOldVoice)
{
    Player p;
    p.sampler.addSound(longSound().get());
    // With the pedal down, the released key keeps its voice held, not in release.
    p.render({{cc(64, 127), 0}, {on(60), 1}, {off(60), 2}});
    EXPECT_EQ(p.sounding(), 1);
    EXPECT_EQ(p.releasing(), 0);

    // Replaying the key under the pedal sends the old voice into release and starts a new held
    // voice.
    p.render({{on(60), 0}});
    EXPECT_NE(p.voiceFor(60, true), nullptr);
    EXPECT_NE(p.voiceFor(60, false), nullptr);

    p.render({{cc(64, 0), 0}}, 16);
    // The replayed key is still down, so only the old voice goes on releasing.
    EXPECT_NE(p.voiceFor(60, false), nullptr);
    p.render({{off(60), 0}}, 16);
    EXPECT_EQ(p.voiceFor(60, false), nullptr);
}

TEST(SamplePlayer, SostenutoHoldsVoicesSoundingWhenPressed)
{
    Player p;
    p.sampler.addSound(longSound().get());
    // Note 60 is sounding when controller 66 goes down, so its note-off is held. Note 64 starts
    // after the press and is not held.
    p.render({{on(60), 0}, {cc(66, 127), 1}, {off(60), 2}, {on(64), 3}});
    EXPECT_NE(p.voiceFor(60, false), nullptr);
    p.render({{off(64), 0}});
    EXPECT_EQ(p.voiceFor(64, false), nullptr);
    p.render({{cc(66, 0), 0}});
    EXPECT_NE(p.voiceFor(60, true), nullptr);
}

TEST(SamplePlayer, AllNotesOffReleasesEverythingAndLiftsThePedal)
{
    Player p;
    p.sampler.addSound(longSound().get());
    p.render({{cc(64, 127), 0}, {on(60), 0}, {on(64), 0}, {cc(123, 0), 1}});
    EXPECT_EQ(p.releasing(), 2);
    p.render({{on(67), 0}, {off(67), 1}});
    EXPECT_NE(p.voiceFor(67, true), nullptr); // the pedal is up again
}

TEST(SamplePlayer, OverlappingSoundsLeaveOnlyTheEarlierSoundHolding)
{
    Player p;
    auto first = longSound();
    auto second = makeSound(constant(2, 100000, 0.25f, 0.25f));
    p.sampler.addSound(first.get());
    p.sampler.addSound(second.get());
    // Both sounds cover note 60, so one note-on takes a voice for each. A one-sample block is
    // enough to see the second one already releasing.
    p.render({{on(60), 0}}, 1);
    auto* holding = p.voiceFor(60, false);
    auto* released = p.voiceFor(60, true);
    ASSERT_NE(holding, nullptr);
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(holding->getCurrentSound(), first.get());
    EXPECT_EQ(released->getCurrentSound(), second.get());
}

TEST(SamplePlayer, KeyAndVelocityRangesChooseTheSound)
{
    Player p;
    auto low = makeSound(constant(2, 100000, 0.1f, 0.1f), 0, 59);
    auto soft = makeSound(constant(2, 100000, 0.2f, 0.2f), 60, 127);
    auto loud = makeSound(constant(2, 100000, 0.3f, 0.3f), 60, 127);
    soft->lowVelocity = 1;
    soft->highVelocity = 79;
    loud->lowVelocity = 80;
    loud->highVelocity = 127;
    // Key ranges split at 59/60, and above that split velocity ranges split at 79/80. The cases
    // hit both sides of each split and the corner at 127/127.
    for (auto* s : {low.get(), soft.get(), loud.get()})
        p.sampler.addSound(s);
    struct Case
    {
        int note, velocity;
        Sampler::Sound* expected;
    } cases[] = {{40, 10, low.get()},
                 {40, 127, low.get()},
                 {60, 79, soft.get()},
                 {60, 80, loud.get()},
                 {127, 127, loud.get()}};
    for (const auto& c : cases)
    {
        p.render({{on(c.note, c.velocity), 0}, {off(c.note), 1}}, 2);
        auto* voice = p.voiceFor(c.note, true);
        ASSERT_NE(voice, nullptr) << c.note;
        EXPECT_EQ(voice->getCurrentSound(), c.expected) << c.note << "/" << c.velocity;
        // Controller 120 over a long block frees the voices, so the next case, including the
        // repeated note 40, finds only its own voice.
        p.render({{cc(120, 0), 0}}, 10000);
    }
}

TEST(SamplePlayer, BusyVoicesAreStolenOldestFirst)
{
    Player p(2);
    p.sampler.addSound(longSound().get());
    // With two voices, the third note steals the voice of 60, the oldest busy one.
    p.render({{on(60), 0}, {on(62), 1}, {on(64), 2}});
    EXPECT_EQ(p.voiceFor(60, false), nullptr);
    EXPECT_NE(p.voiceFor(62, false), nullptr);
    EXPECT_NE(p.voiceFor(64, false), nullptr);
}

TEST(SamplePlayer, VoicesEndAtReleaseEndOrNearTheEndOfUnloopedSound)
{
    Player p;
    p.sampler.addSound(longSound().get());
    // A note turned on and off at offset 0 still sounds after 4409 samples and is gone two samples
    // later.
    p.render({{on(60), 0}, {off(60), 0}}, 4409);
    EXPECT_EQ(p.sounding(), 1);
    p.render(juce::MidiBuffer(), 2);
    EXPECT_EQ(p.sounding(), 0);

    Player shortOne;
    shortOne.sampler.addSound(makeSound(constant(2, 4410, 1.0f, 1.0f)).get());
    // A 4410-sample sound plays its first sample at full level, then its voice is freed inside the
    // block.
    auto out = shortOne.render({{on(60), 0}}, 10);
    EXPECT_FLOAT_EQ(out.getSample(0, 0), 1.0f);
    EXPECT_EQ(out.getSample(0, 1), 0.0f);
    EXPECT_EQ(shortOne.sounding(), 0);
}

TEST(SamplePlayer, LoopsStayInsideTheSound)
{
    struct Case
    {
        int loopStart, loopLength;
    } cases[] = {{100, 1000}, {100, 1000000}, {-50, 200}, {4999, 10}, {6000, 10}};
    for (const auto& c : cases)
    {
        Player p;
        auto sound = makeSound(tone(2, 5000, 441.0));
        sound->loopStart = c.loopStart;
        sound->loopLength = c.loopLength;
        p.sampler.addSound(sound.get());
        // Note 79 is 19 semitones over root 60, a ratio of about 2.997. So 20000 output samples
        // read roughly 60000 source positions, many passes through the 5000-sample tone, for each
        // odd loop placement.
        auto out = p.render({{on(79), 0}}, 20000); // ratio about 3
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_LE(std::abs(out.getSample(0, i)), 1.0f) << c.loopStart << "/" << c.loopLength;
    }
}

TEST(SamplePlayer, FarOffTuningsOfALoopedSoundEndInTime)
{
    // A tune of millions of cents moves the position by many loops per sample, or beyond any number.
    for (const int tune : {8888, 88888, 300000, 2000000000, -2000000000})
    {
        Player p;
        auto sound = makeSound(tone(2, 5000, 441.0));
        sound->loopStart = 100;
        sound->loopLength = 1000;
        sound->tune = tune;
        p.sampler.addSound(sound.get());
        auto out = p.render({{on(60), 0}}, 2000);
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_LE(std::abs(out.getSample(0, i)), 1.0f) << tune;
    }
}

TEST(SamplePlayer, LoopWrapStaysInsideTheLoopFromAnyDistance)
{
    const struct
    {
        // Positions reach 1e300, far past where a double keeps any fraction, so the wrap must work
        // from any distance.
        double position;
        int loopStart, loopLength;
    } cases[] = {
        {1099.0, 100, 1000},    {1099.5, 100, 1000}, {5000.25, 100, 1000}, {1.9e22, 100, 1000},
        {1.9e22 + 12345, 0, 7}, {1e300, 3, 1000000}, {9.999e15, 4999, 10}, {123456.0, 0, 2},
    };
    for (const auto& c : cases)
    {
        const double wrapped = Sampler::Voice::wrapIntoLoop(c.position, c.loopStart, c.loopLength);
        // The accepted range sits one sample below the loop. For start 100 and length 1000 it is
        // [99, 1099), which is why 1099.5 comes back to 99.5, and why 3100, three lengths on,
        // lands on 100.
        EXPECT_GE(wrapped, c.loopStart - 1.0) << c.position;
        EXPECT_LT(wrapped, c.loopStart + c.loopLength - 1.0) << c.position;
    }
    EXPECT_DOUBLE_EQ(Sampler::Voice::wrapIntoLoop(1099.5, 100, 1000), 99.5); // one loop back, as before
    EXPECT_DOUBLE_EQ(Sampler::Voice::wrapIntoLoop(3100.0, 100, 1000), 100.0);
}

TEST(SamplePlayer, RenderingWithMidiAllocatesNothing)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";
    Player p(10);
    p.sampler.addSound(longSound().get());
    juce::MidiBuffer midi;
    midi.addEvent(cc(100, 0), 0);
    midi.addEvent(cc(101, 0), 0);
    midi.addEvent(cc(6, 2), 0);
    // Twelve notes on ten voices force stealing. Pedal, wheel, note-off, sostenuto and
    // all-notes-off messages follow at later offsets.
    for (int n = 0; n < 12; ++n)
        midi.addEvent(on(48 + n), n * 10);
    midi.addEvent(cc(64, 127), 130);
    midi.addEvent(juce::MidiMessage::pitchWheel(1, 9000), 140);
    midi.addEvent(off(50), 150);
    midi.addEvent(cc(64, 0), 160);
    midi.addEvent(cc(66, 127), 170);
    midi.addEvent(cc(123, 0), 200);
    juce::AudioBuffer<float> out(2, 256);
    // The warm-up block runs before counting starts. Only the four blocks after count is made are
    // measured, each replaying the same MIDI.
    p.sampler.renderNextBlock(out, midi, 256, 0.5f, 0.5f); // warm-up
    AllocationCounter count;
    for (int block = 0; block < 4; ++block)
        p.sampler.renderNextBlock(out, midi, 256, 0.5f, 0.5f);
    EXPECT_EQ(count.getCount(), 0);
}
