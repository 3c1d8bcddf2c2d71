/*
 * Runs GuitarRecognitionProcessor4 over synthetic guitar audio from the fixture and checks the
 * MIDI it produces: one note per pluck, note-ons and note-offs in balance, velocity rising with
 * level, string choice, pitch-wheel bends, per-frame controllers, polyphony limits, and the same
 * notes across sample rates and block sizes. Each case builds a fresh recogniser, so no state
 * carries from one run to the next. Events carry the index of their frame, and the helpers reduce
 * them to note numbers, per-frame text or wheel messages for comparison.
 */
#include "GuitarAudioFixture.h"
#include "KnownTake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{
using namespace guitar_audio;

// Failure text listing every event as frame:description.
std::string describe(const std::vector<Event>& events)
{
    std::string s;
    for (const Event& e : events)
        s += std::to_string(e.frame) + ":" + e.message.getDescription().toStdString() + "; ";
    return s;
}

// Note numbers of the note-ons in event order; note-offs and other messages are skipped.
std::vector<int> noteOns(const std::vector<Event>& events)
{
    std::vector<int> notes;
    for (const Event& e : events)
        if (e.message.isNoteOn())
            notes.push_back(e.message.getNoteNumber());
    return notes;
}

// Every note-on is followed by its note-off before the note sounds again, and nothing is left sounding.
void expectBalanced(const std::vector<Event>& events, const std::string& name)
{
    // One counter per MIDI note: a note-on must find it at 0, a note-off at 1.
    int sounding[128] = {};
    for (const Event& e : events)
    {
        const int n = e.message.getNoteNumber();
        if (e.message.isNoteOn())
        {
            EXPECT_EQ(sounding[n], 0) << name << ": second note-on of " << n << " without a note-off";
            ++sounding[n];
        }
        else if (e.message.isNoteOff())
        {
            EXPECT_EQ(sounding[n], 1) << name << ": note-off of " << n << " that is not sounding";
            --sounding[n];
        }
    }
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ(sounding[n], 0) << name << ": note " << n << " left sounding";
}

TEST(GuitarRecognitionEndToEnd, SinglePlucksGiveOneNoteEachAndEndAfterDamping)
{
    for (int note = 40; note <= 84; ++note)
    {
        GuitarRecognitionProcessor4 r(10, 44100);
        std::vector<float> audio(44100 * 3 / 2, 0.0f);
        addPluck(audio, 44100.0, 0.1, note, 0.1, 0.9);
        const auto events = noteMessages(run(r, audio));
        const std::string name = "note " + std::to_string(note) + ": " + describe(events);
        EXPECT_EQ(noteOns(events), std::vector<int>{note}) << name;
        expectBalanced(events, name);
    }
}

TEST(GuitarRecognitionEndToEnd, KarplusStrongPlucksGiveOneNoteEach)
{
    for (int note = 40; note <= 84; ++note)
    {
        GuitarRecognitionProcessor4 r(10, 44100);
        std::vector<float> audio(44100 * 3 / 2, 0.0f);
        // The seed is the note number, so each note gets its own excitation noise while every run
        // repeats.
        addKarplusStrong(audio, 44100.0, 0.1, note, 0.1, 0.9, (unsigned)note);
        const auto events = noteMessages(run(r, audio));
        const std::string name = "note " + std::to_string(note) + ": " + describe(events);
        EXPECT_EQ(noteOns(events), std::vector<int>{note}) << name;
        expectBalanced(events, name);
    }
}

// Levels double at each step, about 6 dB apart; velocity may stay level between neighbours but
// must be higher at the end than at the start.
TEST(GuitarRecognitionEndToEnd, AddedNoteTakesTheTopStringAndVelocityRisesWithLevel)
{
    int previous = 0;
    int first = 0;
    for (double level : {0.002, 0.004, 0.008, 0.016})
    {
        GuitarRecognitionProcessor4 r(10, 44100);
        std::vector<float> audio(44100 / 2, 0.0f);
        addPluck(audio, 44100.0, 0.1, 55, level);
        const auto events = noteMessages(run(r, audio));
        ASSERT_EQ(noteOns(events), std::vector<int>{55}) << "level " << level << ": " << describe(events);
        const int velocity = events[0].message.getVelocity();
        EXPECT_GE(velocity, previous) << "level " << level;
        if (first == 0)
            first = velocity;
        previous = velocity;
        ASSERT_EQ(r.getLiveTracks().size(), 1u);
        // The single track left live after the run must be on string index 5.
        EXPECT_EQ(r.getLiveTracks()[0].record.stringIndex, 5);
    }
    EXPECT_GT(previous, first);
}

