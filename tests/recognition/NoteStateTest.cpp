/*
 * Checks NoteState in both directions. Its two MIDI renderers turn lists of NoteRecord into note,
 * pitch-wheel and controller 120/121 messages, and processMidiMessage and processMidiBuffer turn
 * such messages back into records. Small helpers build raw three-byte messages and read a
 * juce::MidiBuffer back into byte lists, so each test compares exact message sequences.
 * Parameterised suites pin the bend and controller arithmetic at its edges. A frame-sequence suite
 * feeds successive note lists into one NoteState to show how the keys kept between renderings
 * decide note-ons, note-offs and bends, and the last tests cover clear, copying and tablature
 * output.
 */
#include "recognition/NoteState.h"
#include "recognition/TabChord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace
{
using Bytes = std::vector<int>;
using Messages = std::vector<Bytes>;

Bytes noteOn(int channel, int note, int velocity)
{
    // Channels are 1-based, so channel 1 gives status 0x90 and channel 16 gives 0x9f.
    return {0x90 | (channel - 1), note, velocity};
}
Bytes noteOff(int channel, int note)
{
    // Release velocity is always 0 here, so every expected note-off assumes the renderer sends 0
    // as well.
    return {0x80 | (channel - 1), note, 0};
}
Bytes wheel(int channel, int value)
{
    // Splits the 14-bit wheel value into its low seven bits and the rest; 8192 gives data bytes 0
    // and 64, and 8875 gives 43 and 69.
    return {0xe0 | (channel - 1), value & 0x7f, value >> 7};
}
Bytes cc(int channel, int number, int value)
{
    // The renderers send controllers 120 and 121 after the note messages of each rendering.
    return {0xb0 | (channel - 1), number, value};
}

// Copies each event's bytes in buffer order; when positions is given, each event's sample position
// is appended in step, so a test can check order and timing together.
Messages messagesOf(const juce::MidiBuffer& buffer, std::vector<int>* positions = nullptr)
{
    Messages result;
    for (const auto metadata : buffer)
    {
        result.emplace_back(metadata.data, metadata.data + metadata.numBytes);
        if (positions != nullptr)
            positions->push_back(metadata.samplePosition);
    }
    return result;
}

juce::MidiMessage toMessage(const Bytes& bytes)
{
    // Always builds a three-byte message; the tests with shorter messages construct
    // juce::MidiMessage directly instead.
    return juce::MidiMessage(bytes[0], bytes[1], bytes[2]);
}

// A sounding record of the given age whose whole pitch ring holds ringPitch.
NoteRecord makeRecord(int channel, int note, int velocity, int frames, float ringPitch)
{
    NoteRecord record;
    record.start(channel, note, velocity, (float)note);
    // Pushing ringSize values fills every slot, so any mean over the ring is ringPitch whatever
    // start stored there.
    for (int i = 0; i < NoteRecord::ringSize; ++i)
        record.pushPitch(ringPitch);
    // Set after start so the record looks frames old; a record one frame old gets a note-on, and
    // age also decides when a lone note may bend in the single-channel renderer.
    record.frames = frames;
    return record;
}

// Each call renders into a fresh buffer, so the returned list holds only what this rendering
// produced.
Messages renderSingle(NoteState& state, int window)
{
    juce::MidiBuffer out;
    state.renderMidiSingleChannel(out, window);
    return messagesOf(out);
}

Messages renderPerChannel(NoteState& state, int window)
{
    juce::MidiBuffer out;
    state.renderMidiPerChannel(out, window);
    return messagesOf(out);
}

// ---------------------------------------------------------------------------------------------------------
// Bend values at the edges: floor(d x 8191/12 + 0.5) + 8192 in single precision, none beyond 12 semitones.

struct BendCase
{
    float ringPitch; // note is 60
    // Empty when the deviation lies beyond 12 semitones, where neither renderer sends a wheel
    // message at all.
    std::optional<int> wheelValue;
};

class NoteStateBend : public ::testing::TestWithParam<BendCase>
{
};

TEST_P(NoteStateBend, PerChannelRendersTheRingMean)
{
    const auto& c = GetParam();
    NoteState state;
    // Two frames old against a window of 4, yet the per-channel renderer still sends the bend; the
    // single-channel test below makes its note exactly as old as the window.
    state.notes.push_back(makeRecord(3, 60, 100, 2, c.ringPitch));

    Messages expected;
    if (c.wheelValue)
        expected.push_back(wheel(3, *c.wheelValue));
    // The controllers follow the bend; the levels makeRecord leaves on the record render as 0.
    expected.push_back(cc(3, 120, 0));
    expected.push_back(cc(3, 121, 0));
    EXPECT_EQ(renderPerChannel(state, 4), expected);
}

TEST_P(NoteStateBend, SingleChannelBendsALoneNote)
{
    const auto& c = GetParam();
    NoteState state;
    state.keys[60] = 1; // alone after the previous rendering
    // frames equals the window, the youngest age at which a lone note bends in the single-channel
    // renderer.
    state.notes.push_back(makeRecord(1, 60, 100, 4, c.ringPitch));

    Messages expected;
    if (c.wheelValue)
        expected.push_back(wheel(1, *c.wheelValue));
    expected.push_back(cc(1, 120, 0));
    expected.push_back(cc(1, 121, 0));
    EXPECT_EQ(renderSingle(state, 4), expected);
}

// Worked through the formula: 61 gives floor(682.58 + 0.5) + 8192 = 8875, 59 gives floor(-682.58 +
// 0.5) = -683 and so 7509, and ±12 reach the ends 16383 and 1. 72.01 and 47.99 lie just past 12
// semitones and get no wheel message.
INSTANTIATE_TEST_SUITE_P(
    Deviations, NoteStateBend,
    ::testing::Values(BendCase{60.0f, 8192}, BendCase{72.0f, 16383}, BendCase{48.0f, 1},
                      BendCase{72.01f, std::nullopt}, BendCase{47.99f, std::nullopt}, BendCase{60.5f, 8533},
                      BendCase{59.5f, 7851}, BendCase{61.0f, 8875}, BendCase{59.0f, 7509},
                      // 6 x 682.5833 rounds to 4095.5 in single precision (4095.49988 in double).
                      BendCase{66.0f, 12288}, BendCase{54.0f, 4097}));

// ---------------------------------------------------------------------------------------------------------
// Controllers 120 and 121: clamp(floor(value x 127 + 0.5), 0, 127) in both renderers.

struct ControllerCase
{
    float value;
    int expected;
};

class NoteStateControllers : public ::testing::TestWithParam<ControllerCase>
{
};

// Both records are on channel 1 and both keys were already sounding, so only the controllers are
// sent, each taken from the record with the larger value.
TEST_P(NoteStateControllers, SingleChannelUsesLoudestAndBrightest)
{
    const auto& c = GetParam();
    NoteState state;
    state.keys[60] = 1;
    state.keys[64] = 1;
    auto quiet = makeRecord(1, 60, 100, 5, 60.0f);
    auto loud = makeRecord(1, 64, 100, 5, 64.0f);
    // The quiet record's levels render as 0, so the expected value comes from the loud record
    // alone; for negative or NaN input both give 0.
    loud.loudness = c.value;
    loud.brightness = c.value;
    state.notes = {quiet, loud};

    // Two keys sounded before: no bend, controllers only.
    EXPECT_EQ(renderSingle(state, 4), (Messages{cc(1, 120, c.expected), cc(1, 121, c.expected)}));
}

// The per-channel renderer sends each record's own bend and levels on that record's channel;
// brightness 0.25 gives floor(31.75 + 0.5) = 32.
TEST_P(NoteStateControllers, PerChannelSendsEveryNotesOwn)
{
    const auto& c = GetParam();
    NoteState state;
    auto record = makeRecord(2, 60, 100, 5, 60.0f);
    record.loudness = c.value;
    record.brightness = 0.25f;
    state.notes = {record};

    EXPECT_EQ(renderPerChannel(state, 4), (Messages{wheel(2, 8192), cc(2, 120, c.expected), cc(2, 121, 32)}));
}

// 0.5 gives floor(63.5 + 0.5) = 64 and 0.1 gives floor(12.7 + 0.5) = 13; values outside 0 to 1
// clamp to 0 or 127, and NaN renders as 0.
INSTANTIATE_TEST_SUITE_P(Values, NoteStateControllers,
                         ::testing::Values(ControllerCase{0.0f, 0}, ControllerCase{1.0f, 127},
                                           ControllerCase{1.5f, 127}, ControllerCase{-0.2f, 0},
                                           ControllerCase{0.5f, 64}, ControllerCase{0.1f, 13},
                                           ControllerCase{1000.0f, 127},
                                           ControllerCase{std::numeric_limits<float>::quiet_NaN(), 0}));

// ---------------------------------------------------------------------------------------------------------
// Message order and the keys carried between renderings.

struct Frame
{
    // The note list handed to the renderer for this frame; an empty list ends every key that was
    // still sounding.
    std::vector<NoteRecord> notes;
    // Exactly the messages this frame's rendering adds, in their order.
    Messages expected;
};

struct SequenceCase
{
    const char* name;
    // Chooses renderMidiSingleChannel over renderMidiPerChannel for every frame of the case.
    bool singleChannel;
    // The bend window passed to each rendering in the case.
    int window;
    std::vector<Frame> frames;
};

class NoteStateRenderSequence : public ::testing::TestWithParam<SequenceCase>
{
};

TEST_P(NoteStateRenderSequence, ProducesTheMessagesInOrder)
{
    const auto& c = GetParam();
    // One NoteState lives across all frames, so the keys left by one rendering decide the
    // note-offs and bends of the next.
    NoteState state;
    for (size_t i = 0; i < c.frames.size(); ++i)
    {
        // Only the note list is replaced; the keys are left as the previous rendering set them.
        state.notes = c.frames[i].notes;
        const auto got = c.singleChannel ? renderSingle(state, c.window) : renderPerChannel(state, c.window);
        EXPECT_EQ(got, c.frames[i].expected) << "frame " << i;
    }
}

// Such a record gets no note-on and does not keep its key sounding.
NoteRecord inactive(NoteRecord record)
{
    record.active = false;
    return record;
}

NoteRecord withLevels(NoteRecord record, float loudness, float brightness)
{
    record.loudness = loudness;
    record.brightness = brightness;
    return record;
}

// Throughout, each new key gets wheel 8192 on its channel just before its note-on, and note-offs
// come before the new messages of the same frame. Per channel, bends follow all note-ons, and an
// inactive record still gets a bend and controllers but no note-on. A record made again at frames
// 1 on a sounding key is ended and started anew.
INSTANTIATE_TEST_SUITE_P(
    Frames, NoteStateRenderSequence,
    ::testing::Values(
        SequenceCase{"lone_note_gets_its_first_bend_once_old_enough",
                     true,
                     3,
                     {
                         {{makeRecord(1, 60, 100, 1, 60.0f)},
                          {wheel(1, 8192), noteOn(1, 60, 100), cc(1, 120, 0), cc(1, 121, 0)}},
                         {{makeRecord(1, 60, 100, 2, 61.0f)}, {cc(1, 120, 0), cc(1, 121, 0)}},
                         {{makeRecord(1, 60, 100, 3, 61.0f)}, {wheel(1, 8875), cc(1, 120, 0), cc(1, 121, 0)}},
                         {{}, {noteOff(1, 60)}},
                         {{}, {}},
                     }},
        SequenceCase{"two_sounding_notes_send_no_bend",
                     true,
                     2,
                     {
                         {{makeRecord(1, 60, 90, 1, 60.0f), makeRecord(1, 64, 80, 1, 64.0f)},
                          {wheel(1, 8192), noteOn(1, 60, 90), wheel(1, 8192), noteOn(1, 64, 80),
                           cc(1, 120, 0), cc(1, 121, 0)}},
                         {{withLevels(makeRecord(1, 60, 90, 5, 61.0f), 0.5f, 0.1f),
                           withLevels(makeRecord(1, 64, 80, 5, 65.0f), 0.25f, 0.75f)},
                          {cc(1, 120, 64), cc(1, 121, 95)}},
                         // 64 ends: 60 is alone now, but was not alone after the previous rendering.
                         {{makeRecord(1, 60, 90, 6, 61.0f)}, {noteOff(1, 64), cc(1, 120, 0), cc(1, 121, 0)}},
                         {{makeRecord(1, 60, 90, 7, 61.0f)}, {wheel(1, 8875), cc(1, 120, 0), cc(1, 121, 0)}},
                     }},
        SequenceCase{"note_ending_while_a_new_one_starts_on_its_key",
                     true,
                     2,
                     {
                         {{makeRecord(1, 60, 100, 1, 60.0f)},
                          {wheel(1, 8192), noteOn(1, 60, 100), cc(1, 120, 0), cc(1, 121, 0)}},
                         {{makeRecord(1, 60, 70, 1, 60.0f)},
                          {noteOff(1, 60), wheel(1, 8192), noteOn(1, 60, 70), cc(1, 120, 0), cc(1, 121, 0)}},
                     }},
        SequenceCase{"first_record_of_a_key_wins_and_inactive_ones_are_skipped",
                     true,
                     2,
                     {
                         {{inactive(makeRecord(1, 50, 10, 1, 50.0f)), makeRecord(1, 60, 100, 1, 60.0f),
                           makeRecord(2, 60, 30, 1, 60.0f)},
                          {wheel(1, 8192), noteOn(1, 60, 100), cc(1, 120, 0), cc(1, 121, 0)}},
                         // An inactive record does not keep its key sounding.
                         {{inactive(makeRecord(1, 60, 100, 2, 60.0f))}, {noteOff(1, 60)}},
                     }},
        // Note numbers are masked to seven bits.
        SequenceCase{"velocity_low_byte_and_limit",
                     true,
                     2,
                     {
                         {{makeRecord(1, 60, 200, 1, 60.0f), makeRecord(1, 61, 300, 1, 61.0f),
                           makeRecord(1, 190, 5, 1, 190.0f)},
                          {wheel(1, 8192), noteOn(1, 60, 127), wheel(1, 8192), noteOn(1, 61, 44),
                           wheel(1, 8192), noteOn(1, 62, 5), cc(1, 120, 0), cc(1, 121, 0)}},
                     }},
        SequenceCase{
            "per_channel_starts_bends_and_ends_on_each_channel",
            false,
            2,
            {
                {{makeRecord(2, 60, 100, 1, 60.0f), makeRecord(5, 64, 90, 1, 64.0f)},
                 {wheel(2, 8192), noteOn(2, 60, 100), wheel(5, 8192), noteOn(5, 64, 90), wheel(2, 8192),
                  wheel(5, 8192), cc(2, 120, 0), cc(2, 121, 0), cc(5, 120, 0), cc(5, 121, 0)}},
                {{makeRecord(2, 60, 100, 2, 60.5f)},
                 {noteOff(5, 64), wheel(2, 8533), cc(2, 120, 0), cc(2, 121, 0)}},
                {{}, {noteOff(2, 60)}},
            }},
        SequenceCase{
            "per_channel_clamps_channels_and_still_ends_the_note",
            false,
            2,
            {
                {{makeRecord(0, 60, 100, 1, 60.0f), makeRecord(20, 62, 100, 1, 62.0f)},
                 {wheel(1, 8192), noteOn(1, 60, 100), wheel(16, 8192), noteOn(16, 62, 100), wheel(1, 8192),
                  wheel(16, 8192), cc(1, 120, 0), cc(1, 121, 0), cc(16, 120, 0), cc(16, 121, 0)}},
                {{}, {noteOff(1, 60), noteOff(16, 62)}},
            }},
        SequenceCase{"per_channel_names_every_record_and_keeps_the_later_channel",
                     false,
                     2,
                     {
                         {{makeRecord(3, 60, 100, 1, 60.0f), makeRecord(4, 60, 100, 1, 60.0f),
                           inactive(makeRecord(6, 70, 100, 1, 70.0f))},
                          {wheel(3, 8192), noteOn(3, 60, 100), wheel(4, 8192), noteOn(4, 60, 100),
                           wheel(3, 8192), wheel(4, 8192), wheel(6, 8192), cc(3, 120, 0), cc(3, 121, 0),
                           cc(4, 120, 0), cc(4, 121, 0), cc(6, 120, 0), cc(6, 121, 0)}},
                         {{}, {noteOff(4, 60)}},
                     }},
        SequenceCase{"a_bend_window_of_zero_sends_no_bend",
                     false,
                     0,
                     {
                         {{makeRecord(1, 60, 100, 1, 60.0f)},
                          {wheel(1, 8192), noteOn(1, 60, 100), cc(1, 120, 0), cc(1, 121, 0)}},
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// Rendered messages are placed at sample position 0, after an event already there and before the
// one at position 12.
TEST(NoteState, RenderedMessagesGoAfterExistingOnesAtPositionZero)
{
    NoteState state;
    state.notes = {makeRecord(1, 60, 100, 1, 60.0f)};

    juce::MidiBuffer out;
    out.addEvent(toMessage(cc(1, 7, 100)), 0);
    out.addEvent(toMessage(cc(1, 10, 64)), 12);
    state.renderMidiSingleChannel(out, 2);

    std::vector<int> positions;
    const auto got = messagesOf(out, &positions);
    EXPECT_EQ(got, (Messages{cc(1, 7, 100), wheel(1, 8192), noteOn(1, 60, 100), cc(1, 120, 0), cc(1, 121, 0),
                             cc(1, 10, 64)}));
    EXPECT_EQ(positions, (std::vector<int>{0, 0, 0, 0, 0, 12}));
}

TEST(NoteState, ClearForgetsKeysButKeepsMidiInAndResidual)
{
    NoteState state;
    state.notes = {makeRecord(1, 60, 100, 1, 60.0f)};
    renderSingle(state, 2);
    state.midiIn.addEvent(toMessage(noteOn(1, 60, 100)), 0);
    state.midiOut.addEvent(toMessage(noteOn(1, 60, 100)), 0);
    state.residual = 0.75f;
    state.level = 0.5f;
    state.framePeriodMs = 5.8;
    state.candidatePitches = {60.0f};

    // The earlier rendering left key 60 sounding, so the final check shows whether clear forgets
    // keys as well.
    state.clear();
    EXPECT_EQ(state.source, nullptr);
    EXPECT_EQ(state.level, 0.0f);
    EXPECT_EQ(state.framePeriodMs, 0.0);
    EXPECT_TRUE(state.notes.empty());
    EXPECT_TRUE(state.candidatePitches.empty());
    EXPECT_TRUE(state.midiOut.isEmpty());
    EXPECT_EQ(state.midiIn.getNumEvents(), 1);
    EXPECT_EQ(state.residual, 0.75f);

    // The note that sounded before the clear gets no note-off; an older note of the new list no note-on.
    state.notes = {makeRecord(1, 62, 100, 4, 62.0f)};
    EXPECT_EQ(renderSingle(state, 2), (Messages{cc(1, 120, 0), cc(1, 121, 0)}));
}

TEST(NoteState, CopiesAreDeep)
{
    NoteState state;
    auto record = makeRecord(1, 60, 100, 3, 60.0f);
    record.harmonics = {{1, 261.6, 0.5f}, {2, 523.3, 0.25f}};
    state.notes = {record};
    state.keys[60] = 1;
    state.midiOut.addEvent(toMessage(noteOn(1, 60, 100)), 0);

    NoteState copy;
    // Copy-assignment onto an existing NoteState is what is checked here, not copy-construction.
    copy = state;
    copy.notes[0].harmonics[0].amplitude = 9.0f;
    copy.keys[60] = 0;
    copy.midiOut.clear();

    EXPECT_EQ(state.notes[0].harmonics[0].amplitude, 0.5f);
    EXPECT_EQ(state.keys[60], 1);
    EXPECT_EQ(state.midiOut.getNumEvents(), 1);
}

// ---------------------------------------------------------------------------------------------------------
// From MIDI to notes.

TEST(NoteState, NoteOnAndOffAddAndRemoveRecords)
{
    NoteState state;
    // Each note-on appends a new record, even for a key that already has one; the record is one
    // frame old, has its reference pitch at the note number and has string index 0.
    state.processMidiMessage(toMessage(noteOn(1, 60, 100)));
    state.processMidiMessage(toMessage(noteOn(1, 60, 90)));
    state.processMidiMessage(toMessage(noteOn(2, 60, 80)));
    ASSERT_EQ(state.notes.size(), 3u);
    EXPECT_EQ(state.notes[0].frames, 1);
    EXPECT_EQ(state.notes[0].referencePitch, 60.0f);
    EXPECT_EQ(state.notes[0].stringIndex, 0);
    EXPECT_EQ(state.notes[2].channel, 2);

    // Removes only the earliest channel-1 record of note 60, leaving the velocity-90 one.
    state.processMidiMessage(toMessage(noteOff(1, 60)));
    ASSERT_EQ(state.notes.size(), 2u);
    EXPECT_EQ(state.notes[0].velocity, 90) << "only the first record of the note is removed";

    state.processMidiMessage(toMessage(noteOn(2, 60, 0))); // velocity 0 is a note-off
    ASSERT_EQ(state.notes.size(), 1u);
    EXPECT_EQ(state.notes[0].channel, 1);

    // removeNote reports whether a record matched; note 61 has none, so nothing is removed.
    EXPECT_FALSE(state.removeNote(1, 61));
    EXPECT_TRUE(state.removeNote(1, 60));
    EXPECT_TRUE(state.notes.empty());
}

struct WheelCase
{
    int value;
    float pushed; // for note 60
};

class NoteStatePitchWheel : public ::testing::TestWithParam<WheelCase>
{
};

TEST_P(NoteStatePitchWheel, PushesThePitchOfEveryNoteOnItsChannel)
{
    const auto& c = GetParam();
    NoteState state;
    state.addNote(1, 60, 100);
    state.addNote(1, 48, 100);
    state.addNote(2, 60, 100);
    // Record 1 is on channel 1 but inactive, so the wheel must skip it.
    state.notes[1].active = false;

    // The cases fit 60 + (value - 8192) × 12 / 8192: 0 pushes 48, 12288 pushes 66 and 16383 pushes
    // 71.99853515625.
    state.processMidiMessage(toMessage(wheel(1, c.value)));

    const auto& first = state.notes[0];
    // The wheel pushes a new pitch but leaves frames and the reference pitch as addNote set them.
    EXPECT_FLOAT_EQ(first.pitchRing[first.ringIndex], c.pushed);
    EXPECT_EQ(first.frames, 1);
    EXPECT_EQ(first.referencePitch, 60.0f);
    // A sum of 20 × 48 over the last 20 entries shows the inactive record's ring still holds only
    // its own pitch.
    EXPECT_EQ(state.notes[1].sumRecentPitches(20), 20 * 48.0f) << "inactive records are left alone";
    EXPECT_EQ(state.notes[2].sumRecentPitches(20), 20 * 60.0f) << "other channels are left alone";
}

INSTANTIATE_TEST_SUITE_P(Values, NoteStatePitchWheel,
                         ::testing::Values(WheelCase{8192, 60.0f}, WheelCase{0, 48.0f},
                                           WheelCase{16383, 71.99853515625f}, WheelCase{12288, 66.0f}));

TEST(NoteState, ControllersSetLoudnessAndBrightnessOnTheirChannel)
{
    NoteState state;
    state.addNote(3, 60, 100);
    state.addNote(4, 62, 100);

    // 127 becomes exactly 1.0 and 64 becomes 64/127, so the controller value is divided by 127.
    state.processMidiMessage(toMessage(cc(3, 120, 127)));
    state.processMidiMessage(toMessage(cc(3, 121, 64)));
    state.processMidiMessage(toMessage(cc(3, 7, 10))); // other controllers are ignored

    EXPECT_EQ(state.notes[0].loudness, 1.0f);
    EXPECT_EQ(state.notes[0].brightness, 64 / 127.0f);
    // Channel 4's record was never addressed and keeps 0 for both levels.
    EXPECT_EQ(state.notes[1].loudness, 0.0f);
    EXPECT_EQ(state.notes[1].brightness, 0.0f);
}

TEST(NoteState, IgnoresMessagesTooShortForTheirStatus)
{
    NoteState state;
    // A note-on status with only one data byte; neither it nor a two-byte program change may add a
    // record.
    const juce::uint8 truncated[] = {0x90, 60};
    state.processMidiMessage(juce::MidiMessage(truncated, 2));
    state.processMidiMessage(juce::MidiMessage::programChange(1, 5));
    EXPECT_TRUE(state.notes.empty());
}

// The renderers' output, fed back through processMidiBuffer, reproduces the notes and their levels.
TEST(NoteState, MidiToNotesRoundTrip)
{
    struct Step
    {
        std::vector<NoteRecord> notes;
        std::vector<std::pair<int, int>> soundingAfter; // (note, velocity) of the receiver's records
    };

    // Step by step: a note starts, a second joins it, the first ends, the survivor bends one
    // semitone once it is alone and old enough, and then both are silent.
    const std::vector<Step> steps = {
        {{withLevels(makeRecord(1, 60, 100, 1, 60.0f), 0.5f, 0.25f)}, {{60, 100}}},
        {{withLevels(makeRecord(1, 60, 100, 2, 60.0f), 0.5f, 0.25f), makeRecord(1, 67, 80, 1, 67.0f)},
         {{60, 100}, {67, 80}}},
        {{makeRecord(1, 67, 80, 2, 67.0f)}, {{67, 80}}},
        {{makeRecord(1, 67, 80, 3, 68.0f)}, {{67, 80}}},
        {{}, {}},
    };

    NoteState sender, receiver;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        sender.notes = steps[i].notes;
        juce::MidiBuffer block;
        // Window 2: in step 3 the lone note is three frames old and was alone before, so the
        // renderer sends its bend of 8875.
        sender.renderMidiSingleChannel(block, 2);
        // The receiver is never given notes directly, so its records come only from the rendered
        // messages.
        receiver.processMidiBuffer(block);

        ASSERT_EQ(receiver.notes.size(), steps[i].soundingAfter.size()) << "step " << i;
        for (size_t n = 0; n < receiver.notes.size(); ++n)
        {
            EXPECT_EQ(receiver.notes[n].note, steps[i].soundingAfter[n].first) << "step " << i;
            EXPECT_EQ(receiver.notes[n].velocity, steps[i].soundingAfter[n].second) << "step " << i;
            EXPECT_EQ(receiver.notes[n].channel, 1);
        }
        if (i == 0)
        {
            // 0.5 renders as 64 and 0.25 as 32, and the receiver divides each by 127.
            EXPECT_EQ(receiver.notes[0].loudness, 64 / 127.0f);
            EXPECT_EQ(receiver.notes[0].brightness, 32 / 127.0f);
        }
        if (i == 3)
        {
            // The lone note's bend (one semitone up) arrives as its newest pitch.
            const auto& record = receiver.notes[0];
            // 8875 is 683 steps above centre, and 683 × 12 / 8192 is about 1.0005 semitones, so 67
            // arrives as about 68.0005, inside the tolerance.
            EXPECT_NEAR(record.pitchRing[record.ringIndex], 68.0f, 0.002f);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Tablature notes.

TEST(NoteState, AppendTabNotesCountsFretsFromNote40)
{
    NoteState state;
    // Velocity 300 becomes 44 as in the renderer, the inactive note 50 is skipped, and note 30
    // lies 10 below 40, which comes out as fret 246.
    state.notes = {makeRecord(1, 40, 100, 1, 40.0f), makeRecord(1, 64, 300, 2, 64.0f),
                   inactive(makeRecord(1, 50, 90, 2, 50.0f)), makeRecord(1, 30, 20, 1, 30.0f)};
    TabChord chord;
    chord.tuning.openNotes[0] = 38; // not read
    // This pre-existing note shows that appendTabNotes adds after the chord's contents rather than
    // replacing them.
    chord.notes.add(new TabNote());

    state.appendTabNotes(chord);

    struct Expected
    {
        int fret;
        int velocity;
    };
    // Frets are the note minus 40: note 40 gives 0 and note 64 gives 24.
    const std::vector<Expected> expected = {{0, 100}, {24, 44}, {246, 20}};
    ASSERT_EQ(chord.notes.size(), 1 + (int)expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto* note = chord.notes[(int)i + 1];
        EXPECT_EQ(note->fret, expected[i].fret);
        EXPECT_EQ(note->velocity, expected[i].velocity);
        // Every appended note has string 0, kind 4, zeroed timing fields and no properties,
        // whatever the record held.
        EXPECT_EQ(note->stringIndex, 0);
        EXPECT_EQ(note->kind, 4);
        EXPECT_EQ(note->time, 0);
        EXPECT_EQ(note->duration, 0);
        EXPECT_EQ(note->tieCount, 0);
        EXPECT_EQ(note->finger, 0);
        EXPECT_EQ(note->properties, nullptr);
    }
}
} // namespace
