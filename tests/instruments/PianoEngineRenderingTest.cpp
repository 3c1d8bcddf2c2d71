#include "instruments/engines/vxmEPiano.h"
#include "instruments/engines/vxmPiano.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Pins the exact output of the two sampled-piano engines over one short performance: chords past the
// polyphony (so voices are stolen), releases with and without the sustain pedal, the modulation wheel,
// the muffling and volume controllers, all notes off, parameter and program edits between blocks and
// blocks of uneven length. Any change to how either engine sounds, however small, changes the digest;
// a deliberate change of sound updates the pinned value.
namespace
{
using juce::MidiMessage;

struct Step
{
    int block;
    MidiMessage message;
};

struct Edit
{
    int block, parameter;
    float value;
};

const std::vector<Step> performance = {{0, MidiMessage::noteOn(1, 60, (juce::uint8)100)},
                                       {0, MidiMessage::noteOn(2, 64, (juce::uint8)70)},
                                       {0, MidiMessage::noteOn(3, 67, (juce::uint8)127)},
                                       {2, MidiMessage::controllerEvent(1, 64, 127)},
                                       {2, MidiMessage::noteOff(1, 60)},
                                       {3, MidiMessage::controllerEvent(1, 1, 100)},
                                       {4, MidiMessage::noteOn(1, 96, (juce::uint8)50)},
                                       {5, MidiMessage::controllerEvent(1, 64, 0)},
                                       {5, MidiMessage::noteOn(1, 64, (juce::uint8)0)},
                                       {6, MidiMessage::controllerEvent(1, 67, 30)},
                                       {7, MidiMessage::controllerEvent(1, 7, 120)},
                                       {8, MidiMessage::noteOn(1, 30, (juce::uint8)90)},
                                       {9, MidiMessage::controllerEvent(1, 64, 100)},
                                       {10, MidiMessage::controllerEvent(1, 123, 0)},
                                       {11, MidiMessage::noteOn(1, 48, (juce::uint8)20)},
                                       {11, MidiMessage::noteOn(1, 108, (juce::uint8)110)},
                                       {12, MidiMessage::noteOff(1, 108)}};

const std::vector<Edit> edits = {{3, 2, 0.9f}, {6, 7, 1.0f}, {9, 11, 0.8f}, {11, 8, 0.0f}};

// A polynomial hash of the bits of both channels of every block, rendered at sampleRate after selecting
// program.
template <typename Engine> juce::uint64 renderDigest(float sampleRate, int program)
{
    Engine engine;
    engine.setSampleRate(sampleRate);
    engine.setProgram(program);
    for (int note = 30; note < 100; note += 3) // more notes than the polyphony allows
        engine.noteOn(note, 20 + note);
    const int blockSizes[] = {300, 1, 77, 512};
    std::vector<float> left(512), right(512);
    float* outputs[] = {left.data(), right.data()};
    juce::uint64 digest = 0;
    for (int block = 0; block < 18; ++block)
    {
        for (const auto& edit : edits)
            if (edit.block == block)
                engine.setParameter(edit.parameter, edit.value);
        juce::MidiBuffer midi;
        for (const auto& step : performance)
            if (step.block == block)
                midi.addEvent(step.message, 0);
        const int numSamples = blockSizes[block % 4];
        engine.process(nullptr, outputs, numSamples, midi);
        for (const auto* channel : {&left, &right})
            for (int n = 0; n < numSamples; ++n)
            {
                juce::uint32 bits;
                std::memcpy(&bits, &(*channel)[(size_t)n], 4);
                digest = digest * 1099511628211ull + bits;
            }
    }
    return digest;
}
} // namespace

TEST(PianoEngineRendering, BothEnginesRenderExactlyAsPinned)
{
    const struct
    {
        bool electric;
        float rate;
        int program;
        juce::uint64 expected;
    } cases[] = {{false, 44100.0f, 0, 2696613482238772891ull},
                 {false, 96000.0f, 4, 8049267085676563859ull},
                 {true, 44100.0f, 0, 16600665877767665912ull},
                 {true, 48000.0f, 3, 8658440294270551870ull}};
    for (const auto& c : cases)
    {
        const auto digest = c.electric ? renderDigest<vxmEPiano>(c.rate, c.program)
                                       : renderDigest<vxmPiano>(c.rate, c.program);
        EXPECT_EQ(digest, c.expected) << (c.electric ? "electric" : "acoustic") << " at " << c.rate;
    }
}
