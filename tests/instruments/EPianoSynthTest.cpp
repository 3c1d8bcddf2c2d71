/*
 * Tests the electric-piano synth in two ways: through the EPianoSynth wrapper, rendered with the
 * shared renderSynth helper, and directly on its vxmEPiano engine, whose voices are read after
 * noteOn or after one processed MIDI block. Cases cover pitch across keys and rates, velocity
 * layers and level, key groups against hardness, release and sustain pedal, all-notes-off,
 * polyphony with voice stealing, and modulation as pan or tremolo. They also cover ignored pitch
 * bend, value texts, programs, groups and the sample zone layout. Each case builds a fresh synth,
 * so no state carries from one check to the next.
 */
#include "instruments/engines/EPianoSynth.h"
#include "SynthEngineSupport.h"

#include <gtest/gtest.h>

namespace
{
using juce::MidiMessage;

// Runs one engine block with null inputs and every message at offset 0, then discards the audio;
// callers inspect the engine state left behind.
void processEngine(vxmEPiano& engine, std::initializer_list<MidiMessage> messages, int numSamples = 64)
{
    std::vector<float> l((size_t)numSamples), r((size_t)numSamples);
    float* outputs[] = {l.data(), r.data()};
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent(m, 0);
    engine.process(nullptr, outputs, numSamples, midi);
}
} // namespace

TEST(EPianoSynth, NotesSoundAtTheirPitchAcrossTheKeyboard)
{
    // Every rate, note and velocity gets a fresh synth. Pitch is measured on the left channel from
    // 80 ms into a half-second render, past the attack, and must be within 2 cents of the note.
    for (double rate : {44100.0, 48000.0})
        for (int note : {33, 36, 40, 45, 52, 60, 64, 69, 77, 84, 92, 96, 103})
            for (int velocity : {30, 70, 110})
            {
                SCOPED_TRACE(testing::Message()
                             << "note " << note << " velocity " << velocity << " at " << rate);
                EPianoSynth epiano;
                // Parameter 10, whose value text is in cents, is zeroed so it adds no offset to
                // the measured pitch.
                epiano.engine.setParameter(10, 0.0f);
                const auto out = renderSynth(epiano, {MidiMessage::noteOn(1, note, (juce::uint8)velocity)},
                                             (int)(0.5 * rate), rate);
                const double f = measureFrequency(out.left, rate, noteFrequency(note), (size_t)(0.08 * rate),
                                                  (size_t)(0.4 * rate));
                EXPECT_NEAR(centsBetween(f, noteFrequency(note)), 0.0, 2.0);
            }
}

TEST(EPianoSynth, VelocityChoosesLayerAndLevel)
{
    // Layer boundaries: velocities up to 48 use layer 0, 49 to 80 use layer 1, and 81 and above
    // use layer 2.
    const struct
    {
        int velocity, layer;
    } cases[] = {{1, 0}, {48, 0}, {49, 1}, {80, 1}, {81, 2}, {127, 2}};
    const auto* zones = EPianoWaveform::get().zones();
    for (const auto& c : cases)
    {
        vxmEPiano engine;
        engine.noteOn(60, c.velocity);
        // Note 60 at default hardness falls in key group 4, whose zones start at index 12, with
        // three zones per group, one per layer. For velocity 127 the expected level is 6 ×
        // 0.9906^1.5 ≈ 5.92.
        EXPECT_EQ(engine.getVoice(0).position, zones[12 + c.layer].start) << c.velocity;
        // The voice stops one sample before the zone's end index.
        EXPECT_EQ(engine.getVoice(0).end, zones[12 + c.layer].end - 1) << c.velocity;
        // Level (2e + 3) (0.0078 v)^e with the default exponent 1.5.
        EXPECT_NEAR(engine.getVoice(0).envelope, 6.0 * std::pow(0.0078 * c.velocity, 1.5), 1e-5);
    }
    // RMS of the first 8192 samples; the envelope scales as velocity^1.5, so doubling velocity
    // gives about 2.8 times, and the test asks for more than 1.5 times.
    auto level = [](int velocity)
    {
        EPianoSynth epiano;
        return rms(renderSynth(epiano, {MidiMessage::noteOn(1, 60, (juce::uint8)velocity)}, 8192).left, 0,
                   8192);
    };
    EXPECT_GT(level(100), 1.5f * level(50));
}

