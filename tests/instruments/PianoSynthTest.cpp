/*
 * Exercises the sampled piano two ways: through PianoSynth, which wraps the engine with named
 * parameters and programs, and through vxmPiano directly, whose accessors expose voices,
 * envelopes, voice limits and muffling. Audible behaviour is checked by rendering MIDI with the
 * SynthEngineSupport helpers and measuring pitch in cents or level as RMS. Internal behaviour is
 * read straight from voice state. Every test builds its own instrument, so no voice or parameter
 * state passes between cases, while PianoWaveform::get() hands all of them one shared zone and
 * sample table.
 */
#include "instruments/engines/PianoSynth.h"
#include "SynthEngineSupport.h"

#include <gtest/gtest.h>

namespace
{
using juce::MidiMessage;

// The default program with its random detuning switched off, so every note lands on its pitch.
void untune(PianoSynth& piano)
{
    // At value 0 the detune step of 0.077 v^2 semitone is zero, so the per-key random offsets
    // vanish and the measured pitch can be compared with noteFrequency(note).
    piano.engine.setParameter(10, 0.0f);
}
} // namespace

TEST(PianoSynth, NotesSoundAtTheirPitchAcrossTheKeyboard)
{
    for (double rate : {44100.0, 96000.0})
        for (int note : {36, 41, 47, 55, 60, 62, 69, 76, 84, 93, 100})
        {
            SCOPED_TRACE(testing::Message() << "note " << note << " at " << rate);
            PianoSynth piano;
            untune(piano);
            const auto out =
                renderSynth(piano, {MidiMessage::noteOn(1, note, (juce::uint8)64)}, (int)(0.6 * rate), rate);
            // The measured stretch starts 0.1 s into the 0.6 s render, past the note's onset. Its
            // bounds scale with the rate, so both rates analyse the same span of time.
            const double f = measureFrequency(out.left, rate, noteFrequency(note), (size_t)(0.1 * rate),
                                              (size_t)(0.45 * rate));
            EXPECT_NEAR(centsBetween(f, noteFrequency(note)), 0.0, 2.0);
        }
}

TEST(PianoSynth, TuningParametersMoveThePitchByTheirAmounts)
{
    // Fine tuning v - 0.5 semitones; stretch 0.000434 (v - 0.5) semitones per squared semitone above 60.
    const struct
    {
        int parameter;
        float value;
        int note;
        double cents;
    } cases[] = {{9, 0.75f, 60, 25.0},
                 {9, 0.0f, 69, -50.0},
                 {11, 1.0f, 84, 0.000434 * 0.5 * 576 * 100},
                 {11, 1.0f, 57, 0.0}};
    // Worked values: fine tune 0.75 gives 0.25 semitone, or 25 cents, and fine tune 0 gives -0.5
    // semitone, or -50 cents. Stretch 1.0 on note 84, 24 semitones above 60, gives 0.000434 * 0.5
    // * 24^2 = 0.125 semitone, or 12.5 cents. Note 57 lies below 60 and gets no stretch.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "parameter " << c.parameter << " note " << c.note);
        PianoSynth piano;
        untune(piano);
        piano.engine.setParameter(c.parameter, c.value);
        const auto out = renderSynth(piano, {MidiMessage::noteOn(1, c.note, (juce::uint8)64)}, 30000);
        const double f = measureFrequency(out.left, 44100.0, noteFrequency(c.note), 4000, 24000);
        EXPECT_NEAR(centsBetween(f, noteFrequency(c.note)), c.cents, 2.0);
    }
}

TEST(PianoSynth, RandomDetuningFollowsTheKeyPattern)
{
    // Note 60 with detune step 0.077 v^2 plays (0 mod 13 - 6.5) steps off its pitch.
    PianoSynth piano;
    piano.engine.setParameter(10, 1.0f);
    const auto out = renderSynth(piano, {MidiMessage::noteOn(1, 60, (juce::uint8)64)}, 30000);
    const double f = measureFrequency(out.left, 44100.0, noteFrequency(60), 4000, 24000);
    // -6.5 steps of 0.077 semitone is -0.5005 semitone, so note 60 should sound about 50 cents
    // flat.
    EXPECT_NEAR(centsBetween(f, noteFrequency(60)), -6.5 * 0.077 * 100.0, 2.0);
}

TEST(PianoSynth, VelocityRaisesTheLevelUpToOneHundred)
{
    auto level = [](int velocity)
    {
        PianoSynth piano;
        const auto out = renderSynth(piano, {MidiMessage::noteOn(1, 60, (juce::uint8)velocity)}, 8192);
        return rms(out.left, 0, 8192);
    };
    EXPECT_GT(level(40), 2.0f * level(15));
    EXPECT_GT(level(100), 1.5f * level(60));
    // Exact equality at 127 and 100 means velocities above 100 render identically to 100; the two
    // ratio checks only require the level to grow markedly below that.
    EXPECT_FLOAT_EQ(level(127), level(100));
}