TEST(GuitarRecognitionEndToEnd, SilenceAndQuietNoiseGiveNoMidi)
{
    std::vector<float> silence(44100, 0.0f);
    std::vector<float> noise(44100);
    std::mt19937 random(7);
    std::normal_distribution<float> gauss(0.0f, 0.00316f); // -50 dBFS RMS
    for (float& v : noise)
        v = gauss(random);
    for (const auto* audio : {&silence, &noise})
    {
        GuitarRecognitionProcessor4 r(10, 44100);
        // run returns every message, not only notes, so no controllers or bends may appear either.
        EXPECT_TRUE(run(r, *audio).empty());
    }
}

TEST(GuitarRecognitionEndToEnd, RepluckedNoteEndsBeforeEachNewStart)
{
    for (double period : {0.3, 0.4})
    {
        GuitarRecognitionProcessor4 r(10, 44100);
        std::vector<float> audio(44100 * 3, 0.0f);
        int plucks = 0;
        // Each pluck is damped 10 ms before the next starts, and its 20 ms fade runs 10 ms into
        // it; period 0.3 gives plucks at 0.1, 0.4 up to 1.9 s, seven in all, and 0.4 gives five.
        for (double t = 0.1; t < 2.0; t += period, ++plucks)
            addPluck(audio, 44100.0, t, 57, 0.1, t + period - 0.01);
        const auto events = noteMessages(run(r, audio));
        const std::string name = "period " + std::to_string(period) + ": " + describe(events);
        EXPECT_EQ(noteOns(events), std::vector<int>((size_t)plucks, 57)) << name;
        expectBalanced(events, name);
    }
}

TEST(GuitarRecognitionEndToEnd, DyadsAndChordsGiveTheirNotes)
{
    struct Chord
    {
        std::vector<int> notes;
        std::vector<double> levels;
    };
    // Plain intervals first; then fifths and octaves, the upper note no louder than on a strummed guitar.
    const Chord chords[] = {
        {{45, 49}, {0.05, 0.05}},           {{52, 55}, {0.05, 0.05}}, {{50, 54, 57}, {0.05, 0.05, 0.05}},
        {{48, 52, 55}, {0.05, 0.05, 0.05}}, {{45, 52}, {0.05, 0.05}}, {{50, 57}, {0.08, 0.05}},
        {{48, 60}, {0.08, 0.03}},           {{45, 57}, {0.08, 0.03}},
    };
    for (const Chord& chord : chords)
    {
        GuitarRecognitionProcessor4 r(10, 44100);
        std::vector<float> audio(44100, 0.0f);
        for (size_t i = 0; i < chord.notes.size(); ++i)
            addPluck(audio, 44100.0, 0.1, chord.notes[i], chord.levels[i]);
        const auto events = noteMessages(run(r, audio));
        auto ons = noteOns(events);
        // Sorted because notes of one chord may come out in any order; every expected list is
        // written in ascending order.
        std::sort(ons.begin(), ons.end());
        std::string name;
        for (int n : chord.notes)
            name += std::to_string(n) + " ";
        EXPECT_EQ(ons, chord.notes) << name << ": " << describe(events);
    }
}

TEST(GuitarRecognitionEndToEnd, StaggeredStrumGivesMostNotesOnRisingStrings)
{
    // An open E major shape, strings plucked 18 ms apart starting from the lowest.
    const int strum[6] = {40, 47, 52, 56, 59, 64};
    GuitarRecognitionProcessor4 r(10, 44100);
    std::vector<float> audio(44100 / 2, 0.0f);
    for (int s = 0; s < 6; ++s)
        addPluck(audio, 44100.0, 0.1 + 0.018 * s, strum[s], 0.05);
    const auto events = noteMessages(run(r, audio));
    const auto ons = noteOns(events);
    int found = 0;
    for (int n : strum)
        found += std::count(ons.begin(), ons.end(), n) > 0 ? 1 : 0;
    // Five of the six notes are enough.
    EXPECT_GE(found, 5) << describe(events);

    std::vector<std::pair<float, int>> strings;
    for (const NoteTrack& t : r.getLiveTracks())
        strings.push_back({t.trackingPitch(), t.record.stringIndex});
    // Pairs sort by pitch first, so each later track must sit on a higher string index than the
    // one below it.
    std::sort(strings.begin(), strings.end());
    for (size_t i = 1; i < strings.size(); ++i)
        EXPECT_GT(strings[i].second, strings[i - 1].second) << "strings rise with pitch";
}

