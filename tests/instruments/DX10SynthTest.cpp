/*
 * Tests the DX10 engine in two ways: through DX10Synth, rendered with renderSynth and measured as
 * audio, and as a bare DX10 driven by processEngine so that its voice fields can be read directly.
 * The tests cover pitch, pitch bend, velocity, release and sustain, voice stealing, program
 * changes, parameter texts and groups, and the DC level of a chord. pureCarrier runs before every
 * pitch measurement.
 */
#include "instruments/engines/DX10Synth.h"
#include "SynthEngineSupport.h"

#include <gtest/gtest.h>

namespace
{
using juce::MidiMessage;

// The carrier alone: no modulation, no vibrato, sustained.
void pureCarrier(DX10& engine)
{
    // Index 1 at 0.99 holds the decay, as the note-off test below shows.
    const std::pair<int, float> values[] = {{1, 0.99f}, {5, 0.0f},  {7, 0.0f}, {10, 0.0f},
                                            {11, 0.5f}, {12, 0.5f}, {14, 0.0f}};
    for (const auto& [index, value] : values)
        engine.setParameter(index, value);
}

std::vector<float> processEngine(DX10& engine, std::initializer_list<MidiMessage> messages,
                                 int numSamples = 64)
{
    // Both channels are filled with 7.0 so that any sample the engine fails to write shows up.
    std::vector<float> l((size_t)numSamples, 7.0f), r((size_t)numSamples, 7.0f);
    float* outputs[] = {l.data(), r.data()};
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent(m, 0);
    // There are no inputs. Every message sits at sample 0, so all of them take effect before the
    // first sample, and only the left channel is returned.
    engine.process(nullptr, outputs, numSamples, midi);
    return l;
}
} // namespace

TEST(DX10Synth, NotesSoundAtTheirPitchAcrossTheKeyboard)
{
    for (double rate : {44100.0, 48000.0})
        for (int note : {28, 36, 45, 52, 60, 69, 76, 84, 93, 100})
        {
            SCOPED_TRACE(testing::Message() << "note " << note << " at " << rate);
            DX10Synth dx;
            pureCarrier(dx.engine);
            const auto out =
                renderSynth(dx, {MidiMessage::noteOn(1, note, (juce::uint8)100)}, (int)(0.5 * rate), rate);
            // Frequency is measured from 50 ms to 400 ms of the 500 ms render, after the attack,
            // and must fall within 3 cents of the note.
            const double f = measureFrequency(out.left, rate, noteFrequency(note), (size_t)(0.05 * rate),
                                              (size_t)(0.4 * rate));
            EXPECT_NEAR(centsBetween(f, noteFrequency(note)), 0.0, 3.0);
            EXPECT_EQ(out.left, out.right);
        }
}

TEST(DX10Synth, PitchBendReachesTheNextNoteOnly)
{
    for (int bend : {16383, 0})
    {
        DX10Synth dx;
        pureCarrier(dx.engine);
        const auto out = renderSynth(
            dx, {MidiMessage::pitchWheel(1, bend), MidiMessage::noteOn(1, 60, (juce::uint8)100)}, 22050);
        // A bend of 16383 raises the pitch two semitones and 0 lowers it two, so the target is the
        // frequency of note 60 multiplied or divided by 2^(2/12), about 1.122.
        const double expected = noteFrequency(60) * std::pow(2.0, (bend > 8192 ? 2.0 : -2.0) / 12.0);
        EXPECT_NEAR(centsBetween(measureFrequency(out.left, 44100.0, expected, 2048, 16384), expected), 0.0,
                    3.0);

        DX10 engine;
        processEngine(engine, {MidiMessage::noteOn(1, 60, (juce::uint8)100)});
        // A bend that arrives after the note must leave the playing voice's step as it was.
        const float step = engine.getVoice(0).carrierStep;
        processEngine(engine, {MidiMessage::pitchWheel(1, bend)});
        EXPECT_EQ(engine.getVoice(0).carrierStep, step);
    }
}

