/*
 * Checks GuitarRecognitionProcessor4 from outside: which spectrum processors it builds for each
 * kind, rate and mode, how its settings and saved state block behave, and how processBlock turns
 * audio and MIDI blocks into frames, queued chords and note events. Each test builds its own
 * recogniser, so no state carries between tests. Results are read through popLatestChord and
 * popNoteEvents after processBlock, since that call is where settings made on the calling side
 * reach the audio thread.
 */
#include "recognition/GuitarRecognitionProcessor4.h"
#include "recognition/SupportedSampleRates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using Recogniser = GuitarRecognitionProcessor4;

// One expected build: the constructor's kind and rate, the mode set afterwards, then the main
// processor's window size, STFT kind, FFT size and hop, the secondary window size, and the
// long-window processor's window and FFT sizes.
struct SetupCase
{
    int kind, rate, mode;
    int mainWindow, mainKind, fftSize, hopSize;
    int secondaryWindow; // 0: none
    int longWindow, longFft;
};

TEST(GuitarRecogniserSetup, BuildsProcessorsForRateInstrumentAndMode)
{
    // For kind 10 the 44.1 kHz window sizes scale with the rate, rounded down: 2048 × 48000 /
    // 44100 = 2229.1 gives 2229, and 8192 × 192000 / 44100 = 35665.3 gives 35665. FFT size and hop
    // double at 88.2 and 96 kHz and quadruple at 192 kHz, 43900 and 44300 get the 44.1 kHz sizes,
    // and only modes 0 and 7 at 44100 expect a secondary processor.
    const SetupCase cases[] = {
        {10, 44100, 1, 2048, 8, 8192, 256, 0, 8192, 16384},
        {10, 43900, 4, 3072, 5, 8192, 256, 0, 8192, 16384},
        {10, 44300, 3, 2560, 5, 8192, 256, 0, 8192, 16384},
        {10, 44100, 2, 2560, 2, 8192, 256, 0, 8192, 16384},
        {10, 44100, 0, 2048, 1, 8192, 256, 2048, 8192, 16384},
        {10, 44100, 7, 2048, 1, 8192, 256, 2048, 8192, 16384},
        {10, 48000, 1, 2229, 8, 8192, 256, 0, 8916, 16384},
        {10, 48000, 4, 3343, 5, 8192, 256, 0, 8916, 16384},
        {10, 88200, 1, 4096, 8, 16384, 512, 0, 16384, 32768},
        {10, 96000, 2, 5572, 2, 16384, 512, 0, 17832, 32768},
        {10, 192000, 1, 8916, 8, 32768, 1024, 0, 35665, 65536},
        {20, 44100, 4, 6144, 5, 16384, 512, 0, 16384, 32768},
        {30, 88200, 1, 2048, 8, 8192, 256, 0, 8192, 16384},
    };
    for (const SetupCase& c : cases)
    {
        // The mode is set after construction, and the default mode is 1, so the other rows also
        // cover the rebuild that a mode change causes.
        Recogniser r(c.kind, c.rate);
        r.setSpectrumMode(c.mode);
        const auto set = r.getSpectrumProcessors();
        // One loop covers every row, so each failure is labelled with its row.
        const std::string name =
            std::to_string(c.kind) + " at " + std::to_string(c.rate) + " mode " + std::to_string(c.mode);
        // ASSERT ends the test before a null main would be dereferenced below.
        ASSERT_NE(set.main, nullptr) << name;
        EXPECT_EQ(set.main->getSTFT().getWindowSize(), c.mainWindow) << name;
        EXPECT_EQ(set.main->getSTFT().getKind(), c.mainKind) << name;
        EXPECT_EQ(set.main->getFftSize(), c.fftSize) << name;
        EXPECT_EQ(set.main->getHopSize(), c.hopSize) << name;
        if (c.secondaryWindow == 0)
            EXPECT_EQ(set.secondary, nullptr) << name;
        else
        {
            ASSERT_NE(set.secondary, nullptr) << name;
            EXPECT_EQ(set.secondary->getSTFT().getWindowSize(), c.secondaryWindow) << name;
            EXPECT_EQ(set.secondary->getSTFT().getKind(), 9) << name;
        }
        ASSERT_NE(set.longWindow, nullptr) << name;
        EXPECT_EQ(set.longWindow->getSTFT().getWindowSize(), c.longWindow) << name;
        EXPECT_EQ(set.longWindow->getFftSize(), c.longFft) << name;
        EXPECT_EQ(set.longWindow->getSTFT().getKind(), 15) << name;
    }
}