std::vector<Event> bendsOf(const std::vector<Event>& events)
{
    std::vector<Event> out;
    for (const Event& e : events)
        if (e.message.isPitchWheel())
            out.push_back(e);
    return out;
}

TEST(GuitarRecognitionEndToEnd, BendsSettleOnTheWheelAndReturnWithoutNewNotes)
{
    struct Case
    {
        double semitones;
        int wheel;
    };
    // Expected wheels lie 683 and 1365 above the centre 8192, about 683 per semitone, and are
    // checked within 60.
    for (const Case c : {Case{1.0, 8875}, Case{2.0, 9557}})
    {
        GuitarRecognitionProcessor4 r(10, 44100);
        std::vector<float> audio(44100 * 3 / 2, 0.0f);
        // No damping; the bend starts at 0.4 s and reaches its full size 0.1 s later.
        addPluck(audio, 44100.0, 0.1, 57, 0.1, -1.0, c.semitones, 0.4);
        const auto events = run(r, audio);
        const auto notes = noteMessages(events);
        EXPECT_EQ(noteOns(notes), std::vector<int>{57}) << describe(notes);
        // The recording ends bent: its end centres the wheel, after the bend that settled.
        const auto bends = bendsOf(events);
        // At least two wheel messages: the settled bend, then the one that centres the wheel when
        // the audio ends.
        ASSERT_GE(bends.size(), 2u) << c.semitones;
        EXPECT_EQ(bends.back().message.getPitchWheelValue(), 8192) << c.semitones;
        EXPECT_NEAR(bends[bends.size() - 2].message.getPitchWheelValue(), c.wheel, 60) << c.semitones;
    }

    // Bent up and released again: the wheel comes back to the centre.
    GuitarRecognitionProcessor4 r(10, 44100);
    std::vector<float> audio((size_t)(44100 * 3 / 2), 0.0f);
    // Up from 0.4 s, held, back down from 0.8 s.
    const double pi = 3.14159265358979323846;
    // Indices 1 to 12 are used, one phase per partial.
    double phase[13] = {};
    for (size_t i = (size_t)(0.1 * 44100); i < audio.size(); ++i)
    {
        const double t = (double)i / 44100.0;
        double bend = 0.0;
        if (t > 0.4 && t < 0.5)
            bend = 2.0 * (t - 0.4) / 0.1;
        else if (t >= 0.5 && t < 0.8)
            bend = 2.0;
        else if (t >= 0.8 && t < 0.9)
            bend = 2.0 * (0.9 - t) / 0.1;
        // 220 Hz is note 57 unbent; the partials here are exactly harmonic, unlike those of
        // addPluck.
        const double f0 = 220.0 * std::pow(2.0, bend / 12.0);
        const double since = t - 0.1;
        double v = 0.0;
        for (int k = 1; k <= 12; ++k)
        {
            phase[k] += 2.0 * pi * k * f0 / 44100.0;
            v += std::sin(phase[k]) / k * std::exp(-since * (1.0 + 0.5 * k));
        }
        // The same 2 ms attack ramp as the fixture, with no damping.
        audio[i] = (float)(0.1 * (since < 0.002 ? since / 0.002 : 1.0) * v);
    }
    const auto events = run(r, audio);
    EXPECT_EQ(noteOns(noteMessages(events)), std::vector<int>{57}) << describe(noteMessages(events));
    const auto bends = bendsOf(events);
    ASSERT_FALSE(bends.empty());
    // Starting at the centre means only upward wheel values can raise it.
    int highest = 8192;
    for (const Event& e : bends)
        highest = std::max(highest, e.message.getPitchWheelValue());
    EXPECT_NEAR(highest, 9557, 60);
    // The last wheel message must be back at the centre after the release ends at 0.9 s.
    EXPECT_NEAR(bends.back().message.getPitchWheelValue(), 8192, 60);
}

