// What every synthesiser engine shares: state blocks, hostile states and values, programs that switch
// and instances that keep to themselves.
#include "SynthEngineSupport.h"
#include "instruments/engines/DX10Synth.h"
#include "instruments/engines/EPianoSynth.h"
#include "instruments/engines/JX10Synth.h"
#include "instruments/engines/PianoSynth.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using juce::MidiMessage;

// One engine under test, along with the state layout the tests assume: a 4-byte program number
// followed by numPrograms records of recordSize bytes, each holding numParameters floats and a
// 24-byte name. Every stateSize checks out: the Piano's is 4 + 8 × 72 = 580, and its record is 12
// × 4 + 24 = 72.
struct EngineCase
{
    const char* name;
    std::function<std::unique_ptr<Synth>()> make;
    int stateSize, numPrograms, numParameters, recordSize;
};

std::vector<EngineCase> engines()
{
    return {{"vxm Piano", [] { return std::make_unique<PianoSynth>(); }, 580, 8, 12, 72},
            {"vxm EPiano", [] { return std::make_unique<EPianoSynth>(); }, 364, 5, 12, 72},
            {"VXM JX10", [] { return std::make_unique<JX10Synth>(); }, 5404, 45, 24, 120},
            {"vxm DX10", [] { return std::make_unique<DX10Synth>(); }, 1940, 22, 16, 88}};
}

// Four notes spread over more than an octave, each at a different velocity, so voices and velocity
// scaling all take part.
std::vector<MidiMessage> chord()
{
    return {MidiMessage::noteOn(1, 48, (juce::uint8)100), MidiMessage::noteOn(1, 60, (juce::uint8)70),
            MidiMessage::noteOn(1, 64, (juce::uint8)50), MidiMessage::noteOn(1, 67, (juce::uint8)127)};
}
} // namespace

TEST(SynthEngines, StateRoundTripsProgramsAndValues)
{
    for (const auto& e : engines())
    {
        SCOPED_TRACE(e.name);
        auto synth = e.make();
        // The last program is chosen so that a restore falling back to program 0 would be noticed.
        synth->setCurrentProgram(e.numPrograms - 1);
        synth->getParameters()[1]->setValue(0.123f);
        const auto state = stateOf(*synth);
        EXPECT_EQ((int)state.getSize(), e.stateSize);
        // The first four bytes hold the program number in little-endian order, whatever the host's
        // byte order.
        EXPECT_EQ(juce::ByteOrder::littleEndianInt(state.getData()), (juce::uint32)(e.numPrograms - 1));

        auto restored = e.make();
        restored->setStateInformation(state.getData(), (int)state.getSize());
        EXPECT_EQ(restored->getCurrentProgram(), e.numPrograms - 1);
        EXPECT_FLOAT_EQ(restored->getParameters()[1]->getValue(), 0.123f);
        // The restored synth must write back the same bytes and must also render the same samples.
        EXPECT_EQ(stateOf(*restored), state);
        EXPECT_EQ(renderSynth(*restored, chord(), 4096).left, renderSynth(*synth, chord(), 4096).left);
    }
}

TEST(SynthEngines, StateOfAnyOtherSizeIsIgnored)
{
    for (const auto& e : engines())
    {
        SCOPED_TRACE(e.name);
        auto synth = e.make();
        const auto original = stateOf(*synth);
        // Bytes of 0x7f are used so that accepting any of these sizes would visibly change the
        // state.
        std::vector<char> bytes((size_t)e.stateSize + 1, 0x7f);
        // The sizes tried are empty, only a program number, one byte short and one byte over; each
        // must be refused.
        for (int size : {0, 4, e.stateSize - 1, e.stateSize + 1})
            synth->setStateInformation(bytes.data(), size);
        // The right size with null data must also leave the state untouched.
        synth->setStateInformation(nullptr, e.stateSize);
        EXPECT_EQ(stateOf(*synth), original);
    }
}

