/*
 * Checks how Resynth turns a frame of recognised notes, each with numbered harmonics, frequencies
 * and amplitudes, into stereo audio with identical channels. With no OnGenerateSound in its Lua
 * script, a note sounds as sines at its harmonics. OnFrame can rewrite a frame's harmonics, and
 * OnGenerateSound fills a pad bank of sounds per harmonic and key that is played instead. Helpers
 * build one-note frames, render the same frame for many 256-sample blocks and estimate a
 * component's amplitude with a Hann-windowed correlation. The pad instrument is built once and
 * shared, so its console output and voice state carry from one test to the next.
 */
#include "instruments/Resynth.h"

#include "SamplerFixtures.h"
#include "dsp/PitchHelpers.h"
#include "recognition/NoteState.h"
#include "scripting/LuaAPI.h"
#include "scripting/ScriptFolder.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace sampler_fixtures;

namespace
{
// Samples per renderBlock call, also passed to prepareToPlay as the block size.
constexpr int blockSize = 256;

struct Partial
{
    int number;
    float amplitude;
};

// A frame with one active note and its measured harmonics.
NoteState frameWith(int note, std::initializer_list<Partial> partials)
{
    NoteState notes;
    notes.addNote(1, note, 100);
    // Each partial sits at an exact multiple of the note's frequency, so partial 2 of note 60
    // lands near 523.25 Hz.
    for (const auto& p : partials)
        notes.notes.back().harmonics.push_back({p.number, p.number * noteToFrequency(note), p.amplitude});
    return notes;
}

std::unique_ptr<Resynth> makeResynth(const juce::String& source)
{
    ScriptFolder folder;
    auto resynth = std::make_unique<Resynth>(folder.write("resynth.lua", source));
    // Every instrument starts at 44.1 kHz; tests that need another rate prepare it again
    // afterwards.
    resynth->prepareToPlay(44100.0, blockSize);
    return resynth;
}

// Renders blocks of the frame and returns channel 0 of all of them, one after the other.
std::vector<float> render(Resynth& resynth, NoteState& notes, int blocks)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        resynth.renderBlock(buffer, midi, &notes);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        // Both channels must be bit-identical in every block, which lets all analysis use channel
        // 0 only.
        EXPECT_EQ(std::memcmp(buffer.getReadPointer(0), buffer.getReadPointer(1), sizeof(float) * blockSize),
                  0);
    }
    return out;
}

// Height of the spectrum near a frequency, relative to the strongest component.
double levelNear(const std::vector<float>& x, double frequency, double rate = 44100.0)
{
    const int n = (int)x.size();
    auto magnitudeAt = [&](double f)
    {
        double c = 0.0, s = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double window = 0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / (n - 1));
            c += x[(size_t)i] * window * std::cos(2.0 * juce::MathConstants<double>::pi * f * i / rate);
            s += x[(size_t)i] * window * std::sin(2.0 * juce::MathConstants<double>::pi * f * i / rate);
        }
        return 4.0 * std::hypot(c, s) / n; // a sine of amplitude A gives about A
    };
    double best = 0.0;
    // Nine probes from frequency - 2 to frequency + 2 Hz, in 0.5 Hz steps, keep the largest
    // estimate, so a component slightly off the named frequency still reads near its amplitude.
    for (double d = -2.0; d <= 2.0; d += 0.5)
        best = std::max(best, magnitudeAt(frequency + d));
    return best;
}

// Harmonic j of the note's pad sounds sits at (j + 0.5) times the note's frequency; harmonic numbers
// above 2 raise an error and leave their sounds silent.
const char* const padScript = R"(
function OnGenerateSound(f, j)
  if j > 2 then error("no pad for harmonic " .. j) end
  Harmonic(f * (j + 0.5), 1, 3)
end)";

// Built once: every script with OnGenerateSound makes 528 sounds of a megabyte each.
Resynth& padResynth()
{
    // A function-local static, built on first use by whichever pad test runs first and kept for
    // the rest of the run.
    static auto resynth = makeResynth(padScript);
    return *resynth;
}

std::vector<std::string> drainConsole(Resynth& resynth)
{
    return drain(resynth.getScript());
}
} // namespace

