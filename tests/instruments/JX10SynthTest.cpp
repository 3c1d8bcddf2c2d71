/*
 * Tests the synth through its JX10Synth wrapper and directly on the vxmJX10 engine, mostly after
 * plain() has set a fixed patch so that only the note decides the pitch. Rendered audio checks
 * pitch, bend, velocity and release. Engine voices, read after noteOn or after one processed
 * block, expose periods, glide targets, level targets and note markers. Further cases cover glide
 * modes, the mono note stack, program changes, all-notes-off, the limit on events per block, value
 * texts, programs and groups, and a patch whose output must stay finite.
 */
#include "instruments/engines/JX10Synth.h"
#include "SynthEngineSupport.h"

#include <gtest/gtest.h>

namespace
{
using juce::MidiMessage;

// One plain oscillator, open filter, no vibrato, noise or glide: the note's pitch alone.
void plain(vxmJX10& engine)
{
    // The pairs are applied in order. Parameter 3 at 0 selects POLY, 22 at 0.5 reads "0" and 23
    // (Tuning) at 0.5 reads "0.0 cent", as the later tests show.
    const std::pair<int, float> values[] = {{0, 0.0f},  {3, 0.0f},  {5, 0.5f},  {6, 0.8f},  {8, 0.5f},
                                            {20, 0.5f}, {21, 0.0f}, {22, 0.5f}, {23, 0.5f}, {9, 0.0f}};
    for (const auto& [index, value] : values)
        engine.setParameter(index, value);
}

void processEngine(vxmJX10& engine, std::initializer_list<MidiMessage> messages, int numSamples = 64)
{
    // Each output buffer is one sample longer than the block the engine is asked to process.
    std::vector<float> l((size_t)numSamples + 1), r((size_t)numSamples + 1);
    float* outputs[] = {l.data(), r.data()};
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent(m, 0);
    engine.process(nullptr, outputs, numSamples, midi);
}
} // namespace

TEST(JX10Synth, NotesSoundAtTheirPitchAcrossTheKeyboard)
{
    // Pitch must be within 3 cents at both rates, measured from 50 ms in. With this patch the left
    // and right channels must also be identical.
    for (double rate : {44100.0, 96000.0})
        for (int note : {28, 36, 45, 52, 60, 69, 76, 84, 93, 100})
        {
            SCOPED_TRACE(testing::Message() << "note " << note << " at " << rate);
            JX10Synth jx;
            plain(jx.engine);
            const auto out =
                renderSynth(jx, {MidiMessage::noteOn(1, note, (juce::uint8)100)}, (int)(0.5 * rate), rate);
            const double f = measureFrequency(out.left, rate, noteFrequency(note), (size_t)(0.05 * rate),
                                              (size_t)(0.4 * rate));
            EXPECT_NEAR(centsBetween(f, noteFrequency(note)), 0.0, 3.0);
            EXPECT_EQ(out.left, out.right);
        }
}

TEST(JX10Synth, PeriodOfNote69IsAbout50Samples)
{
    vxmJX10 engine;
    plain(engine);
    engine.setSampleRate(44100.0f);
    engine.noteOn(69, 100);
    // 44100 / 50.11 ≈ 880, twice A4's 440 Hz. The glide target starts equal to the period because
    // plain() leaves no glide pending.
    EXPECT_NEAR(engine.getVoice(0).period, 50.11f, 0.01f);
    EXPECT_NEAR(engine.getVoice(0).glideTarget, 50.11f, 0.01f);
}

TEST(JX10Synth, PitchBendMovesTwoSemitonesOnSoundingNotes)
{
    // Full up (16383) and full down (0) are sent at block 20, after the note starts at block 0.
    // 120 blocks of 256 give 30720 samples, and the measurement starts at sample 8192, after the
    // bend at 5120.
    for (int bend : {16383, 0})
    {
        JX10Synth jx;
        plain(jx.engine);
        jx.prepareToPlay(44100.0, 256);
        RenderedAudio out;
        juce::AudioBuffer<float> buffer(2, 256);
        for (int block = 0; block < 120; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent(MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
            if (block == 20)
                midi.addEvent(MidiMessage::pitchWheel(1, bend), 0);
            jx.renderBlock(buffer, midi, nullptr);
            out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 256);
        }
        // The expected pitch is the note times 2^(±2/12), about 1.1225 times up or 0.891 times
        // down.
        const double expected = noteFrequency(60) * std::pow(2.0, (bend > 8192 ? 2.0 : -2.0) / 12.0);
        const double f = measureFrequency(out.left, 44100.0, expected, 8192, 16384);
        EXPECT_NEAR(centsBetween(f, expected), 0.0, 3.0) << bend;
    }
}

