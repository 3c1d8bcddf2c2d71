/*
 * Tests how PadSampleBank turns its magnitude table into N-sample mono sounds, added by key or to
 * a row. It checks that a single bin gives a seamless sinusoid, that normalising applies one gain
 * to the whole bank, and that an all-zero table gives silence. It also checks banks built from a
 * Lua script: one sound per note, each playing at pitch on the Sampler, with identical output when
 * the script seeds its random numbers.
 */
#include "instruments/PadSampleBank.h"

#include "SamplerFixtures.h"
#include "dsp/PitchHelpers.h"
#include "scripting/LuaAPI.h"
#include "scripting/ScriptFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace sampler_fixtures;

namespace
{
constexpr int N = PadSampleBank::sampleLength;

// Largest absolute value on channel 0 across every sound, or 0 for a bank without sounds.
float largestSample(const PadSampleBank& bank)
{
    float peak = 0.0f;
    for (auto* sound : bank.sounds)
        for (int i = 0; i < sound->getNumSamples(); ++i)
            peak = std::max(peak, std::abs(sound->getChannelData(0)[i]));
    return peak;
}

// A pad bank made by a script, the way the pad instrument makes one.
PadSampleBank::Ptr bankFromScript(const juce::String& source)
{
    ScriptFolder folder;
    juce::String error;
    LuaAPI script(folder.write("pad.lua", source), folder.get(), error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return PadSampleBank::createFromScript(script);
}

// Seeds the script's random numbers with 5 before adding harmonics at f and 2f, so two banks built
// from it match sample for sample.
const char* const seededPad = R"(
function OnGenerateSound(f)
  math.randomseed(5)
  Harmonic(f, 1, 5)
  Harmonic(2 * f, 0.5, 5)
end)";
} // namespace

TEST(PadSampleBank, SoundsAreLongMonoPadsOnTheirOwnKey)
{
    PadSampleBank bank;
    bank.getMagnitudes()[1000] = 1.0f;
    // Row 3 receives the sound. Row numRows is past the last row, so that sound goes only into the
    // bank, and addPadSound adds a third with no row.
    bank.addPadSoundToRow(52, 3);
    bank.addPadSoundToRow(53, PadSampleBank::numRows); // beyond the rows: in the bank only
    bank.addPadSound(54);

    ASSERT_EQ(bank.sounds.size(), 3);
    const StereoSound* sound = bank.sounds[0].get();
    EXPECT_EQ(sound->getNumChannels(), 1);
    EXPECT_EQ(sound->getNumSamples(), 262144);
    EXPECT_EQ(sound->sampleRate, 44100.0);
    EXPECT_EQ(sound->rootKey, 52);
    EXPECT_EQ(sound->lowKey, 52);
    EXPECT_EQ(sound->highKey, 52);
    EXPECT_EQ(sound->lowVelocity, 1);
    EXPECT_EQ(sound->highVelocity, 127);
    // 882 samples is 20 ms and 4410 is 100 ms at 44100 Hz.
    EXPECT_EQ(sound->attackSamples, 882);
    EXPECT_EQ(sound->releaseSamples, 4410);
    EXPECT_EQ(sound->loopLength, 0);

    ASSERT_EQ(bank.getRow(3).size(), 1u);
    EXPECT_EQ(bank.getRow(3)[0], sound);
    for (int row = 0; row < PadSampleBank::numRows; ++row)
        if (row != 3)
        {
            EXPECT_TRUE(bank.getRow(row).empty()) << row;
        }
    EXPECT_TRUE(bank.getRow(PadSampleBank::numRows).empty());
    EXPECT_EQ(bank.getMagnitudes()[1000], 1.0f) << "the table is read, not changed";
}

TEST(PadSampleBank, SingleBinIsASinusoidThatRepeatsWithoutSeam)
{
    PadSampleBank bank;
    const int k = 1500; // 252.3 Hz
    bank.getMagnitudes()[k] = 0.25f;
    bank.addPadSound(60);
    const float* x = bank.sounds[0]->getChannelData(0);

    // Fit a cosine of exactly k cycles per sound and compare every sample, the seam included.
    double c = 0.0, s = 0.0;
    for (int n = 0; n < N; ++n)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * k * n / N;
        c += x[n] * std::cos(w);
        s += x[n] * std::sin(w);
    }
    // c and s each equal N/2 times a cosine or sine component. So the amplitude is 2·hypot(c, s)/N
    // and the phase atan2(−s, c) fits x ≈ A·cos(w + phase).
    const double amplitude = 2.0 * std::hypot(c, s) / N, phase = std::atan2(-s, c);
    EXPECT_NEAR(amplitude, 0.5, 1e-3) << "unscaled inverse transform: twice the bin's magnitude";
    double worst = 0.0;
    for (int n = 0; n < N; ++n)
        worst = std::max(
            worst,
            std::abs(x[n] - amplitude * std::cos(2.0 * juce::MathConstants<double>::pi * k * n / N + phase)));
    EXPECT_LT(worst, 1e-3);
    // The spectral peak must lie within 0.05 Hz of 1500 × 44100 / N ≈ 252.34 Hz.
    EXPECT_NEAR(peakFrequency(x, N, 44100.0), k * 44100.0 / N, 0.05);
}

