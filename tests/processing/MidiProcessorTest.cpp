/*
 * Tests the MIDI pipeline of MidiProcessor: processMidi copies each input event to the output at
 * its position, while notes, pitch wheel and controllers go through overridable handlers that
 * write their own messages. Its queue hands added messages to a block at position zero. Events are
 * written as byte lists with positions; makeBuffer turns them into a juce::MidiBuffer and eventsOf
 * reads one back, so expectations compare as plain values. Parameterised cases cover each status
 * class, and a recording subclass shows what the handlers receive.
 */
#include "processing/MidiProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Bytes = std::vector<int>;

// One MIDI event as its bytes, held as ints so cases can be written as literals, and its sample
// position.
struct Event
{
    Bytes bytes;
    int position;

    bool operator==(const Event& other) const { return bytes == other.bytes && position == other.position; }
};

std::ostream& operator<<(std::ostream& os, const Event& e)
{
    os << "{";
    for (int b : e.bytes)
        os << std::hex << b << " ";
    // Resets to decimal, or the position and any later output on the stream would stay in hex.
    return os << std::dec << "@" << e.position << "}";
}

juce::MidiBuffer makeBuffer(const std::vector<Event>& events)
{
    juce::MidiBuffer buffer;
    for (const auto& e : events)
    {
        std::vector<juce::uint8> raw(e.bytes.begin(), e.bytes.end());
        buffer.addEvent(raw.data(), (int)raw.size(), e.position);
    }
    return buffer;
}

std::vector<Event> eventsOf(const juce::MidiBuffer& buffer)
{
    std::vector<Event> events;
    // Reads events in the buffer's order, which for equal positions is the order they were added.
    for (const auto meta : buffer)
        events.push_back({Bytes(meta.data, meta.data + meta.numBytes), meta.samplePosition});
    return events;
}

struct PipelineCase
{
    const char* name;
    std::vector<Event> in;
    std::vector<Event> out;
};

// Lets gtest name a failing case by its name rather than by dumping its fields.
void PrintTo(const PipelineCase& c, std::ostream* os)
{
    *os << c.name;
}

class MidiPipeline : public ::testing::TestWithParam<PipelineCase>
{
};

TEST_P(MidiPipeline, writesEachMessageAtItsEventsPositionInInputOrder)
{
    MidiProcessor processor;
    auto in = makeBuffer(GetParam().in);
    juce::MidiBuffer out;

    processor.processMidi(in, out, 5.8f);

    EXPECT_EQ(eventsOf(out), GetParam().out);
}

// Wheel values are LSB plus 128 times MSB, 0 to 16383 with 8192 at centre. A wheel goes to
// handleBend as semitones and comes back as a wheel, so wheelQuarterRoundTrips traces 0x20 * 128 =
// 4096, then (4096 / 16384 * 2 - 1) * 12 = -6 semitones, then 4096 again. The bottom value 0 comes
// back as 1 because the written wheel is limited there, and a note-on with velocity 0 leaves as a
// note-off on the same channel.
const PipelineCase pipelineCases[] = {
    {"noteOnKeepsVelocity", {{{0x92, 60, 100}, 0}}, {{{0x92, 60, 100}, 0}}},
    {"noteOnVelocityZeroBecomesNoteOff", {{{0x92, 60, 0}, 0}}, {{{0x82, 60, 0}, 0}}},
    {"noteOffDropsItsVelocity", {{{0x8f, 61, 64}, 3}}, {{{0x8f, 61, 0}, 3}}},
    {"wheelCentreStays", {{{0xe0, 0x00, 0x40}, 0}}, {{{0xe0, 0x00, 0x40}, 0}}},
    {"wheelTopStays", {{{0xe1, 0x7f, 0x7f}, 0}}, {{{0xe1, 0x7f, 0x7f}, 0}}},
    {"wheelBottomIsLimitedToOne", {{{0xe1, 0x00, 0x00}, 0}}, {{{0xe1, 0x01, 0x00}, 0}}},
    {"wheelOneStaysOne", {{{0xe1, 0x01, 0x00}, 0}}, {{{0xe1, 0x01, 0x00}, 0}}},
    {"wheelQuarterRoundTrips", {{{0xe5, 0x00, 0x20}, 0}}, {{{0xe5, 0x00, 0x20}, 0}}},
    {"controllerPassesUnchanged", {{{0xbf, 64, 127}, 9}}, {{{0xbf, 64, 127}, 9}}},
    {"controllerAllNotesOffPassesUnchanged", {{{0xb3, 123, 0}, 0}}, {{{0xb3, 123, 0}, 0}}},
    {"programChangeCopied", {{{0xc5, 7}, 11}}, {{{0xc5, 7}, 11}}},
    {"channelPressureCopied", {{{0xd2, 90}, 0}}, {{{0xd2, 90}, 0}}},
    {"polyAftertouchCopied", {{{0xa0, 60, 30}, 0}}, {{{0xa0, 60, 30}, 0}}},
    {"sysexCopied", {{{0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7}, 2}}, {{{0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7}, 2}}},
    {"systemClockCopied", {{{0xf8}, 100}}, {{{0xf8}, 100}}},
    {"songPositionCopied", {{{0xf2, 0x10, 0x20}, 0}}, {{{0xf2, 0x10, 0x20}, 0}}},
    {"positionsAreKept",
     {{{0x90, 40, 90}, 0}, {{0xb0, 7, 100}, 17}, {{0x80, 40, 0}, 200}},
     {{{0x90, 40, 90}, 0}, {{0xb0, 7, 100}, 17}, {{0x80, 40, 0}, 200}}},
    {"mixedClassesKeepOrder",
     {{{0xc0, 3}, 1}, {{0x91, 50, 0}, 5}, {{0xe1, 0x00, 0x40}, 5}, {{0xf8}, 7}},
     {{{0xc0, 3}, 1}, {{0x81, 50, 0}, 5}, {{0xe1, 0x00, 0x40}, 5}, {{0xf8}, 7}}},
};