TEST(Resynth, NamesItselfAndRecordsItsProgram)
{
    auto resynth = makeResynth("");
    EXPECT_EQ(resynth->getName(), "Resynth");
    EXPECT_EQ(resynth->getDescription(), "Experiment in Resynthesis");
    EXPECT_EQ(resynth->getTotalNumInputChannels(), 0);
    EXPECT_EQ(resynth->getTotalNumOutputChannels(), 2);
    ASSERT_EQ(resynth->getNumPrograms(), 6);
    const char* names[] = {"Deep bass", "Bass", "Brass", "Hammond", "Hammon", "Plunk"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(resynth->getProgramName(i), names[i]);
    resynth->setCurrentProgram(4);
    EXPECT_EQ(resynth->getCurrentProgram(), 4);
}

TEST(Resynth, WithoutSoundsNotesRenderAsSinesAtTheirHarmonics)
{
    auto resynth = makeResynth("-- no callbacks");
    EXPECT_TRUE(resynth->getPadBank().sounds.isEmpty());
    auto notes = frameWith(60, {{1, 0.5f}, {2, 0.25f}});
    const auto out = render(*resynth, notes, 64);

    // The first block ramps up from silence; then the sines hold their amplitudes.
    EXPECT_LT(std::abs(out[0]), 1e-6f);
    // The ramp is checked at its start: sample 0 must be near zero and the first 16 samples below
    // 0.05, well under the 0.75 peak the two held sines can reach.
    for (int i = 0; i < 16; ++i)
        EXPECT_LT(std::abs(out[(size_t)i]), 0.05f) << i;
    const std::vector<float> steady(out.begin() + blockSize, out.end());
    EXPECT_NEAR(levelNear(steady, 261.63), 0.5, 0.02);
    EXPECT_NEAR(levelNear(steady, 523.25), 0.25, 0.02);
    EXPECT_LT(levelNear(steady, 784.88), 0.01);
    // 0.7501 is the sum of the two amplitudes, 0.5 + 0.25, plus a small margin; it is the largest
    // value the two sines can reach together.
    EXPECT_LE(*std::max_element(steady.begin(), steady.end()), 0.7501f);
}

TEST(Resynth, ScriptFrameSetsTheHarmonicsThatSound)
{
    // OnFrame moves all of note 60's energy to its third harmonic; it also sends a delayed note, which
    // never becomes due here and is dropped.
    auto resynth = makeResynth(R"(
function OnFrame(notes)
  local result = {}
  for i, n in ipairs(notes) do
    Note(1, 64, 100, 10)
    result[i] = {pitch = n.pitch, harmonics = {0, 0, 0.4}, frequencies = {1, 2, 3}}
  end
  return result
end)");
    // Steady output must hold only the 0.4 that the script gave the third entry, with the measured
    // 0.5 and 0.25 of harmonics 1 and 2 gone. The empty console shows the script raised no error.
    auto notes = frameWith(60, {{1, 0.5f}, {2, 0.25f}, {3, 0.0f}});
    const auto out = render(*resynth, notes, 64);
    const std::vector<float> steady(out.begin() + blockSize, out.end());
    EXPECT_NEAR(levelNear(steady, 784.88), 0.4, 0.02);
    EXPECT_LT(levelNear(steady, 261.63), 0.01);
    EXPECT_LT(levelNear(steady, 523.25), 0.01);
    EXPECT_TRUE(drainConsole(*resynth).empty());
}

TEST(Resynth, PitchFollowsTheNoteAtAnyDeviceRate)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        auto resynth = makeResynth("");
        resynth->prepareToPlay(rate, blockSize);
        auto notes = frameWith(57, {{1, 0.5f}});
        const auto out = render(*resynth, notes, 256);
        // Note 57 is 220 Hz; at each rate the first block, which holds the onset ramp, is left out
        // of the peak search.
        EXPECT_NEAR(cents(peakFrequency(out.data() + blockSize, (int)out.size() - blockSize, rate), 220.0),
                    0.0, 2.0);
    }
}

TEST(Resynth, StoppedNoteFadesItsLowestThreeHarmonicsOnly)
{
    struct Case
    {
        int harmonic;
        bool fades;
    };
    for (const Case c : {Case{1, true}, Case{3, true}, Case{4, false}, Case{11, false}})
    {
        SCOPED_TRACE(c.harmonic);
        auto resynth = makeResynth("");
        auto notes = frameWith(48, {{c.harmonic, 0.5f}});
        // Four blocks of the one-note frame play before the frame is emptied, which stops the
        // note.
        render(*resynth, notes, 4);
        notes.notes.clear();
        const auto after = render(*resynth, notes, 2);
        // The faded partial's amplitude falls from 0.5 to 0 across the first block after the stop.
        float firstHalf = 0.0f;
        // Only the first half of the next block is searched, where a fading partial still has much
        // of its 0.5 amplitude; harmonics 4 and 11 must already be exactly silent there.
        for (int i = 0; i < blockSize / 2; ++i)
            firstHalf = std::max(firstHalf, std::abs(after[(size_t)i]));
        if (c.fades)
            EXPECT_GT(firstHalf, 0.1f);
        else
            EXPECT_EQ(firstHalf, 0.0f);
        for (int i = blockSize - 8; i < blockSize; ++i)
            ASSERT_LT(std::abs(after[(size_t)i]), 0.03f) << i;
        // From the second block after the stop, every sample must be exactly zero for all four
        // harmonics.
        for (int i = blockSize; i < 2 * blockSize; ++i)
            ASSERT_EQ(after[(size_t)i], 0.0f) << i;
    }
}