TEST(EPianoSynth, KeyGroupsFollowHardness)
{
    const auto* zones = EPianoWaveform::get().zones();
    const struct
    {
        float hardness;
        int note, group;
    } cases[] = {{0.5f, 39, 0}, {0.5f, 40, 1}, {0.5f, 93, 9}, {0.5f, 94, 10}, {0.0f, 33, 0},
                 {0.0f, 34, 1}, {1.0f, 45, 0}, {1.0f, 46, 1}, {0.5f, 127, 10}};
    // At hardness 0.5 the group changes between notes 39 and 40 and between 93 and 94. Hardness 0
    // moves the first boundary down to 33/34 and hardness 1 moves it up to 45/46. Note 127 stays
    // in the top group, 10.
    for (const auto& c : cases)
    {
        vxmEPiano engine;
        engine.setParameter(2, c.hardness);
        engine.noteOn(c.note, 30);
        // Velocity 30 picks layer 0, so the voice starts at the group's first zone, index 3 ×
        // group.
        EXPECT_EQ(engine.getVoice(0).position, zones[3 * c.group].start) << c.note << " at " << c.hardness;
    }
}

TEST(EPianoSynth, NoteOffReleasesAndTheSustainPedalHolds)
{
    // RMS of the last 4410 of 22050 samples, long after a note-off sent at the start.
    auto tail = [](std::vector<MidiMessage> messages)
    {
        EPianoSynth epiano;
        return rms(renderSynth(epiano, messages, 22050).left, 17640, 4410);
    };
    const auto on = MidiMessage::noteOn(1, 60, (juce::uint8)90);
    const float held = tail({on});
    // Both a note-off and a note-on with velocity 0 must bring the tail below 5 % of the held
    // note.
    EXPECT_LT(tail({on, MidiMessage::noteOff(1, 60)}), 0.05f * held);
    EXPECT_LT(tail({on, MidiMessage::noteOn(1, 60, (juce::uint8)0)}), 0.05f * held);
    // With the pedal pressed first, the note-off changes nothing, and the tail equals the held
    // note exactly.
    EXPECT_FLOAT_EQ(tail({MidiMessage::controllerEvent(1, 64, 127), on, MidiMessage::noteOff(1, 60)}), held);

    // A voice released under the pedal is marked 128 and no later note-off reaches it.
    vxmEPiano engine;
    processEngine(engine, {MidiMessage::controllerEvent(1, 64, 127), on, MidiMessage::noteOff(1, 60)});
    EXPECT_EQ(engine.getVoice(0).note, 128);
    // The factor is recorded under the pedal; neither lifting the pedal nor a second note-off for
    // 60 may change it, because the voice no longer answers to note 60.
    const float factor = engine.getVoice(0).envelopeFactor;
    processEngine(engine, {MidiMessage::controllerEvent(1, 64, 0), MidiMessage::noteOff(1, 60)});
    EXPECT_FALSE(engine.isSustained());
    EXPECT_EQ(engine.getVoice(0).envelopeFactor, factor);
}

TEST(EPianoSynth, AllNotesOffFadesAndClearsTheSustain)
{
    vxmEPiano engine;
    // Controller 123 arrives after a pedal-down and two notes. It must clear the sustain and set
    // each sounding voice's envelope factor to exactly 0.99, a fade rather than a cut.
    processEngine(engine,
                  {MidiMessage::controllerEvent(1, 64, 127), MidiMessage::noteOn(1, 60, (juce::uint8)90),
                   MidiMessage::noteOn(1, 67, (juce::uint8)90), MidiMessage::controllerEvent(1, 123, 5)});
    EXPECT_FALSE(engine.isSustained());
    EXPECT_EQ(engine.getVoice(0).envelopeFactor, 0.99f);
    EXPECT_EQ(engine.getVoice(1).envelopeFactor, 0.99f);
}