// Names each instance after its case; gtest accepts only letters, digits and underscores in such
// names.
INSTANTIATE_TEST_SUITE_P(AllStatusClasses, MidiPipeline, ::testing::ValuesIn(pipelineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Records what the pipeline hands to the handlers.
class RecordingProcessor : public MidiProcessor
{
public:
    // One handler call: 'n', 'b' or 'c', the channel, then note, semitones or controller in a, and
    // velocity or value in b.
    struct Call
    {
        char handler;
        int channel;
        double a;
        int b;
    };

    void handleNote(int channel, int note, int velocity, juce::MidiBuffer&) override
    {
        calls.push_back({'n', channel, (double)note, velocity});
    }
    void handleBend(int channel, double semitones, juce::MidiBuffer&) override
    {
        calls.push_back({'b', channel, semitones, 0});
    }
    void handleController(int channel, int controller, int value, juce::MidiBuffer&) override
    {
        calls.push_back({'c', channel, (double)controller, value});
    }

    std::vector<Call> calls;
};

// Channels come from the status's low nibble plus one, so 0x9f gives 16. The note-off 0x85 with
// velocity 99 arrives as velocity 0. The wheel maps by (wheel / 16384 * 2 - 1) * 12, so 0 arrives
// as -12, not limited as the written wheel is. The overridden handlers write nothing, so only the
// program change reaches the output.
TEST(MidiPipelineDispatch, handlersReceiveChannelsOneToSixteenAndSemitones)
{
    RecordingProcessor processor;
    auto in = makeBuffer({{{0x90, 60, 100}, 0},
                          {{0x9f, 61, 0}, 1},
                          {{0x85, 62, 99}, 2},
                          {{0xe2, 0x00, 0x40}, 3},
                          {{0xe2, 0x7f, 0x7f}, 3},
                          {{0xe2, 0x00, 0x00}, 3},
                          {{0xbb, 1, 64}, 4},
                          {{0xc0, 1}, 5}});
    juce::MidiBuffer out;
    processor.processMidi(in, out, 1.0f);

    ASSERT_EQ(processor.calls.size(), 7u);
    const struct
    {
        char handler;
        int channel;
        double a;
        int b;
    } expected[] = {{'n', 1, 60, 100},
                    {'n', 16, 61, 0},
                    {'n', 6, 62, 0},
                    {'b', 3, 0.0, 0},
                    {'b', 3, (16383.0 / 16384.0 * 2.0 - 1.0) * 12.0, 0},
                    {'b', 3, -12.0, 0},
                    {'c', 12, 1, 64}};
    for (size_t i = 0; i < processor.calls.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(processor.calls[i].handler, expected[i].handler);
        EXPECT_EQ(processor.calls[i].channel, expected[i].channel);
        EXPECT_DOUBLE_EQ(processor.calls[i].a, expected[i].a);
        EXPECT_EQ(processor.calls[i].b, expected[i].b);
    }
    // The unhandled program change is still copied, in its place.
    EXPECT_EQ(eventsOf(out), (std::vector<Event>{{{0xc0, 1}, 5}}));
}

struct BendCase
{
    const char* name;
    double semitones;
    int wheel;
};

void PrintTo(const BendCase& c, std::ostream* os)
{
    *os << c.name;
}

class BendToWheel : public ::testing::TestWithParam<BendCase>
{
};

// handleBend on channel 4 writes status 0xe3 at position 0; the check rebuilds the 14-bit wheel
// from its two data bytes.
TEST_P(BendToWheel, isLimitedToPlusMinusNinetyNineNinetyNine)
{
    MidiProcessor processor;
    juce::MidiBuffer out;
    processor.handleBend(4, GetParam().semitones, out);

    const auto events = eventsOf(out);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes[0], 0xe3);
    EXPECT_EQ(events[0].bytes[1] + events[0].bytes[2] * 128, GetParam().wheel);
    EXPECT_EQ(events[0].position, 0);
}

// Limits are symmetric around 8192: plusSix gives 8192 + 6 / 12 * 8192 = 12288, and -12 gives 1
// rather than 0, matching the limit seen in the pipeline cases. Anything past twelve either way,
// infinities included, stays at the end, and NaN ends at the top.
const BendCase bendCases[] = {
    {"zero", 0.0, 8192},
    {"plusTwelve", 12.0, 16383},
    {"minusTwelve", -12.0, 1},
    {"plusSix", 6.0, 12288},
    {"minusSix", -6.0, 4096},
    {"plusTwentyFourLimited", 24.0, 16383},
    {"minusTwentyFourLimited", -24.0, 1},
    {"justBelowTwelve", 11.9988, 16383},
    {"notANumberLimitedUp", std::numeric_limits<double>::quiet_NaN(), 16383},
    {"plusInfinity", std::numeric_limits<double>::infinity(), 16383},
    {"minusInfinity", -std::numeric_limits<double>::infinity(), 1},
};

INSTANTIATE_TEST_SUITE_P(Semitones, BendToWheel, ::testing::ValuesIn(bendCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MidiPipelineHandlers, noteAndControllerBytesAreFormedFromChannel)
{
    MidiProcessor processor;
    juce::MidiBuffer out;
    // Velocity 0 is written as the note-off 0x89 rather than a note-on; channel 10 gives the low
    // nibble 9.
    processor.handleNote(10, 64, 127, out);
    processor.handleNote(10, 64, 0, out);
    processor.handleController(2, 74, 5, out);

    EXPECT_EQ(eventsOf(out),
              (std::vector<Event>{{{0x99, 64, 127}, 0}, {{0x89, 64, 0}, 0}, {{0xb1, 74, 5}, 0}}));
}

TEST(MidiProcessorQueue, keepsTheNewest199OfA250MessageBurst)
{
    MidiProcessor processor;
    // Each message encodes its index i as controller i / 128 and value i % 128, so the survivors
    // can be identified.
    for (int i = 0; i < 250; ++i)
        processor.addMessage(juce::MidiMessage::controllerEvent(1, i / 128, i % 128));

    juce::MidiBuffer midi;
    processor.takeQueuedMessages(midi);

    const auto events = eventsOf(midi);
    ASSERT_EQ(events.size(), 199u);
    for (size_t k = 0; k < events.size(); ++k)
    {
        // The 51 oldest, indexes 0 to 50, are dropped, leaving 51 to 249.
        const int i = 51 + (int)k;
        ASSERT_EQ(events[k], (Event{{0xb0, i / 128, i % 128}, 0})) << "index " << k;
    }

    juce::MidiBuffer again;
    // Taking drains the queue, so a second take adds nothing.
    processor.takeQueuedMessages(again);
    EXPECT_TRUE(again.isEmpty());
}

TEST(MidiProcessorQueue, queuedMessagesFollowEventsAlreadyAtPositionZero)
{
    MidiProcessor processor;
    processor.addMessage(juce::MidiMessage::noteOn(1, 60, (juce::uint8)90));
    processor.addMessage(juce::MidiMessage::noteOff(1, 60, (juce::uint8)0));

    auto midi = makeBuffer({{{0xb0, 1, 1}, 0}, {{0xb0, 2, 2}, 10}});
    // Queued messages land at position zero after the events already there, in the order they were
    // added, and before the later events.
    processor.takeQueuedMessages(midi);

    EXPECT_EQ(
        eventsOf(midi),
        (std::vector<Event>{{{0xb0, 1, 1}, 0}, {{0x90, 60, 90}, 0}, {{0x80, 60, 0}, 0}, {{0xb0, 2, 2}, 10}}));
}

TEST(MidiProcessorQueue, allNotesOffIsController123OnChannelsOneToSixteenInOrder)
{
    MidiProcessor processor;
    processor.queueAllNotesOff();

    juce::MidiBuffer midi;
    processor.takeQueuedMessages(midi);

    std::vector<Event> expected;
    for (int channel = 1; channel <= 16; ++channel)
        expected.push_back({{0xb0 | (channel - 1), 123, 0}, 0});
    EXPECT_EQ(eventsOf(midi), expected);
}

} // namespace