TEST(PianoSynth, NoteOffDampsNotesBelow94Only)
{
    for (int note : {60, 93, 96})
    {
        SCOPED_TRACE(note);
        auto tail = [note](bool release)
        {
            PianoSynth piano;
            std::vector<MidiMessage> messages{MidiMessage::noteOn(1, note, (juce::uint8)90)};
            if (release)
                messages.push_back(MidiMessage::noteOff(1, note));
            const auto out = renderSynth(piano, messages, 22050);
            // RMS from sample 17640 over 4410 samples, the last part of the 22050-sample render,
            // measures how much of the note is left late in its tail.
            return rms(out.left, 17640, 4410);
        };
        // Released notes below 94 must fall under a fifth of the held level; at 96 the note-off
        // changes nothing, down to the exact float value.
        if (note < 94)
            EXPECT_LT(tail(true), 0.2f * tail(false));
        else
            EXPECT_FLOAT_EQ(tail(true), tail(false));
    }
}

TEST(PianoSynth, IgnoresPitchBendAndTheSustainPedal)
{
    auto render = [](const std::vector<MidiMessage>& extra)
    {
        PianoSynth piano;
        auto messages = extra;
        messages.push_back(MidiMessage::noteOn(1, 64, (juce::uint8)80));
        messages.push_back(MidiMessage::noteOff(1, 64));
        return renderSynth(piano, messages, 4096).left;
    };
    const auto plain = render({});
    // Comparing whole sample vectors requires every sample to match, not just the pitch or the
    // level.
    EXPECT_EQ(render({MidiMessage::pitchWheel(1, 16383)}), plain);
    EXPECT_EQ(render({MidiMessage::controllerEvent(1, 64, 127)}), plain);
}

TEST(PianoSynth, DerivedValuesFollowTheTables)
{
    const struct
    {
        int parameter;
        float value;
        const char* text;
    } texts[] = {{8, 0.33f, "16 voices"},   {8, 1.0f, "32 voices"},   {8, 0.0f, "8 voices"},
                 {2, 0.5f, "+0.0 %"},       {4, 0.25f, "75 %"},       {7, 0.5f, "100 %"},
                 {9, 0.25f, "-25.0 cents"}, {10, 0.5f, "12.5 cents"}, {11, 1.0f, "+50.0 cents"},
                 {0, 0.5f, "50 %"}};
    // Each case sets the normalised value through the host parameter and reads back its display
    // text. For example, fine tuning 0.25 shows (0.25 - 0.5) semitone as -25.0 cents, and stretch
    // 1.0 shows +50.0 cents.
    for (const auto& t : texts)
    {
        PianoSynth piano;
        piano.getParameters()[t.parameter]->setValue(t.value);
        EXPECT_EQ(piano.getParameters()[t.parameter]->getCurrentValueAsText(), t.text) << t.parameter;
    }
    const struct
    {
        float polyphony;
        int limit;
    } limits[] = {{0.33f, 16}, {1.0f, 32}, {0.0f, 8}, {0.5f, 20}};
    // The engine's voice limit follows the same polyphony mapping as the displayed text, with 0.5
    // giving 20 voices, between the 16 at 0.33 and the 32 at 1.0.
    for (const auto& l : limits)
    {
        vxmPiano engine;
        engine.setParameter(8, l.polyphony);
        EXPECT_EQ(engine.getVoiceLimit(), l.limit);
    }
}

TEST(PianoSynth, KeyZonesFollowHardness)
{
    // With hardness offset 0 and velocity up to 40 a note plays the first zone whose upper key reaches it.
    const auto* zones = PianoWaveform::get().zones();
    const struct
    {
        int note, velocity;
        float hardness;
        int zone;
    } cases[] = {{60, 40, 0.5f, 6},   {62, 40, 0.5f, 7}, {37, 30, 0.5f, 0},  {38, 30, 0.5f, 1},
                 {120, 30, 0.5f, 14}, {62, 40, 0.0f, 8}, {62, 100, 0.5f, 6}, {44, 40, 1.0f, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "note " << c.note << " velocity " << c.velocity);
        vxmPiano engine;
        engine.setParameter(2, c.hardness);
        engine.noteOn(c.note, c.velocity);
        // A fresh engine gives the single note voice 0, whose starting read position and end
        // identify the chosen zone. The cases show both higher velocity and lower hardness moving
        // note 62 to another zone.
        EXPECT_EQ(engine.getVoice(0).position, zones[c.zone].start);
        EXPECT_EQ(engine.getVoice(0).end, zones[c.zone].end);
    }
}