TEST(DX10Synth, VelocitySetsLevelAndModulationDepth)
{
    DX10 engine;
    engine.setParameter(9, 1.0f);
    engine.noteOn(60, 30);
    engine.noteOn(62, 110);
    // Carrier level follows velocity plus 10: (110 + 10) / (30 + 10) = 3.
    EXPECT_NEAR(engine.getVoice(1).carrierLevel / engine.getVoice(0).carrierLevel, 120.0f / 40.0f, 1e-4f);
    // Modulator level follows the velocity itself, 110/30, times the exponential factor written
    // here.
    EXPECT_NEAR(engine.getVoice(1).modulatorLevel / engine.getVoice(0).modulatorLevel,
                110.0f / 30.0f * std::exp(0.057762265f * 2.0f), 1e-3f);

    auto level = [](int velocity)
    {
        DX10Synth dx;
        return rms(renderSynth(dx, {MidiMessage::noteOn(1, 60, (juce::uint8)velocity)}, 8192).left, 0, 8192);
    };
    // The rendered level at velocity 120 is more than twice the level at 30.
    EXPECT_GT(level(120), 2.0f * level(30));
}

TEST(DX10Synth, NoteOffReleasesAndDecayAbove098Holds)
{
    DX10 engine;
    engine.setParameter(1, 0.99f);
    processEngine(engine, {MidiMessage::noteOn(1, 60, (juce::uint8)100)}, 4410);
    const float level = engine.getVoice(0).carrierLevel;
    // A decay of 0.99 is above 0.98, so the factor is exactly 1 and the level stays put through
    // another 4410 samples.
    EXPECT_EQ(engine.getVoice(0).decayFactor, 1.0f);
    processEngine(engine, {}, 4410);
    EXPECT_EQ(engine.getVoice(0).carrierLevel, level);
    processEngine(engine, {MidiMessage::controllerEvent(1, 64, 127), MidiMessage::noteOff(1, 60)}, 64);
    // With the sustain pedal down, note-off marks the voice with 128 but keeps its level.
    EXPECT_EQ(engine.getVoice(0).note, 128);
    EXPECT_EQ(engine.getVoice(0).carrierLevel, level);

    DX10 released;
    released.setParameter(1, 0.99f);
    processEngine(released, {MidiMessage::noteOn(1, 60, (juce::uint8)100)}, 4410);
    // Without sustain, nothing is left playing one second after the note-off.
    processEngine(released, {MidiMessage::noteOff(1, 60)}, 44100);
    EXPECT_EQ(released.getActiveVoices(), 0);
    EXPECT_EQ(released.getVoice(0).carrierLevel, 0.0f);
}

TEST(DX10Synth, AllNotesOffFadesAndClearsTheSustain)
{
    DX10 engine;
    processEngine(engine, {MidiMessage::controllerEvent(1, 64, 127),
                           MidiMessage::noteOn(1, 60, (juce::uint8)100), MidiMessage::allNotesOff(1)});
    // All-notes-off lifts the pedal and puts each of the eight voices on the same 0.99 fade.
    EXPECT_FALSE(engine.isSustained());
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ(engine.getVoice(v).decayFactor, 0.99f);
}

TEST(DX10Synth, NinthNoteTakesTheQuietestVoice)
{
    DX10 engine;
    for (int i = 0; i < 8; ++i)
        engine.noteOn(50 + i, i == 5 ? 10 : 100);
    engine.noteOn(70, 100);
    EXPECT_EQ(engine.getVoice(5).note, 70);
    for (int i = 0; i < 8; ++i)
        if (i != 5)
        {
            EXPECT_EQ(engine.getVoice(i).note, 50 + i);
        }
}

TEST(DX10Synth, SilentBlocksDoNoVoiceWork)
{
    DX10 engine;
    const auto out = processEngine(engine, {}, 256);
    // Zeros replace the 7.0 fill: the engine writes silence even when no voice is active.
    EXPECT_EQ(out, std::vector<float>(256, 0.0f));
    EXPECT_EQ(engine.getActiveVoices(), 0);

    // A block with MIDI but no note still runs (and stays silent).
    const auto withMidi = processEngine(engine, {MidiMessage::controllerEvent(1, 1, 64)}, 256);
    EXPECT_EQ(withMidi, std::vector<float>(256, 0.0f));
}

TEST(DX10Synth, ProgramChangesOutsideTheTableAreIgnored)
{
    DX10 engine;
    // 22 is one past the last program (0 to 21), so the current program stays at 0.
    processEngine(engine, {MidiMessage::programChange(1, 22)});
    EXPECT_EQ(engine.programs.getCurrent(), 0);
    processEngine(engine, {MidiMessage::programChange(1, 7)});
    EXPECT_EQ(engine.programs.getCurrent(), 7);
    EXPECT_EQ(engine.programs.getName(7), "Harp");
}

