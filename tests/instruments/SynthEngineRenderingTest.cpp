/*
 * Renders each engine for 60 blocks at 44.1 and 48 kHz from a scripted list of timed MIDI messages
 * and parameter edits, and folds every output sample into one 64-bit hash that must equal a pinned
 * value. renderChecksum drives the engine directly through setSampleRate, setParameter and
 * process, with no host layer in between. For each block it applies that block's edits, then
 * builds a MidiBuffer from that block's messages, then renders and hashes. expectRendering runs it
 * at both rates, and each TEST supplies a script and its two pinned hashes.
 */
#include "instruments/engines/DX10.h"
#include "instruments/engines/vxmJX10.h"

#include <gtest/gtest.h>

#include <cstring>

// Pins the exact output of the DX10 and JX10 engines over a fixed performance: program changes, pitch
// bend both ways, the modulation wheel, volume, sustain, voice stealing, all notes off, parameter edits
// between blocks and blocks of uneven length. Any change to how these engines sound, however small,
// changes the checksum; a deliberate change of sound updates the pinned value.
namespace
{
using juce::MidiMessage;

// A MIDI message delivered in the block numbered block; messages sharing a block take sample
// positions in list order.
struct TimedMessage
{
    int block;
    MidiMessage message;
};

// A setParameter(index, value) call made at the start of the block numbered block, before that
// block's MIDI is built.
struct ParameterEdit
{
    int block, index;
    float value;
};

// FNV-1a over the bits of every sample of both channels, block by block.
template <typename Engine>
juce::uint64 renderChecksum(float sampleRate, const std::vector<TimedMessage>& messages,
                            const std::vector<ParameterEdit>& edits, int numBlocks)
{
    Engine engine;
    engine.setSampleRate(sampleRate);
    // Sizes cycle with block % 5, so the 60 blocks hold twelve rounds of 949 samples, 11388 per
    // channel; the buffers are sized for the largest, 512.
    const int blockSizes[] = {256, 100, 17, 512, 64};
    std::vector<float> left(512), right(512);
    float* outputs[] = {left.data(), right.data()};
    // The standard 64-bit FNV-1a offset basis; 1099511628211 below is its prime.
    juce::uint64 hash = 14695981039346656037ull;
    auto mix = [&hash](float v)
    {
        juce::uint32 bits;
        // Copying the bits rather than converting the value makes 0.0 and -0.0, and different NaN
        // payloads, hash differently.
        std::memcpy(&bits, &v, 4);
        for (int b = 0; b < 4; ++b)
        {
            // Bytes are taken from the low end of the value, so the hash does not depend on the
            // host's byte order.
            hash ^= (bits >> (8 * b)) & 0xFFu;
            hash *= 1099511628211ull;
        }
    };
    for (int block = 0; block < numBlocks; ++block)
    {
        // Edits run in list order, so two edits of one index in the same block leave the later one
        // in force.
        for (const auto& edit : edits)
            if (edit.block == block)
                engine.setParameter(edit.index, edit.value);
        const int numSamples = blockSizes[block % 5];
        juce::MidiBuffer midi;
        int position = 0;
        for (const auto& m : messages)
            if (m.block == block)
                midi.addEvent(m.message, position++ % numSamples);
        engine.process(nullptr, outputs, numSamples, midi);
        for (int n = 0; n < numSamples; ++n)
        {
            // Left and right are interleaved sample by sample; hashing them in any other order
            // changes every pinned value.
            mix(left[(size_t)n]);
            mix(right[(size_t)n]);
        }
    }
    return hash;
}

template <typename Engine>
void expectRendering(const std::vector<TimedMessage>& messages, const std::vector<ParameterEdit>& edits,
                     juce::uint64 at44100, juce::uint64 at48000)
{
    EXPECT_EQ(renderChecksum<Engine>(44100.0f, messages, edits, 60), at44100) << "at 44100 Hz";
    EXPECT_EQ(renderChecksum<Engine>(48000.0f, messages, edits, 60), at48000) << "at 48000 Hz";
}

// These helpers all address MIDI channel 1.
MidiMessage on(int note, int velocity)
{
    return MidiMessage::noteOn(1, note, (juce::uint8)velocity);
}
MidiMessage off(int note)
{
    return MidiMessage::noteOff(1, note);
}
MidiMessage cc(int controller, int value)
{
    return MidiMessage::controllerEvent(1, controller, value);
}
MidiMessage program(int p)
{
    return MidiMessage::programChange(1, p);
}
MidiMessage bend(int position)
{
    // A 14-bit pitch-wheel position: 8192 is the centre, 0 full down, 16383 full up.
    return MidiMessage::pitchWheel(1, position);
}
MidiMessage pressure(int value)
{
    return MidiMessage::channelPressureChange(1, value);
}
} // namespace