TEST(EPianoSynth, PolyphonyLimitsVoicesAndStealsTheQuietest)
{
    const struct
    {
        float polyphony;
        int limit;
    } cases[] = {{0.0f, 1}, {0.5f, 16}, {1.0f, 32}};
    // Polyphony values 0, 0.5 and 1 give limits of 1, 16 and 32. One note more than the limit is
    // played, the middle one quiet; for limit 16, notes 40 to 56 play, note 48 in voice 8 has
    // velocity 20, and note 56 must take voice 8.
    for (const auto& c : cases)
    {
        vxmEPiano engine;
        engine.setParameter(8, c.polyphony);
        EXPECT_EQ(engine.getVoiceLimit(), c.limit);
        for (int i = 0; i < c.limit + 1; ++i)
            engine.noteOn(40 + i, i == c.limit / 2 ? 20 : 100);
        EXPECT_EQ(engine.getActiveVoices(), c.limit);
        EXPECT_EQ(engine.getVoice(c.limit / 2).note, 40 + c.limit);
    }
}

TEST(EPianoSynth, ModulationPansOrTremolos)
{
    const struct
    {
        float modulation;
        const char* text;
        float left, right;
    } cases[] = {
        {0.25f, "Pan 50 %", -0.5f, 0.5f}, {0.75f, "Trem 50 %", 0.5f, 0.5f}, {0.5f, "Pan 0 %", 0.0f, -0.0f}};
    // Below 0.5 gives auto-pan with opposite channel depths; above 0.5 gives tremolo with equal
    // depths. Both 0.25 and 0.75 read 50 %, and 0.5 gives zero depth on both sides.
    for (const auto& c : cases)
    {
        EPianoSynth epiano;
        epiano.getParameters()[4]->setValue(c.modulation);
        EXPECT_EQ(epiano.getParameters()[4]->getCurrentValueAsText(), c.text);
        EXPECT_FLOAT_EQ(epiano.engine.getLeftDepth(), c.left);
        EXPECT_FLOAT_EQ(epiano.engine.getRightDepth(), c.right);
    }
    // Auto-pan moves the channels against each other; tremolo moves them together.
    auto correlation = [](float modulation)
    {
        EPianoSynth epiano;
        epiano.getParameters()[4]->setValue(modulation);
        epiano.getParameters()[7]->setValue(0.0f);
        const auto out = renderSynth(epiano, {MidiMessage::noteOn(1, 60, (juce::uint8)100)}, 44100);
        // Envelope of each channel over 10 ms windows, compared after removing their means.
        std::vector<double> a, b;
        // The one-second render yields 100 windows, one RMS value per window and channel.
        for (size_t i = 0; i + 441 <= out.left.size(); i += 441)
        {
            a.push_back(rms(out.left, i, 441));
            b.push_back(rms(out.right, i, 441));
        }
        double ma = 0, mb = 0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            ma += a[i] / a.size();
            mb += b[i] / b.size();
        }
        double sab = 0, saa = 0, sbb = 0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            sab += (a[i] - ma) * (b[i] - mb);
            saa += (a[i] - ma) * (a[i] - ma);
            sbb += (b[i] - mb) * (b[i] - mb);
        }
        // Pearson correlation, the covariance over the product of the deviations, with the 1/n
        // factors cancelling. Pan should come near −1 and tremolo near +1; the test only asks for
        // beyond ∓0.5.
        return sab / std::sqrt(saa * sbb);
    };
    EXPECT_LT(correlation(0.0f), -0.5);
    EXPECT_GT(correlation(1.0f), 0.5);
}

TEST(EPianoSynth, IgnoresPitchBend)
{
    auto render = [](bool bend)
    {
        EPianoSynth epiano;
        std::vector<MidiMessage> messages{MidiMessage::noteOn(1, 64, (juce::uint8)80)};
        // A full downward pitch-wheel message is sent before the note, and the output must match
        // the unbent render sample for sample.
        if (bend)
            messages.insert(messages.begin(), MidiMessage::pitchWheel(1, 0));
        return renderSynth(epiano, messages, 4096).left;
    };
    EXPECT_EQ(render(true), render(false));
}