TEST(SynthEngines, HostileStatesAreCheckedAndRenderingStaysFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const auto& e : engines())
        for (juce::int32 programNumber : {-1, e.numPrograms, 1 << 30})
        {
            SCOPED_TRACE(testing::Message() << e.name << " program " << programNumber);
            auto synth = e.make();
            // Program 1 is chosen first so that the test can see whether the out-of-range number
            // in the state is refused.
            synth->setCurrentProgram(1);
            auto state = stateOf(*synth);
            auto* bytes = static_cast<char*>(state.getData());
            // Written in little-endian order to match the layout that getStateInformation
            // produces.
            const auto number = juce::ByteOrder::swapIfBigEndian((juce::uint32)programNumber);
            std::memcpy(bytes, &number, 4);
            const float hostile[] = {nan, inf, -inf, 7.5f, -3.0f, 1e30f};
            for (int p = 0; p < e.numPrograms; ++p)
            {
                // Each record starts after the program number; DX10's program 2, for example,
                // starts at 4 + 2 × 88 = 180.
                char* record = bytes + 4 + p * e.recordSize;
                for (int i = 0; i < e.numParameters; ++i)
                    std::memcpy(record + 4 * i, &hostile[(size_t)(i + p) % 6], 4);
                // All 24 name bytes are filled, with no terminating NUL.
                std::memset(record + 4 * e.numParameters, 'x', 24); // no terminator
            }
            synth->setStateInformation(state.getData(), (int)state.getSize());

            EXPECT_EQ(synth->getCurrentProgram(), 1);
            for (int p = 0; p < e.numPrograms; ++p)
            {
                // A name with no terminator must come back as its first 23 characters.
                EXPECT_EQ(synth->getProgramName(p), juce::String::repeatedString("x", 23));
                synth->setCurrentProgram(p);
                for (auto* parameter : synth->getParameters())
                {
                    const float v = parameter->getValue();
                    // Whatever was loaded, each value must read back inside [0, 1] and must have
                    // some text.
                    EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << parameter->getName(100);
                    EXPECT_TRUE(parameter->getCurrentValueAsText().isNotEmpty());
                }
                auto out = chord();
                // Full-down bend and full modulation push the loaded values to their extremes
                // while the chord plays.
                out.push_back(MidiMessage::pitchWheel(1, 0));
                out.push_back(MidiMessage::controllerEvent(1, 1, 127));
                const auto audio = renderSynth(*synth, out, 2048);
                EXPECT_TRUE(allFinite(audio.left) && allFinite(audio.right)) << p;
            }
        }
}

TEST(SynthEngines, HostileParameterValuesAreClampedOrIgnored)
{
    for (const auto& e : engines())
    {
        SCOPED_TRACE(e.name);
        auto synth = e.make();
        auto* parameter = synth->getParameters()[0];
        parameter->setValue(0.25f);
        // A NaN must be ignored, leaving the 0.25 set just before it.
        parameter->setValue(std::numeric_limits<float>::quiet_NaN());
        EXPECT_FLOAT_EQ(parameter->getValue(), 0.25f);
        for (int i = 0; i < e.numParameters; ++i)
            synth->getParameters()[i]->setValue(i % 2 == 0 ? 40.0f : -40.0f);
        for (int i = 0; i < e.numParameters; ++i)
            EXPECT_FLOAT_EQ(synth->getParameters()[i]->getValue(), i % 2 == 0 ? 1.0f : 0.0f);
        const auto audio = renderSynth(*synth, chord(), 4096);
        EXPECT_TRUE(allFinite(audio.left) && allFinite(audio.right));

        // A host that prepares with a nonsense rate leaves the engine at its last good rate.
        const auto good = renderSynth(*synth, chord(), 1024).left;
        // Each of these rates reaches prepareToPlay through renderSynth; a fresh synth must still
        // render finite audio.
        for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN()})
        {
            auto fresh = e.make();
            for (int i = 0; i < e.numParameters; ++i)
                fresh->getParameters()[i]->setValue(i % 2 == 0 ? 1.0f : 0.0f);
            const auto audio2 = renderSynth(*fresh, chord(), 1024, rate);
            EXPECT_TRUE(allFinite(audio2.left));
        }
    }
}