TEST(JX10Synth, VelocitySetsLevelUnlessSwitchedOff)
{
    // Parameter 10 sets how much velocity matters. At 0.5, velocity 120 must be over twice as loud
    // as 30. At 0, every velocity gives the same level, and that level equals velocity 80 at 0.5.
    auto level = [](int velocity, float velocityToFilter)
    {
        JX10Synth jx;
        plain(jx.engine);
        jx.engine.setParameter(10, velocityToFilter);
        return rms(renderSynth(jx, {MidiMessage::noteOn(1, 60, (juce::uint8)velocity)}, 8192).left, 2048,
                   6144);
    };
    EXPECT_GT(level(120, 0.5f), 2.0f * level(30, 0.5f));
    EXPECT_FLOAT_EQ(level(120, 0.0f), level(30, 0.0f));
    EXPECT_FLOAT_EQ(level(80, 0.5f), level(30, 0.0f));

    JX10Synth jx;
    // 0.04 falls in the range that reads OFF, and the padding spaces are part of the expected
    // text.
    jx.getParameters()[10]->setValue(0.04f);
    EXPECT_EQ(jx.getParameters()[10]->getCurrentValueAsText(), "   OFF   % ");
}

TEST(JX10Synth, NoteOffReleasesAndTheSustainPedalHolds)
{
    // RMS over the last 4410 of 22050 samples. A note-off must drop it under 1 % of the held
    // level, and a pedal pressed first keeps it exactly.
    auto tail = [](std::vector<MidiMessage> messages)
    {
        JX10Synth jx;
        plain(jx.engine);
        return rms(renderSynth(jx, messages, 22050).left, 17640, 4410);
    };
    const auto on = MidiMessage::noteOn(1, 60, (juce::uint8)90);
    const float held = tail({on});
    EXPECT_GT(held, 0.01f);
    EXPECT_LT(tail({on, MidiMessage::noteOff(1, 60)}), 0.01f * held);
    EXPECT_FLOAT_EQ(tail({MidiMessage::controllerEvent(1, 64, 127), on, MidiMessage::noteOff(1, 60)}), held);

    vxmJX10 engine;
    plain(engine);
    // On the engine, a note-off under the pedal marks voice 0 with note −1 and leaves its level
    // target at 2. Lifting the pedal then sets note 0 and level target 0.
    processEngine(engine, {MidiMessage::controllerEvent(1, 64, 127), on});
    processEngine(engine, {MidiMessage::noteOff(1, 60)});
    EXPECT_EQ(engine.getVoice(0).note, -1);
    EXPECT_EQ(engine.getVoice(0).levelTarget, 2.0f);
    processEngine(engine, {MidiMessage::controllerEvent(1, 64, 0)});
    EXPECT_EQ(engine.getVoice(0).note, 0);
    EXPECT_EQ(engine.getVoice(0).levelTarget, 0.0f);
}

TEST(JX10Synth, MonoModeKeepsAStackOfHeldNotes)
{
    vxmJX10 engine;
    plain(engine);
    // 0.55 selects mode 4, MONO.
    engine.setParameter(3, 0.55f);
    ASSERT_EQ(engine.getMode(), 4);
    processEngine(engine,
                  {MidiMessage::noteOn(1, 60, (juce::uint8)100), MidiMessage::noteOn(1, 64, (juce::uint8)100),
                   MidiMessage::noteOn(1, 67, (juce::uint8)100)},
                  2000);
    // Held notes stack in voices 0 to 2, newest first, and only voice 0 sounds; voices 1 to 7 stay
    // at level zero.
    EXPECT_EQ(engine.getVoice(0).note, 67);
    EXPECT_EQ(engine.getVoice(1).note, 64);
    EXPECT_EQ(engine.getVoice(2).note, 60);
    for (int v = 1; v < 8; ++v)
        EXPECT_EQ(engine.getVoice(v).level, 0.0f) << "voice " << v << " sounds";
    const float target = engine.getVoice(0).levelTarget;
    ASSERT_LT(target, 2.0f); // past the attack

    const struct
    {
        int release, expected;
    } steps[] = {{67, 64}, {64, 60}};
    // Releasing the top note returns voice 0 to the next held note. The level target is unchanged,
    // so there is no new attack, and the period is already at its target, so there is no glide.
    for (const auto& s : steps)
    {
        processEngine(engine, {MidiMessage::noteOff(1, s.release)});
        EXPECT_EQ(engine.getVoice(0).note, s.expected);
        EXPECT_EQ(engine.getVoice(0).levelTarget, target) << "no new attack";
        EXPECT_NEAR(engine.getVoice(0).period, engine.getVoice(0).glideTarget, 1e-3f);
    }
    // Releasing the last held note clears voice 0 to note 0 with level target 0.
    processEngine(engine, {MidiMessage::noteOff(1, 60)});
    EXPECT_EQ(engine.getVoice(0).note, 0);
    EXPECT_EQ(engine.getVoice(0).levelTarget, 0.0f);
}