TEST(PadSampleBank, NormalisingPutsTheLoudestSampleAtMinus3dB)
{
    PadSampleBank bank;
    bank.getMagnitudes()[800] = 3.0f;
    bank.addPadSound(40);
    // The table is read when each sound is made, so clearing bin 800 afterwards leaves sound 0 as
    // it was.
    bank.getMagnitudes()[800] = 0.0f;
    bank.getMagnitudes()[2400] = 40.0f;
    bank.addPadSound(41);
    bank.normalise();
    // The louder sound, from bin 2400 at 40, is scaled to 0.70710677, which is 1/√2 or −3 dB.
    EXPECT_FLOAT_EQ(largestSample(bank), 0.70710677f);
    // One gain for the whole bank: the quieter sound keeps its share.
    EXPECT_NEAR(bank.sounds[0]->getPeak() / bank.sounds[1]->getPeak(), 3.0 / 40.0, 1e-3);
}

TEST(PadSampleBank, SilentTablesGiveSilentSoundsThatNormalisingLeavesAlone)
{
    PadSampleBank empty;
    empty.normalise(); // no sounds: nothing happens

    // An all-zero table gives silent sounds. Normalising them must keep the peak at 0 and produce
    // no NaN.
    PadSampleBank bank;
    bank.addPadSound(40);
    bank.addPadSound(41);
    bank.normalise();
    EXPECT_EQ(largestSample(bank), 0.0f);
    for (auto* sound : bank.sounds)
        for (int i = 0; i < N; ++i)
            ASSERT_FALSE(std::isnan(sound->getChannelData(0)[i]));
}

TEST(PadSampleBank, ScriptMakesOneSoundPerNoteAtItsPitch)
{
    const auto bank = bankFromScript(seededPad);
    // One sound per note from firstNote to lastNote, each rooted on its own note, and the
    // script-built bank comes out normalised to −3 dB.
    ASSERT_EQ(bank->sounds.size(), PadSampleBank::lastNote - PadSampleBank::firstNote + 1);
    for (int i = 0; i < bank->sounds.size(); ++i)
        EXPECT_EQ(bank->sounds[i]->rootKey, PadSampleBank::firstNote + i);
    EXPECT_FLOAT_EQ(largestSample(*bank), 0.70710677f);

    // Each note played on the sample player sounds at its own pitch.
    for (const int note : {40, 60, 87})
    {
        SCOPED_TRACE(note);
        // One voice plays the bank's sounds for 65536 samples. The peak is searched within ±10 %
        // of the note's frequency and must be within 3 cents of it.
        Sampler sampler;
        sampler.setCurrentPlaybackSampleRate(44100.0);
        sampler.addVoice(new Sampler::Voice());
        bank->addSoundsTo(sampler);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)100), 0);
        juce::AudioBuffer<float> out(2, 1 << 16);
        out.clear();
        sampler.renderNextBlock(out, midi, out.getNumSamples(), 1.0f, 1.0f);
        const double expected = noteToFrequency(note);
        const double found = peakFrequency(out.getReadPointer(0), out.getNumSamples(), 44100.0,
                                           expected * 0.9, expected * 1.1);
        EXPECT_NEAR(cents(found, expected), 0.0, 3.0);
    }
}

TEST(PadSampleBank, SeededScriptRepeatsItsSounds)
{
    const auto first = bankFromScript(seededPad);
    std::srand(1234); // whatever ran before, the script's seed decides
    const auto second = bankFromScript(seededPad);
    ASSERT_EQ(first->sounds.size(), second->sounds.size());
    for (int i = 0; i < first->sounds.size(); ++i)
        ASSERT_EQ(std::memcmp(first->sounds[i]->getChannelData(0), second->sounds[i]->getChannelData(0),
                              sizeof(float) * (size_t)N),
                  0)
            << i;

    // Unseeded phases differ from one bank to the next.
    std::srand(1);
    PadSampleBank a, b;
    // Both banks get the same single bin, but their random phases differ, so at least one byte of
    // the two sounds must differ.
    a.getMagnitudes()[900] = b.getMagnitudes()[900] = 1.0f;
    a.addPadSound(60);
    b.addPadSound(60);
    EXPECT_NE(std::memcmp(a.sounds[0]->getChannelData(0), b.sounds[0]->getChannelData(0), sizeof(float) * N),
              0);
}

TEST(PadSampleBank, ScriptWithoutSoundsGivesSilentPads)
{
    // An empty OnGenerateSound still yields 48 sounds, all silent.
    const auto bank = bankFromScript("function OnGenerateSound(f) end");
    EXPECT_EQ(bank->sounds.size(), 48);
    EXPECT_EQ(largestSample(*bank), 0.0f);
}