TEST(SynthEngineRendering, DX10RendersExactlyAsPinned)
{
    // Controllers 1, 7, 64 and 123 are the modulation wheel, volume, sustain and all notes off; a
    // note-on with velocity 0 is MIDI's form of a note-off.
    std::vector<TimedMessage> messages = {
        {0, program(3)},   {0, on(60, 100)},  {0, on(64, 80)},  {0, cc(1, 64)},   {0, bend(11192)},
        {3, cc(64, 127)},  {3, off(60)},      {3, on(67, 127)}, {5, off(64)},     {5, off(67)},
        {5, cc(7, 90)},    {5, bend(3192)},   {8, cc(64, 0)},   {8, program(13)}, {12, cc(1, 127)},
        {16, cc(123, 0)},  {20, program(30)}, {20, on(72, 1)},  {22, on(72, 0)},  {24, program(21)},
        {24, on(36, 127)}, {24, bend(0)},     {30, off(36)},    {44, program(8)}, {44, bend(8192)},
        {44, on(52, 90)},  {46, on(52, 0)},   {50, cc(123, 0)}};
    // Nine more notes land in block 8, keys 40 to 56 at velocities 30 to 110, in the block where
    // the sustain pedal is lifted.
    for (int i = 0; i < 9; ++i)
        messages.push_back({8, on(40 + 2 * i, 30 + 10 * i)});
    const std::vector<ParameterEdit> edits = {{2, 4, 0.8f},   {2, 13, 0.9f},  {10, 4, 0.3f},
                                              {10, 15, 1.0f}, {34, 14, 0.7f}, {44, 9, 0.1f}};

    // If the sound is meant to change, rerun and copy the reported hashes in here; any other
    // mismatch is a change in rendering.
    expectRendering<DX10>(messages, edits, 5463309742247207909ull, 12455233280511052785ull);
}

TEST(SynthEngineRendering, JX10RendersExactlyAsPinned)
{
    std::vector<TimedMessage> messages = {
        {0, program(5)},   {0, on(60, 100)},  {0, on(63, 90)},   {0, on(67, 70)},  {0, cc(1, 40)},
        {0, bend(10192)},  {0, pressure(60)}, {0, cc(74, 80)},   {3, cc(71, 20)},  {3, cc(3, 30)},
        {3, cc(64, 127)},  {3, off(63)},      {5, off(60)},      {5, off(67)},     {5, on(70, 127)},
        {7, cc(64, 0)},    {9, on(48, 100)},  {9, on(52, 90)},   {9, on(55, 80)},  {11, off(55)},
        {11, off(52)},     {13, on(60, 100)}, {13, on(72, 110)}, {15, off(72)},    {15, off(60)},
        {15, off(48)},     {17, on(40, 50)},  {17, on(47, 50)},  {17, on(52, 50)}, {17, on(59, 50)},
        {19, bend(0)},     {19, cc(2, 100)},  {19, cc(16, 90)},  {25, cc(123, 0)}, {27, program(50)},
        {27, program(44)}, {27, on(64, 100)}, {35, off(64)},     {40, cc(7, 127)}, {40, bend(8192)},
        {40, on(45, 127)}, {46, off(45)}};
    for (int i = 0; i < 23; ++i)
    {
        // Each note-on in block 21 is followed by a note-off six semitones lower, i.e. two steps
        // back; the first two, for keys 24 and 27, release notes that were never struck.
        messages.push_back({21, on(30 + 3 * i, 20 + 4 * i)});
        messages.push_back({21, off(30 + 3 * i - 6)});
    }
    const std::vector<ParameterEdit> edits = {{9, 3, 0.6f},   {9, 4, 0.5f},   {13, 3, 0.95f}, {17, 3, 0.3f},
                                              {17, 20, 0.2f}, {17, 21, 0.5f}, {17, 10, 0.0f}, {21, 3, 0.0f},
                                              {21, 20, 0.8f}, {40, 4, 0.0f},  {40, 18, 0.0f}};

    expectRendering<vxmJX10>(messages, edits, 1974198059499836889ull, 15259675445380213469ull);
}