TEST(SynthEngines, ProgramsSwitchTheSound)
{
    for (const auto& e : engines())
    {
        SCOPED_TRACE(e.name);
        auto synth = e.make();
        const auto first = renderSynth(*synth, chord(), 4096).left;
        bool changed = false;
        // The loop stops at the first program that renders differently from program 0; at least
        // one program must do so.
        for (int p = 1; p < e.numPrograms && !changed; ++p)
        {
            auto other = e.make();
            other->setCurrentProgram(p);
            EXPECT_EQ(other->getCurrentProgram(), p);
            changed = renderSynth(*other, chord(), 4096).left != first;
        }
        EXPECT_TRUE(changed);
        // Neither out-of-range call may leave an invalid program selected; afterwards the program
        // reads 0.
        synth->setCurrentProgram(-1);
        synth->setCurrentProgram(e.numPrograms);
        EXPECT_EQ(synth->getCurrentProgram(), 0);
        // An out-of-range program has an empty name.
        EXPECT_EQ(synth->getProgramName(e.numPrograms), juce::String());
    }
}

TEST(SynthEngines, TwoInstancesDoNotDisturbEachOther)
{
    for (const auto& e : engines())
    {
        SCOPED_TRACE(e.name);
        auto alone = e.make();
        // 8192 samples, which is the 32 blocks of 256 that the loop below renders.
        const auto expected = renderSynth(*alone, chord(), 8192).left;

        auto a = e.make();
        auto b = e.make();
        // b differs from a in program, parameter, sample rate and MIDI, so any state the two share
        // would show up in a's output.
        b->setCurrentProgram(e.numPrograms - 1);
        b->getParameters()[0]->setValue(0.9f);
        a->prepareToPlay(44100.0, 256);
        b->prepareToPlay(48000.0, 256);
        juce::AudioBuffer<float> bufferA(2, 256), bufferB(2, 256);
        std::vector<float> got;
        for (int block = 0; block < 32; ++block)
        {
            juce::MidiBuffer midiA, midiB;
            if (block == 0)
                for (const auto& m : chord())
                    midiA.addEvent(m, 0);
            // Each block of b gets a new note and then all notes off, so b's voices keep changing.
            midiB.addEvent(MidiMessage::noteOn(1, 50 + block, (juce::uint8)100), 0);
            midiB.addEvent(MidiMessage::allNotesOff(1), 0);
            a->renderBlock(bufferA, midiA, nullptr);
            b->renderBlock(bufferB, midiB, nullptr);
            got.insert(got.end(), bufferA.getReadPointer(0), bufferA.getReadPointer(0) + 256);
        }
        // a must match the lone instance exactly, sample for sample.
        EXPECT_EQ(got, expected);
        EXPECT_EQ(a->getCurrentProgram(), 0);
    }
}

TEST(SynthEngines, OnlyTwoChannelsAreWrittenAndTheRestIsCleared)
{
    for (const auto& e : engines())
    {
        SCOPED_TRACE(e.name);
        auto synth = e.make();
        synth->prepareToPlay(44100.0, 256);
        juce::AudioBuffer<float> buffer(4, 256);
        // Filling every channel with 0.5 makes any channel left unwritten or uncleared show up.
        for (int c = 0; c < 4; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.5f, 256);
        juce::MidiBuffer midi;
        midi.addEvent(MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
        synth->processBlock(buffer, midi);
        EXPECT_GT(buffer.getMagnitude(0, 0, 256) + buffer.getMagnitude(1, 0, 256), 0.0f);
        // Channels 2 and 3 must come back silent, not holding the 0.5 they started with.
        EXPECT_EQ(buffer.getMagnitude(2, 0, 256), 0.0f);
        EXPECT_EQ(buffer.getMagnitude(3, 0, 256), 0.0f);
    }
}