TEST(JX10Synth, GlideModesAndTheirNames)
{
    const struct
    {
        float value;
        int mode;
        const char* text;
    } cases[] = {{0.0f, 0, "POLY      "},  {0.26f, 2, "P-LEGATO  "}, {0.4f, 3, "P-GLIDE   "},
                 {0.55f, 4, "MONO      "}, {0.8f, 6, "M-LEGATO  "},  {1.0f, 7, "M-GLIDE   "}};
    // Each value maps to a mode number, and each mode name is padded to ten characters.
    for (const auto& c : cases)
    {
        JX10Synth jx;
        jx.getParameters()[3]->setValue(c.value);
        EXPECT_EQ(jx.engine.getMode(), c.mode);
        EXPECT_EQ(jx.getParameters()[3]->getCurrentValueAsText(), c.text);
    }
    // M-GLIDE glides from the last note even with no key held.
    vxmJX10 engine;
    plain(engine);
    engine.setParameter(3, 1.0f);
    engine.setParameter(4, 0.5f);
    // Note 48 is played and released in one block, then note 60 starts in a one-sample block. A
    // period still about twice its target, an octave below, shows the glide starts from 48.
    processEngine(engine, {MidiMessage::noteOn(1, 48, (juce::uint8)100), MidiMessage::noteOff(1, 48)});
    processEngine(engine, {MidiMessage::noteOn(1, 60, (juce::uint8)100)}, 1);
    EXPECT_NEAR(engine.getVoice(0).period / engine.getVoice(0).glideTarget, 2.0f, 0.01f);
}

TEST(JX10Synth, ProgramChangesAndAllNotesOff)
{
    vxmJX10 engine;
    // Program 45 is past the 45 programs, 0 to 44, and leaves program 0 current. Program 6, Mono
    // Glide, loads and selects mode 7, M-GLIDE.
    processEngine(engine, {MidiMessage::programChange(1, 45)});
    EXPECT_EQ(engine.programs.getCurrent(), 0);
    processEngine(engine, {MidiMessage::programChange(1, 6)});
    EXPECT_EQ(engine.programs.getCurrent(), 6);
    EXPECT_EQ(engine.programs.getName(6), "Mono Glide");
    EXPECT_EQ(engine.getMode(), 7);

    processEngine(engine,
                  {MidiMessage::controllerEvent(1, 64, 127), MidiMessage::noteOn(1, 60, (juce::uint8)100)});
    // All-notes-off with the pedal down still clears the sustain and silences voice 0 at once,
    // setting level 0 and note 0.
    processEngine(engine, {MidiMessage::allNotesOff(1)});
    EXPECT_FALSE(engine.isSustained());
    EXPECT_EQ(engine.getVoice(0).level, 0.0f);
    EXPECT_EQ(engine.getVoice(0).note, 0);
}