TEST(GuitarRecognitionEndToEnd, ControllersComeEveryFrameWhileANoteSounds)
{
    GuitarRecognitionProcessor4 r(10, 44100);
    std::vector<float> audio(44100, 0.0f);
    addPluck(audio, 44100.0, 0.1, 52, 0.1, 0.6);
    const auto events = run(r, audio);
    const auto notes = noteMessages(events);
    ASSERT_EQ(notes.size(), 2u) << describe(notes);
    // Every frame from the note-on frame up to, but not including, the note-off frame must hold
    // both controllers 120 and 121.
    for (int f = notes[0].frame; f < notes[1].frame; ++f)
        for (int controller : {120, 121})
        {
            const bool present = std::any_of(
                events.begin(), events.end(),
                [&](const Event& e) { return e.frame == f && e.message.isControllerOfType(controller); });
            EXPECT_TRUE(present) << "controller " << controller << " in frame " << f;
        }
    // After the note-off frame no controller of any number may appear.
    EXPECT_FALSE(std::any_of(events.begin(), events.end(),
                             [&](const Event& e)
                             { return e.frame > notes[1].frame && e.message.isController(); }))
        << "no controllers once the note has ended";
}

TEST(GuitarRecognitionEndToEnd, PerNoteRenderingGivesEachNoteItsOwnControllers)
{
    GuitarRecognitionProcessor4 r(10, 44100);
    // Per-note rendering; both notes start together at 0.1 s.
    r.setSingleChannel(false);
    std::vector<float> audio(44100, 0.0f);
    addPluck(audio, 44100.0, 0.1, 45, 0.05, 0.6);
    addPluck(audio, 44100.0, 0.1, 49, 0.05, 0.6);
    const auto events = run(r, audio);
    auto ons = noteOns(noteMessages(events));
    std::sort(ons.begin(), ons.end());
    EXPECT_EQ(ons, (std::vector<int>{45, 49})) << describe(noteMessages(events));
    expectBalanced(noteMessages(events), "per-note rendering");

    // Both notes sound in the frame after the later onset: one loudness controller each.
    int frame = 0;
    // One frame past the latest note-on, when both notes are already sounding.
    for (const Event& e : noteMessages(events))
        if (e.message.isNoteOn())
            frame = std::max(frame, e.frame + 1);
    const auto loudness =
        std::count_if(events.begin(), events.end(),
                      [&](const Event& e) { return e.frame == frame && e.message.isControllerOfType(120); });
    EXPECT_EQ(loudness, 2);
}

// Strum notes 50 ms apart, so each new pluck arrives while the previous note still sounds.
TEST(GuitarRecognitionEndToEnd, PolyphonyOneKeepsAtMostOneNoteSounding)
{
    GuitarRecognitionProcessor4 r(10, 44100);
    r.setPolyphony(1);
    std::vector<float> audio(44100, 0.0f);
    const int strum[6] = {40, 47, 52, 56, 59, 64};
    for (int s = 0; s < 6; ++s)
        addPluck(audio, 44100.0, 0.1 + 0.05 * s, strum[s], 0.05);
    const auto events = noteMessages(run(r, audio));
    ASSERT_FALSE(events.empty());
    int sounding = 0;
    size_t i = 0;
    while (i < events.size())
    {
        const int f = events[i].frame;
        // The count is checked only after a whole frame, so a note-off and the next note-on in one
        // frame net out whatever their order.
        for (; i < events.size() && events[i].frame == f; ++i)
            sounding += events[i].message.isNoteOn() ? 1 : -1;
        EXPECT_LE(sounding, 1) << "after frame " << f << ": " << describe(events);
    }
}

// Note 45 damped at 0.5 s, a dyad of 52 and 56 from 0.6 s, then 64 from 1.0 s damped at 1.4 s, in
// 1.6 s of audio at the given rate.
std::vector<float> phrase(double rate)
{
    std::vector<float> audio((size_t)(rate * 1.6), 0.0f);
    addPluck(audio, rate, 0.1, 45, 0.08, 0.5);
    addPluck(audio, rate, 0.6, 52, 0.06);
    addPluck(audio, rate, 0.6, 56, 0.05);
    addPluck(audio, rate, 1.0, 64, 0.08, 1.4);
    return audio;
}

TEST(GuitarRecognitionEndToEnd, SameNotesAtEverySupportedRateAndNoneAt32k)
{
    std::vector<int> reference;
    for (int rate : {44100, 48000, 88200, 96000, 192000})
    {
        GuitarRecognitionProcessor4 r(10, rate);
        auto ons =
            noteOns(noteMessages(run(r, phrase(rate), rate > 96000 ? 1024 : (rate > 48000 ? 512 : 256))));
        std::sort(ons.begin(), ons.end()); // notes of one frame may come in either order
        EXPECT_FALSE(ons.empty()) << rate;
        // The first rate, 44.1 kHz, sets the reference that every later rate must equal.
        if (reference.empty())
            reference = ons;
        EXPECT_EQ(ons, reference) << rate;
    }
    EXPECT_EQ(reference, (std::vector<int>{45, 52, 56, 64}));

    GuitarRecognitionProcessor4 r(10, 32000);
    // At 32 kHz the recogniser gives no messages at all.
    EXPECT_TRUE(run(r, phrase(32000)).empty());
}