TEST(EPianoSynth, ValueTextsLabelsProgramsAndGroups)
{
    const struct
    {
        int parameter;
        float value;
        const char* text;
    } texts[] = {{0, 0.5f, "50 %"},      {2, 0.0f, "-50 %"},        {3, 1.0f, "50 %"},
                 {5, 0.65f, "4.19 Hz"},  {5, 0.0f, "0.07 Hz"},      {6, 0.25f, "25 %"},
                 {7, 0.5f, "100 %"},     {8, 0.0f, "1 voices"},     {8, 0.5f, "16 voices"},
                 {9, 0.75f, "25 cents"}, {10, 0.146f, "1.1 cents"}, {11, 0.5f, "50.0 %"}};
    // Each text comes from a fresh synth. For example, parameter 8 at 0 reads "1 voices", matching
    // the polyphony limits, and parameter 2 at 0 reads "-50 %".
    for (const auto& t : texts)
    {
        EPianoSynth epiano;
        epiano.getParameters()[t.parameter]->setValue(t.value);
        EXPECT_EQ(epiano.getParameters()[t.parameter]->getCurrentValueAsText(), t.text) << t.parameter;
    }
    EPianoSynth epiano;
    EXPECT_EQ(epiano.getName(), "vxm EPiano");
    EXPECT_EQ(epiano.getParameters()[11]->getName(100), "Overdrive");
    // Looking up index 40, past the last parameter, still returns Overdrive, the name of parameter
    // 11.
    EXPECT_EQ(epiano.engine.getParameterName(40), "Overdrive");
    const char* names[] = {"vxm EPiano", "Bright", "Mellow", "Autopan", "Tremolo"};
    ASSERT_EQ(epiano.getNumPrograms(), 5);
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(epiano.getProgramName(p), names[p]);
    epiano.setCurrentProgram(1);
    // Program 1, Bright, sets parameter 3 to 0.8.
    EXPECT_FLOAT_EQ(epiano.getParameters()[3]->getValue(), 0.8f);
    // The six groups cover all twelve parameters once each, with Overdrive (11) grouped with 6 and
    // 7. Asking for group 6 returns false and leaves the list empty.
    const std::vector<std::vector<int>> groups{{0, 1}, {2, 3}, {4, 5}, {6, 7, 11}, {8}, {9, 10}};
    for (int g = 0; g < 7; ++g)
    {
        std::vector<int> indices;
        EXPECT_EQ(epiano.getParameterGroup(g, indices), g < 6);
        EXPECT_EQ(indices, g < 6 ? groups[(size_t)g] : std::vector<int>{});
    }
}

TEST(EPianoSynth, ZoneLayoutKeepsItsRootsAndSmoothLoops)
{
    const auto& waveform = EPianoWaveform::get();
    // Each generated zone must keep the layout's root, upper key, start and end. Its loop length
    // may differ by at most half a period plus one, where the period is 32000 divided by the
    // frequency of the root of the group's first zone.
    for (int z = 0; z < EPianoWaveform::numZones; ++z)
    {
        const auto& zone = waveform.zones()[z];
        const auto& laid = EPianoWaveform::layout[z];
        EXPECT_EQ(zone.root, laid.root);
        EXPECT_EQ(zone.upperKey, laid.upperKey);
        EXPECT_EQ(zone.start, laid.start);
        EXPECT_EQ(zone.end, laid.end);
        const double period = 32000.0 / noteFrequency(waveform.zones()[z - z % 3].root);
        EXPECT_LE(std::abs(zone.loopLength - laid.loopLength), period / 2 + 1) << z;
        const int16_t* w = waveform.samples();
        // The sample at the loop end must equal the sample one loop length earlier within one
        // step, so the jump back does not click.
        EXPECT_NEAR(w[zone.end], w[zone.end - zone.loopLength], 1) << z;
    }
    // Zones 27 and 28 share both their start and their loop length.
    EXPECT_EQ(waveform.zones()[27].start, waveform.zones()[28].start);
    EXPECT_EQ(waveform.zones()[27].loopLength, waveform.zones()[28].loopLength);
}