TEST(DX10Synth, RatiosTextsNamesAndGroups)
{
    const struct
    {
        float value;
        float fine;
        const char* text;
    } fines[] = {{0.25f, 0.0125f, "0.013 ratio"},   {0.5f, 0.25f, "0.250 ratio"},
                 {0.6f, 0.3333333f, "0.333 ratio"}, {0.7f, 0.5f, "0.500 ratio"},
                 {0.8f, 0.6666667f, "0.667 ratio"}, {1.0f, 0.75f, "0.750 ratio"}};
    // Parameter 4 chooses the fine ratio in the steps shown in the table; the text rounds to three
    // places, so 0.0125 reads 0.013.
    for (const auto& f : fines)
    {
        DX10Synth dx;
        dx.getParameters()[4]->setValue(f.value);
        EXPECT_FLOAT_EQ(dx.engine.getFine(), f.fine);
        EXPECT_EQ(dx.getParameters()[4]->getCurrentValueAsText(), f.text);
    }
    const struct
    {
        int parameter;
        float value;
        const char* text;
    } texts[] = {{3, 1.0f, "40 ratio"}, {3, 0.23f, "2 ratio"},   {11, 0.5f, "0 "},      {11, 1.0f, "3 "},
                 {11, 0.0f, "-3 "},     {12, 0.75f, "50 cents"}, {15, 0.5f, "6.25 Hz"}, {0, 0.4f, "40 %"}};
    for (const auto& t : texts)
    {
        DX10Synth dx;
        dx.getParameters()[t.parameter]->setValue(t.value);
        EXPECT_EQ(dx.getParameters()[t.parameter]->getCurrentValueAsText(), t.text) << t.parameter;
    }

    DX10Synth dx;
    EXPECT_EQ(dx.getName(), "vxm DX10");
    ASSERT_EQ(dx.getParameters().size(), 16);
    EXPECT_EQ(dx.getParameters()[15]->getName(100), "LFO Rate");
    // Index -1 answers the name of the last parameter.
    EXPECT_EQ(dx.engine.getParameterName(-1), "LFO Rate");
    EXPECT_EQ(dx.getParameters()[12]->getName(100), "FineTune");
    ASSERT_EQ(dx.getNumPrograms(), 22);
    EXPECT_EQ(dx.getProgramName(0), "E.Piano Pad");
    EXPECT_EQ(dx.getProgramName(21), "Scratch");
    dx.setCurrentProgram(13);
    EXPECT_FLOAT_EQ(dx.getParameters()[0]->getValue(), 0.697f);

    const std::vector<std::vector<int>> groups{
        {0, 1, 2}, {3, 4}, {5, 6, 7, 8, 9, 14}, {13, 10, 15}, {11, 12}};
    // Five groups exist; asking for a sixth answers false and leaves the indices empty.
    for (int g = 0; g < 6; ++g)
    {
        std::vector<int> indices;
        EXPECT_EQ(dx.getParameterGroup(g, indices), g < 5);
        EXPECT_EQ(indices, g < 5 ? groups[(size_t)g] : std::vector<int>{});
    }
}

// Its FM puts a sideband on 0 Hz whenever the ratio is a whole number, as in the default program; the player
// mixes it at the default instrument gain of 0.5.
TEST(DX10Synth, AFullVelocityChordOfTheDefaultProgramCarriesNoDc)
{
    const double instrumentGain = 0.5;
    for (int octave : {-12, 0, 12})
    {
        DX10Synth dx;
        std::vector<MidiMessage> chord;
        for (int note : {40, 47, 52, 56, 59, 64})
            chord.push_back(MidiMessage::noteOn(1, note + octave, (juce::uint8)127));
        const auto out = renderSynth(dx, chord, 3 * 44100);
        double sum = 0.0;
        // The first 2205 samples, 50 ms at 44100, are skipped so that the attack does not count.
        const size_t attack = 2205;
        for (size_t i = attack; i < out.left.size(); ++i)
            sum += out.left[i];
        // The mean of the remaining samples, scaled by the instrument gain, must stay below 0.001.
        EXPECT_LT(std::abs(instrumentGain * sum / (double)(out.left.size() - attack)), 0.001) << octave;
        // The chord must still be audible, so a silent render cannot pass the DC check.
        EXPECT_GT(rms(out.left, 4410, 44100), 0.01f) << octave;
    }
}