// Joins the descriptions of each frame's messages into one string indexed by frame; frames without
// messages stay empty, so two runs match only if every frame holds the same messages in the same
// order.
std::vector<std::string> perFrame(const std::vector<Event>& events)
{
    std::vector<std::string> frames;
    for (const Event& e : events)
    {
        if (frames.size() < (size_t)e.frame + 1)
            frames.resize((size_t)e.frame + 1);
        frames[(size_t)e.frame] += e.message.getDescription().toStdString() + ";";
    }
    return frames;
}

TEST(GuitarRecognitionEndToEnd, RunsRepeatAndEveryBlockSizeGivesTheSameFrames)
{
    const auto audio = phrase(44100);
    GuitarRecognitionProcessor4 first(10, 44100), second(10, 44100);
    const auto a = perFrame(run(first, audio));
    // Two fresh recognisers on the same audio must agree exactly.
    EXPECT_EQ(perFrame(run(second, audio)), a);
    // Includes sizes that are not powers of two and sizes larger than the 256 of the reference.
    for (int blockSize : {64, 100, 128, 512, 1000, 1024, 4096})
    {
        GuitarRecognitionProcessor4 r(10, 44100);
        EXPECT_EQ(perFrame(run(r, audio, blockSize)), a) << blockSize;
    }
}

// Blocks of the given sizes in turn, straight into the recogniser; the notes at their samples.
std::vector<known_take::TimedNote> notesInBlocks(const std::vector<float>& audio,
                                                 const std::vector<int>& sizes)
{
    GuitarRecognitionProcessor4 r(10, 44100);
    // One NoteState is passed to every block.
    NoteState frame;
    std::vector<known_take::TimedNote> notes;
    size_t block = 0;
    for (size_t at = 0; at < audio.size(); ++block)
    {
        // Sizes are taken in turn and repeat; the last block shrinks to the samples that remain.
        const int size = (int)std::min((size_t)sizes[block % sizes.size()], audio.size() - at);
        juce::MidiBuffer midi;
        r.processBlock(audio.data() + at, size, midi, frame);
        for (const auto metadata : midi)
            if (metadata.getMessage().isNoteOnOrOff())
                notes.push_back({(double)(at + (size_t)metadata.samplePosition) / 44100.0,
                                 metadata.getMessage().getNoteNumber(), metadata.getMessage().isNoteOn()});
        at += (size_t)size;
    }
    return notes;
}

// A host or sound card may use any buffer size: each finds the notes the 256-sample blocks find, in the
// same order and at the same samples, so recall and precision on the known take never drop.
TEST(GuitarRecognitionEndToEnd, SameNotesInTheSameOrderAtEveryBlockSize)
{
    const auto audio = known_take::render(44100.0);
    const auto reference = notesInBlocks(audio, {256});
    // Accuracy of the 256-sample run becomes the floor for every other block size.
    const auto expected = known_take::accuracyOf(reference);
    EXPECT_GE(expected.recall, 0.7); // strums lose some of their notes
    EXPECT_GE(expected.precision, 0.9);

    // The mixed list cycles sizes from 1 to 4096 samples, including odd ones either side of 1024.
    const std::vector<int> cases[] = {{64},   {100},  {512},
                                      {1024}, {4096}, {1, 4096, 300, 2048, 1023, 1025, 3000, 64}};
    for (const auto& sizes : cases)
    {
        const auto found = notesInBlocks(audio, sizes);
        SCOPED_TRACE("blocks of " + std::to_string(sizes.front()) + (sizes.size() > 1 ? " and others" : ""));
        // Times are compared within half a sample at 44.1 kHz, so every note must fall on the same
        // sample as in the reference.
        EXPECT_EQ(known_take::differenceOf(reference, found, 0.5 / 44100.0), "");
        const auto accuracy = known_take::accuracyOf(found);
        EXPECT_GE(accuracy.recall, expected.recall);
        EXPECT_GE(accuracy.precision, expected.precision);
    }
}
} // namespace