TEST(GuitarRecogniserSetup, UnsupportedRatesBuildNothingAndStaySilent)
{
    // 32000 and 176400 are far from any supported rate, while 44301 is one hertz past 44300, which
    // still builds in the table above.
    for (int rate : {32000, 44301, 176400})
    {
        Recogniser r(10, rate);
        EXPECT_EQ(r.getSpectrumProcessors().main, nullptr) << rate;
        // The mode is stored even though there is nothing to build.
        r.setSpectrumMode(3);
        EXPECT_EQ(r.getSpectrumMode(), 3);
        EXPECT_EQ(r.getSpectrumProcessors().main, nullptr) << rate;

        // A full hop of nonzero input and a note-on arrive together, yet no block reports a due
        // frame.
        std::vector<float> block(256, 0.1f);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)90), 0);
        NoteState frame;
        for (int i = 0; i < 20; ++i)
            EXPECT_FALSE(r.processBlock(block.data(), 256, midi, frame)) << rate;
        // The MIDI buffer comes back unchanged, its one event still in place.
        EXPECT_EQ(midi.getNumEvents(), 1);
        TabChord chord;
        EXPECT_FALSE(r.popLatestChord(chord));
        EXPECT_FALSE(r.popNoteEvents(chord));
    }
}

// What the log and the interface call supported is exactly what the recogniser works at, and the text
// names the rate and the supported ones.
TEST(GuitarRecogniserSetup, SupportedRatesAreThoseTheRecogniserBuildsFor)
{
    // Each band is probed on both sides of its edges: 43899/43900 and 44300/44301 near 44.1 kHz,
    // 47799/47800 and 48200/48201 near 48 kHz, 191799/191800 and 192200/192201 near 192 kHz.
    for (int rate : {0, 22050, 32000, 43899, 43900, 44300, 44301, 47799, 47800, 48200, 48201, 88200, 96000,
                     176400, 191799, 191800, 192200, 192201})
    {
        Recogniser r(10, rate);
        EXPECT_EQ(isSupportedSampleRate(rate), r.getSpectrumProcessors().main != nullptr) << rate;
        // Adding 0.4 Hz must not change the answer, so 44300.4 counts as supported and 43899.4
        // does not.
        EXPECT_EQ(isSupportedSampleRate(rate + 0.4), isSupportedSampleRate(rate)) << rate;
    }
    EXPECT_FALSE(isSupportedSampleRate(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(isSupportedSampleRate(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(unsupportedSampleRateText(22050.0),
              "Sample rate 22050 Hz is not supported, so no notes are recognised. Use 44.1, 48, 88.2, 96 or "
              "192 kHz.");
    // The fraction is dropped: 176400.2 prints as 176400.
    EXPECT_EQ(sampleRateText(176400.2), "176400 Hz");
}

TEST(GuitarRecogniserSetup, ModeChangeSwapsProcessorsOnlyWhenTheModeDiffers)
{
    // The default mode is 1, so setting 1 again must leave the very same main processor.
    Recogniser r(10, 44100);
    const auto before = r.getSpectrumProcessors();
    r.setSpectrumMode(1);
    EXPECT_EQ(r.getSpectrumProcessors().main, before.main) << "the same mode rebuilds nothing";

    // Mode 0 builds a secondary processor, and switching on to mode 3, which builds none from a
    // fresh recogniser, keeps it in place while main is replaced.
    r.setSpectrumMode(0);
    const auto zero = r.getSpectrumProcessors();
    ASSERT_NE(zero.secondary, nullptr);
    r.setSpectrumMode(3);
    EXPECT_EQ(r.getSpectrumProcessors().secondary, zero.secondary) << "a mode-0 secondary stays in place";
    EXPECT_NE(r.getSpectrumProcessors().main, zero.main);
}

// Every mode's processors are built with the recogniser, so what they hold alike is held once: a window is
// the process's one copy, read by every recogniser, and the processors of one transform length share one
// working storage. Two recognisers may run on two threads at once, so working storage is never shared
// between them.
TEST(GuitarRecogniserSetup, ModesShareTheirWorkingStorageAndRecognisersTheirWindows)
{
    for (const auto& [kind, rate] : std::vector<std::pair<int, int>>{{10, 44100}, {10, 96000}, {20, 48000}})
    {
        SCOPED_TRACE(std::to_string(kind) + " at " + std::to_string(rate));
        Recogniser a(kind, rate), b(kind, rate);
        const auto workspaceOf = [](const GuitarSpectrumProcessor::Ptr& p)
        {
            return &p->getSTFT().getWorkspace();
        };
        const auto windowOf = [](const GuitarSpectrumProcessor::Ptr& p)
        {
            return &p->getSTFT().getWindow();
        };
        // Mode 0 comes first here and in the loop, so the secondary it builds stays in place and
        // every later mode has a non-null secondary to inspect.
        a.setSpectrumMode(0);
        // a's working storage, taken once; main and secondary in every mode of a must point to it.
        const auto shared = workspaceOf(a.getSpectrumProcessors().main);
        for (int mode : {0, 1, 2, 3, 4})
        {
            a.setSpectrumMode(mode);
            b.setSpectrumMode(mode);
            const auto first = a.getSpectrumProcessors(), second = b.getSpectrumProcessors();
            EXPECT_EQ(workspaceOf(first.main), shared) << "mode " << mode;
            EXPECT_EQ(workspaceOf(first.secondary), shared) << "mode " << mode;
            // The long-window processor runs a longer transform, so it has storage of its own.
            EXPECT_NE(workspaceOf(first.longWindow), shared) << "mode " << mode;
            // b's storage must never alias a's, while the windows compared below must be the same
            // objects in a and b.
            EXPECT_NE(workspaceOf(second.main), shared) << "mode " << mode;
            EXPECT_EQ(windowOf(first.main), windowOf(second.main)) << "mode " << mode;
            EXPECT_EQ(windowOf(first.secondary), windowOf(second.secondary)) << "mode " << mode;
            EXPECT_EQ(windowOf(first.longWindow), windowOf(second.longWindow)) << "mode " << mode;
        }
    }
}

TEST(GuitarRecogniserSettings, DefaultsAndRangeGuards)
{
    // Per-note sensitivity defaults to 0.7 up to note 40 and rises linearly to 1.0 at note 87:
    // note 63 is 23 of the 47 steps, giving 0.7 + 0.3 × 23 / 47 ≈ 0.847.
    Recogniser r(10, 44100);
    EXPECT_FLOAT_EQ(r.getNoteSensitivity(0), 0.7f);
    EXPECT_FLOAT_EQ(r.getNoteSensitivity(40), 0.7f);
    EXPECT_FLOAT_EQ(r.getNoteSensitivity(63), ((float)23 / 47.0f) * 0.3f + 0.7f);
    EXPECT_FLOAT_EQ(r.getNoteSensitivity(87), 1.0f);
    EXPECT_FLOAT_EQ(r.getNoteSensitivity(127), 1.0f);

    // Notes −1 and 128 are outside 0..127 and are ignored, so note 127 still reads its default
    // 1.0.
    r.setNoteSensitivity(-1, 5.0f);
    r.setNoteSensitivity(128, 5.0f);
    r.setNoteSensitivity(60, 0.25f);
    EXPECT_FLOAT_EQ(r.getNoteSensitivity(60), 0.25f);
    EXPECT_FLOAT_EQ(r.getNoteSensitivity(127), 1.0f);

    // Levels start at zero, and out-of-range notes also read zero.
    EXPECT_EQ(r.getNoteLevel(-1), 0.0f);
    EXPECT_EQ(r.getNoteLevel(128), 0.0f);
    EXPECT_EQ(r.getNoteLevel(60), 0.0f);
    EXPECT_EQ(r.getLevel(), 0.0f);
}

TEST(GuitarRecogniserSettings, LowestNoteBuildsTheTuningWithinTheWindow)
{
    struct Case
    {
        int requested, lowest;
    };
    // Requests are held to 0..80: 81 and 200 give 80, and −3 gives 0.
    const Case cases[] = {{28, 28}, {40, 40}, {80, 80}, {81, 80}, {200, 80}, {-3, 0}};
    for (const Case& c : cases)
    {
        Recogniser r(10, 44100);
        const Tuning t = r.setLowestNote(c.requested);
        // Seven open notes are built from the lowest even though stringCount is 6: lowest 40 gives
        // 40, 45, 50, 55, 59, 64, 69.
        const int offsets[7] = {0, 5, 10, 15, 19, 24, 29};
        EXPECT_EQ(t.stringCount, 6);
        for (int s = 0; s < 7; ++s)
            EXPECT_EQ(t.openNotes[s], c.lowest + offsets[s]) << c.requested << " string " << s;
        EXPECT_EQ(r.getTuning(), t);

        TabChord chord;
        r.popNoteEvents(chord); // the audio thread's tuning follows at the next block
        std::vector<float> block(256, 0.0f);
        juce::MidiBuffer midi;
        NoteState frame;
        r.processBlock(block.data(), 256, midi, frame);
        EXPECT_FALSE(r.popNoteEvents(chord));
        EXPECT_EQ(chord.tuning, t) << "the chord of the note events carries the tuning even when empty";
    }
}

TEST(GuitarRecogniserSettings, StateBlockCarriesPolyphonyModeAndSensitivity)
{
    // The first 12 bytes hold three floats, polyphony, spectrum mode and sensitivity, with
    // defaults 6, 1 and 0.33, and the rest of the 256 bytes are zero.
    Recogniser r(10, 44100);
    juce::MemoryBlock block;
    ASSERT_TRUE(r.saveState(block));
    ASSERT_EQ(block.getSize(), 256u);
    float values[3];
    std::memcpy(values, block.getData(), 12);
    EXPECT_EQ(values[0], 6.0f);
    EXPECT_EQ(values[1], 1.0f);
    EXPECT_EQ(values[2], 0.33f);
    for (size_t i = 12; i < 256; ++i)
        ASSERT_EQ(static_cast<const char*>(block.getData())[i], 0) << "spare byte " << i;

    // A block already larger than 256 bytes keeps its size and the bytes past the state, here byte
    // 299 set to 7.
    juce::MemoryBlock large(300, true);
    static_cast<char*>(large.getData())[299] = 7;
    ASSERT_TRUE(r.saveState(large));
    EXPECT_EQ(large.getSize(), 300u);
    EXPECT_EQ(static_cast<const char*>(large.getData())[299], 7);

    // Polyphony 2.6 rounds to 3, and the restored mode 3 rebuilds main: 2560 is the mode-3 window
    // at 44.1 kHz in the setup table.
    const float restored[3] = {2.6f, 3.0f, 0.5f};
    juce::MemoryBlock incoming(restored, 12);
    r.restoreState(incoming);
    EXPECT_EQ(r.getPolyphony(), 3);
    EXPECT_EQ(r.getSpectrumMode(), 3);
    EXPECT_EQ(r.getSensitivity(), 0.5f);
    EXPECT_EQ(r.getSpectrumProcessors().main->getSTFT().getWindowSize(), 2560);

    // Eight bytes, fewer than the three floats need; a fresh recogniser shows by its defaults 6
    // and 1 that nothing was applied.
    juce::MemoryBlock shortBlock(restored, 8);
    Recogniser fresh(10, 44100);
    fresh.restoreState(shortBlock);
    EXPECT_EQ(fresh.getPolyphony(), 6) << "a block too short for the three values is ignored";
    EXPECT_EQ(fresh.getSpectrumMode(), 1);
}

TEST(GuitarRecogniserSettings, RestoredValuesOutsideTheIntegersAreHeld)
{
    // floor(x + 0.5) held within the range of int; NaN gives 0.
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float stored;
        int expected;
    };
    // 2.5 gives floor(3.0) = 3, so halves round up, while values past int's range saturate at its
    // ends.
    const Case cases[] = {{std::nanf(""), 0},
                          {1e30f, std::numeric_limits<int>::max()},
                          {inf, std::numeric_limits<int>::max()},
                          {-1e30f, std::numeric_limits<int>::min()},
                          {-inf, std::numeric_limits<int>::min()},
                          {2.5f, 3}};
    for (const auto& c : cases)
    {
        Recogniser r(10, 44100);
        // The same value goes to polyphony and to mode, so both conversions are checked at once.
        const float restored[3] = {c.stored, c.stored, 0.5f};
        r.restoreState(juce::MemoryBlock(restored, sizeof(restored)));
        EXPECT_EQ(r.getPolyphony(), c.expected) << c.stored;
        EXPECT_EQ(r.getSpectrumMode(), c.expected) << c.stored;
    }
}

// One streaming run: the sample rate, the samples per processBlock call, the hop the recogniser
// should use and the frame period that follows.
struct BlockCase
{
    int rate, blockSize, hop;
    float framePeriodMs;
};

// A frame for every hop of input, whatever the blocks: none is lost to a long block or to a block that
// overshoots the hop.
TEST(GuitarRecogniserBlocks, FramesComeOncePerHopAtTheHopPeriod)
{
    // The frame period is hop / rate: 256 / 44100 = 5.805 ms, and 256 / 48000 and 512 / 96000 both
    // give 5.333 ms. Block sizes smaller, equal, larger, not dividing the hop (100) and spanning
    // several hops (1000) are all covered.
    const BlockCase cases[] = {
        {44100, 256, 256, 5.805f}, {44100, 128, 256, 5.805f},  {44100, 512, 256, 5.805f},
        {44100, 100, 256, 5.805f}, {44100, 1000, 256, 5.805f}, {48000, 256, 256, 5.333f},
        {96000, 256, 512, 5.333f}, {96000, 1024, 512, 5.333f},
    };
    for (const BlockCase& c : cases)
    {
        Recogniser r(10, c.rate);
        std::vector<float> block((size_t)c.blockSize, 0.0f);
        for (int i = 0; i < 30; ++i)
        {
            juce::MidiBuffer midi;
            NoteState frame;
            const int64_t before = r.getFrameCount();
            const bool due = r.processBlock(block.data(), c.blockSize, midi, frame);
            // Frames so far are the whole hops of all input: with 100-sample blocks the third
            // block brings 300 samples and the first frame (300 / 256 = 1), and with 1000-sample
            // blocks each block adds three or four frames.
            const int64_t expected = (int64_t)(i + 1) * c.blockSize / c.hop;
            ASSERT_EQ(r.getFrameCount(), expected) << c.rate << "/" << c.blockSize << " block " << i;
            // processBlock returns true exactly when at least one frame completed during this
            // block.
            EXPECT_EQ(due, expected > before);
            if (due)
            {
                EXPECT_NEAR(frame.framePeriodMs, c.framePeriodMs, 0.01);
                EXPECT_TRUE(midi.isEmpty()) << "silence gives no MIDI";
                TabChord chord;
                EXPECT_TRUE(r.popLatestChord(chord)) << "every frame queues a chord";
                EXPECT_EQ(chord.notes.size(), 0);
                EXPECT_FALSE(r.popNoteEvents(chord));
            }
        }
    }
}

TEST(GuitarRecogniserBlocks, LongBlockIsAnalysedRatherThanDropped)
{
    Recogniser r(10, 44100);
    // 4096 samples, sixteen hops at 44.1 kHz, of a 220 Hz sine at amplitude 0.5, all sent in one
    // call.
    std::vector<float> block(4096);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] =
            0.5f * (float)std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * (double)i / 44100.0);
    juce::MidiBuffer midi;
    NoteState frame;
    ASSERT_TRUE(r.processBlock(block.data(), (int)block.size(), midi, frame));
    EXPECT_GT(frame.level, 0.0f) << "the samples reached the window";
}

TEST(GuitarRecogniserBlocks, NoteMessagesInTheBlockBecomeNoteEvents)
{
    struct Case
    {
        int lowest;
        juce::MidiMessage message;
        int fret, velocity;
    };
    // fret is the MIDI note minus the lowest note: 43 − 40 = 3, 43 − 28 = 15, and 30 − 40 = −10
    // arrives as 246, the difference taken modulo 256. A note-on of velocity 0 and a note-off both
    // give velocity 0.
    const Case cases[] = {
        {40, juce::MidiMessage::noteOn(1, 43, (juce::uint8)90), 3, 90},
        {28, juce::MidiMessage::noteOn(1, 43, (juce::uint8)90), 15, 90},
        {40, juce::MidiMessage::noteOn(1, 30, (juce::uint8)90), 246, 90},
        {40, juce::MidiMessage::noteOn(1, 50, (juce::uint8)0), 10, 0},
        {40, juce::MidiMessage::noteOff(1, 50, (juce::uint8)64), 10, 0},
    };
    for (const Case& c : cases)
    {
        Recogniser r(10, 44100);
        r.setLowestNote(c.lowest);
        std::vector<float> block(256, 0.0f);
        juce::MidiBuffer midi;
        midi.addEvent(c.message, 0);
        // A controller message in the same block, which must give no event.
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 0);
        NoteState frame;
        ASSERT_TRUE(r.processBlock(block.data(), 256, midi, frame));
        TabChord chord;
        ASSERT_TRUE(r.popNoteEvents(chord));
        ASSERT_EQ(chord.notes.size(), 1) << "only note messages give events";
        EXPECT_EQ(chord.notes[0]->fret, c.fret);
        EXPECT_EQ(chord.notes[0]->velocity, c.velocity);
        EXPECT_EQ(chord.notes[0]->kind, 4);
        EXPECT_EQ(chord.notes[0]->stringIndex, 0);
    }
}
TEST(GuitarRecogniserBlocks, MessagesALongBlockCameWithBecomeNoteEventsOnce)
{
    Recogniser r(10, 44100);
    std::vector<float> block(1024, 0.0f);
    juce::MidiBuffer midi;
    // One note-on arrives with a block spanning four hops (1024 / 256), so four frames complete
    // but the note must be reported once.
    midi.addEvent(juce::MidiMessage::noteOn(1, 43, (juce::uint8)90), 0);
    NoteState frame;
    ASSERT_TRUE(r.processBlock(block.data(), 1024, midi, frame));
    ASSERT_EQ(r.getFrameCount(), 4);
    TabChord chord;
    ASSERT_TRUE(r.popNoteEvents(chord));
    EXPECT_EQ(chord.notes.size(), 1);
}
} // namespace