TEST(Resynth, OnlyHarmonicsOneToElevenOfAFrameSound)
{
    auto resynth = makeResynth("");
    // Harmonic numbers 0, -3, 12 and 19 all lie outside 1 to 11, so none of them sounds in any of
    // the four blocks.
    auto notes = frameWith(60, {{0, 0.5f}, {-3, 0.5f}, {12, 0.5f}, {19, 0.5f}});
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < 4; ++b)
    {
        resynth->renderBlock(buffer, midi, &notes);
        EXPECT_EQ(buffer.getMagnitude(0, blockSize), 0.0f);
    }
    resynth->renderBlock(buffer, midi, nullptr); // outside the player: silence
    EXPECT_EQ(buffer.getMagnitude(0, blockSize), 0.0f);
}

TEST(Resynth, PadSoundsPutThePartialsWhereTheScriptPutsThem)
{
    auto& resynth = padResynth();
    const auto& bank = resynth.getPadBank();
    // The 528 sounds form 11 harmonic rows of 48 sounds each, rooted at keys 40 to 87.
    ASSERT_EQ(bank.sounds.size(), 48 * 11);
    for (int j = 1; j <= 11; ++j)
    {
        ASSERT_EQ(bank.getRow(j).size(), 48u);
        EXPECT_EQ(bank.getRow(j).front()->rootKey, 40);
        EXPECT_EQ(bank.getRow(j).back()->rootKey, 87);
    }

    auto notes = frameWith(60, {{1, 0.5f}, {2, 0.5f}});
    const auto out = render(resynth, notes, 64);
    const std::vector<float> steady(out.begin() + blockSize, out.end());
    const double f = noteToFrequency(60);
    const double first = levelNear(steady, 1.5 * f), second = levelNear(steady, 2.5 * f);
    EXPECT_GT(first, 0.02);
    EXPECT_GT(second, 0.02);
    // Each of f, 2f and 3f must stay under a tenth of the weaker pad partial, since the script
    // moved every partial half a harmonic up.
    for (const double misplaced : {1.0, 2.0, 3.0})
        EXPECT_LT(levelNear(steady, misplaced * f), 0.1 * std::min(first, second)) << misplaced;
}

TEST(Resynth, ErroringSoundGeneratorReportsItsTextAndItsSoundsStaySilent)
{
    auto& resynth = padResynth();
    const auto lines = drainConsole(resynth);
    ASSERT_FALSE(lines.empty());
    // Script errors are kept as console text, and the newest line must carry the message raised
    // for harmonic 11.
    EXPECT_NE(lines.back().find("no pad for harmonic 11"), std::string::npos) << lines.back();

    // Harmonic 3 failed for every note: its sounds are silent.
    auto notes = frameWith(60, {{3, 0.5f}});
    const auto out = render(resynth, notes, 8);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
    // Notes outside the pad range find no sound (the first block fades out note 60, which stopped).
    auto low = frameWith(30, {{1, 0.5f}});
    const auto lowOut = render(resynth, low, 4);
    // Note 30 lies below the pad roots 40 to 87. Only the blocks after the first are checked,
    // since the first may still carry the fade of note 60.
    EXPECT_EQ(*std::max_element(lowOut.begin() + blockSize, lowOut.end()), 0.0f);
}

TEST(Resynth, ScriptThatDoesNotLoadReportsItsError)
{
    auto resynth = makeResynth("function OnFrame(notes");
    const auto lines = drainConsole(*resynth);
    ASSERT_EQ(lines.size(), 1u);
    // A syntax error yields exactly one console line, carrying the Lua parser's message.
    EXPECT_NE(lines[0].find("expected near"), std::string::npos) << lines[0];
}

TEST(Resynth, RenderingAllocatesNothing)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";

    auto sines = makeResynth("");
    for (Resynth* resynth : {sines.get(), &padResynth()})
    {
        NoteState notes;
        for (int n = 0; n < 16; ++n)
        {
            notes.addNote(1, 44 + 2 * n, 100);
            for (int j = 1; j <= 11; ++j)
                notes.notes.back().harmonics.push_back({j, 0.0, 0.05f});
        }
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        // One block is rendered before the counter starts, which keeps first-use allocations out
        // of the count.
        resynth->renderBlock(buffer, midi, &notes);

        AllocationCounter counter;
        for (int b = 0; b < 8; ++b)
        {
            // Dropping notes 8 to 15 midway sends half the notes through the stop-and-fade path
            // while allocations are still being counted.
            if (b == 4)
                notes.notes.resize(8); // half the notes stop and fade
            resynth->renderBlock(buffer, midi, &notes);
        }
        EXPECT_EQ(counter.getCount(), 0);
    }
}