TEST(JX10Synth, FortyNoteEventsPerBlockAreKept)
{
    // With 39 note-offs, the note-on is the 40th event, is kept and sounds. With 40 note-offs it
    // is the 41st, is dropped, and voice 0 stays at note 0.
    for (int offs : {39, 40})
    {
        vxmJX10 engine;
        plain(engine);
        std::vector<float> l(512), r(512);
        float* outputs[] = {l.data(), r.data()};
        juce::MidiBuffer midi;
        for (int i = 0; i < offs; ++i)
            midi.addEvent(MidiMessage::noteOff(1, 1), 0);
        midi.addEvent(MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
        engine.process(nullptr, outputs, 512, midi);
        EXPECT_EQ(engine.getVoice(0).note, offs < 40 ? 60 : 0) << offs;
    }
}

TEST(JX10Synth, ValueTextsNamesProgramsAndGroups)
{
    const struct
    {
        int parameter;
        float value;
        const char* text;
    } texts[] = {{0, 0.5f, "  75:25 % "},  {1, 0.25f, "-12 semi "},   {2, 0.5f, "0.0 cent "},
                 {2, 1.0f, "50.0 cent "},  {5, 1.0f, "36.00 semi "},  {8, 0.75f, "50.0 % "},
                 {19, 0.81f, "5.312 Hz "}, {20, 0.75f, "     50 % "}, {20, 0.25f, "PWM  50 % "},
                 {22, 0.5f, "0  "},        {22, 1.0f, "2  "},         {23, 0.5f, "0.0 cent "}};
    // Each text comes from a fresh synth and keeps the engine's padding. For example, parameter 20
    // below the middle gains a PWM prefix.
    for (const auto& t : texts)
    {
        JX10Synth jx;
        jx.getParameters()[t.parameter]->setValue(t.value);
        EXPECT_EQ(jx.getParameters()[t.parameter]->getCurrentValueAsText(), t.text) << t.parameter;
    }

    JX10Synth jx;
    EXPECT_EQ(jx.getName(), "VXM JX10");
    ASSERT_EQ(jx.getParameters().size(), 24);
    EXPECT_EQ(jx.getParameters()[0]->getName(100), "OSC Mix ");
    EXPECT_EQ(jx.getParameters()[23]->getName(100), "Tuning  ");
    ASSERT_EQ(jx.getNumPrograms(), 45);
    const std::pair<int, const char*> names[] = {{0, "Solid Backing"},
                                                 {13, "303 Saw Bass"},
                                                 {28, "Leslie Organ"},
                                                 {36, "Power PWM"},
                                                 {44, "Squelchy Frog"}};
    for (const auto& [p, name] : names)
        EXPECT_EQ(jx.getProgramName(p), name);
    // Every program leaves parameter 23 (Tuning) at 0.5 and has a non-empty name.
    for (int p = 0; p < 45; ++p)
    {
        jx.setCurrentProgram(p);
        EXPECT_FLOAT_EQ(jx.getParameters()[23]->getValue(), 0.5f) << p;
        EXPECT_TRUE(jx.getProgramName(p).isNotEmpty());
    }
    // The listed values of "303 Saw Bass".
    const float saw[] = {0,     0.51f, 0.5f,  0.83f, 0.49f, 0.5f, 0.55f, 0.75f, 0.69f, 0.35f, 0.5f,  0,
                         0.56f, 0,     0.56f, 0,     0.8f,  1.0f, 0.24f, 0.26f, 0.49f, 0,     0.07f, 0.5f};
    // Loading program 13 must reproduce all 24 listed values.
    jx.setCurrentProgram(13);
    for (int i = 0; i < 24; ++i)
        EXPECT_FLOAT_EQ(jx.getParameters()[i]->getValue(), saw[i]) << i;

    // The six groups cover all 24 parameters once each. Group 6 is past the last and yields false
    // with an empty list.
    const std::vector<std::vector<int>> groups{{0, 1, 2},        {6, 7, 8, 9, 10}, {15, 16, 17, 18},
                                               {11, 12, 13, 14}, {3, 4, 5},        {19, 20, 21, 22, 23}};
    for (int g = 0; g < 7; ++g)
    {
        std::vector<int> indices;
        EXPECT_EQ(jx.getParameterGroup(g, indices), g < 6);
        EXPECT_EQ(indices, g < 6 ? groups[(size_t)g] : std::vector<int>{});
    }
}

TEST(JX10Synth, ASecondOscillatorTunedUpStaysPlayableUnderTheGlideBend)
{
    // Oscillator 2 two octaves up, notes starting three octaves above their pitch (Gld Bend at its top),
    // pulse-width mode, a resonant filter: a saved program that played a high note as "not a number".
    const float values[] = {1.0f,  1.0f, 0.0f, 0.0f, 0.4f, 1.0f, 1.0f, 0.5f, 0.67f, 0.12f, 0.13f, 0.25f,
                            0.33f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,  0.0f,  1.0f,  0.0f};
    // Each note is rendered for 4410 samples through the wrapper and every sample must be finite.
    // A separate engine with the same values then checks voice 0's period times detune.
    for (int note : {36, 60, 81, 100})
    {
        SCOPED_TRACE(testing::Message() << "note " << note);
        JX10Synth jx;
        for (int i = 0; i < 24; ++i)
            jx.engine.setParameter(i, values[i]);
        const auto out = renderSynth(jx, {MidiMessage::noteOn(1, note, (juce::uint8)100)}, 4410, 44100.0);
        EXPECT_TRUE(std::all_of(out.left.begin(), out.left.end(), [](float x) { return std::isfinite(x); }));
        // Each oscillator's cycle starts at three samples or more.
        vxmJX10 engine;
        for (int i = 0; i < 24; ++i)
            engine.setParameter(i, values[i]);
        engine.setSampleRate(44100.0f);
        engine.noteOn(note, 100);
        EXPECT_GE(engine.getVoice(0).period * engine.getVoice(0).detune, 3.0f);
    }
}