TEST(PianoSynth, ZoneLayoutKeepsItsRootsAndWholePeriodLoops)
{
    const auto& waveform = PianoWaveform::get();
    for (int z = 0; z < PianoWaveform::numZones; ++z)
    {
        const auto& zone = waveform.zones()[z];
        const auto& laid = PianoWaveform::layout[z];
        EXPECT_EQ(zone.root, laid.root);
        EXPECT_EQ(zone.start, laid.start);
        EXPECT_EQ(zone.end, laid.end);
        // One period in table samples is 22050 divided by the root's frequency, so a root at 440
        // Hz allows a loop length within about 26 samples of the layout's.
        const double period = 22050.0 / noteFrequency(zone.root);
        EXPECT_LE(std::abs(zone.loopLength - laid.loopLength), period / 2 + 1) << z;
        // Jumping back by the loop length continues the tone without a step.
        const int16_t* w = waveform.samples();
        EXPECT_EQ(w[zone.end + 1], w[zone.end + 1 - zone.loopLength]) << z;
    }
    // Pins the end of the last zone, so any change to the table's total extent fails here.
    EXPECT_EQ(PianoWaveform::layout[14].end, 586343);
}

TEST(PianoSynth, ControllersShapeTheSound)
{
    vxmPiano engine;
    engine.setSampleRate(44100.0f);
    juce::MidiBuffer midi;
    midi.addEvent(MidiMessage::controllerEvent(1, 1, 27), 0);
    float* outputs[2];
    std::vector<float> l(1024), r(1024);
    outputs[0] = l.data();
    outputs[1] = r.data();
    engine.process(nullptr, outputs, 256, midi);
    // Controller 1 at value 27 must leave muffling at 100 after one block; process renders only
    // 256 of the 1024 samples each buffer holds.
    EXPECT_FLOAT_EQ(engine.getMuffling(), 100.0f);

    // All-notes-off: every voice falls by 40 dB within about 460 samples and muffling resets.
    midi.clear();
    midi.addEvent(MidiMessage::noteOn(1, 60, (juce::uint8)80), 0);
    midi.addEvent(MidiMessage::noteOn(1, 67, (juce::uint8)80), 0);
    engine.process(nullptr, outputs, 1, midi);
    // The envelope of voice 1 is read after a single sample, so the later ratio measures the
    // all-notes-off decay alone.
    const float before = engine.getVoice(1).envelope;
    midi.clear();
    midi.addEvent(MidiMessage::allNotesOff(1), 0);
    engine.process(nullptr, outputs, 458, midi);
    EXPECT_FLOAT_EQ(engine.getMuffling(), 160.0f);
    // 0.99 per sample over 458 samples is about 0.0100, a fall of 40 dB, and the ratio must match
    // it within 1e-4.
    EXPECT_NEAR(engine.getVoice(1).envelope / before, std::pow(0.99, 458), 1e-4);
}

TEST(PianoSynth, SeventeenthNoteTakesTheQuietestOfSixteen)
{
    vxmPiano engine;
    engine.setParameter(8, 0.33f);
    for (int i = 0; i < 16; ++i)
        engine.noteOn(40 + i, i == 9 ? 20 : 90);
    ASSERT_EQ(engine.getActiveVoices(), 16);
    // Polyphony 0.33 sets a 16-voice limit, so the 17th note must replace a voice rather than add
    // one. Voice 9 holds the only velocity-20 note, the quietest, and is the one expected to take
    // note 80.
    engine.noteOn(80, 90);
    EXPECT_EQ(engine.getActiveVoices(), 16);
    EXPECT_EQ(engine.getVoice(9).note, 80);
}

TEST(PianoSynth, ProgramsParameterGroupsAndNames)
{
    PianoSynth piano;
    EXPECT_EQ(piano.getName(), "vxm Piano");
    EXPECT_EQ(piano.getNumPrograms(), 8);
    const char* names[] = {"vxm Piano",     "Plain Piano", "Compressed Piano", "Dance Piano",
                           "Concert Piano", "Dark Piano",  "School Piano",     "Broken Piano"};
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(piano.getProgramName(p), names[p]);
    // Program 4 loads its own parameter values, as parameter 7 reading 0.85 and the engine's new
    // voice limit show.
    piano.setCurrentProgram(4);
    EXPECT_EQ(piano.getCurrentProgram(), 4);
    EXPECT_FLOAT_EQ(piano.getParameters()[7]->getValue(), 0.85f);
    EXPECT_EQ(piano.engine.getVoiceLimit(), 16); // 0.356 * 24.9 = 8.86
    // Program 8 is past the last of the eight programs and must leave the current program
    // unchanged.
    piano.setCurrentProgram(8);
    EXPECT_EQ(piano.getCurrentProgram(), 4);

    EXPECT_EQ(piano.getParameters().size(), 12);
    EXPECT_EQ(piano.getParameters()[11]->getName(100), "Stretch Tuning");
    EXPECT_EQ(piano.getParameters()[0]->getName(100), "Envelope Decay");
    const std::vector<std::vector<int>> groups{{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8}, {9, 10, 11}};
    for (int g = 0; g < 7; ++g)
    {
        std::vector<int> indices;
        // Groups 0 to 5 return true with their parameter indices; group 6 lies past the end and
        // returns false with an empty list.
        EXPECT_EQ(piano.getParameterGroup(g, indices), g < 6);
        EXPECT_EQ(indices, g < 6 ? groups[(size_t)g] : std::vector<int>{});
    }
}
