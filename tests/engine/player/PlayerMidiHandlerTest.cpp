/*
 * Drives the player's MIDI pipeline through processMidi and checks each change it makes on its
 * own: velocity curves, pitch shift with its wrap and its all-notes-off burst, untouched passage
 * of other messages, and sustain kinds 0 to 3 with their pedal threshold. Each call to handle is
 * one block, so the player's state (held note-offs, pedal position, current shift) carries from
 * one call to the next within a fixture. A test that changes the shift first runs an empty block
 * to take the change's all-notes-off messages before it counts outputs.
 */
#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Runs the messages through the player's pipeline as one block, the first at sample 10, each next
// one 10 samples later; each message that comes out has its sample position as its time stamp.
std::vector<juce::MidiMessage> handle(TactusPlayer& player, std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer in, out;
    int position = 0;
    for (const auto& m : messages)
        in.addEvent(m, position += 10);
    player.processMidi(in, out, 1.0f);
    std::vector<juce::MidiMessage> result;
    // JUCE's metadata getMessage gives each message its sample position as its time stamp, which
    // is what MessagesKeepTheirPlace compares.
    for (const auto metadata : out)
        result.push_back(metadata.getMessage());
    return result;
}

juce::MidiMessage on(int note, int velocity, int channel = 1)
{
    return juce::MidiMessage::noteOn(channel, note, (juce::uint8)velocity);
}
juce::MidiMessage off(int note, int channel = 1)
{
    return juce::MidiMessage::noteOff(channel, note, (juce::uint8)0);
}
juce::MidiMessage pedal(int value)
{
    return juce::MidiMessage::controllerEvent(1, 64, value);
}
bool isAllNotesOff(const juce::MidiMessage& m, int channel)
{
    // Controller 123 is the MIDI all-notes-off message. The channel check lets tests see which
    // channels a release or a shift change clears.
    return m.isController() && m.getControllerNumber() == 123 && m.getChannel() == channel;
}
} // namespace

TEST(PlayerMidiHandler, VelocityCurvesReshapeNoteOnVelocities)
{
    struct Case
    {
        // Curve 0 leaves velocities as they are (1 stays 1, 127 stays 127). Positive curves raise
        // middle velocities: 64 becomes 90 at curve 1, and 32 becomes 90 at curve 2. Negative
        // curves lower them: 64 becomes 32 at -1 and 8 at -2, while 127 stays 127 at -2.
        int curve, in, expected;
    } cases[] = {{2, 32, 90}, {-1, 64, 32},   {0, 1, 1},  {0, 127, 127},
                 {1, 64, 90}, {-2, 127, 127}, {-2, 64, 8}};
    EngineFixture f;
    for (const auto& c : cases)
    {
        // One fixture serves every case, and a new curve needs no flush block, because each block
        // is expected to yield just the one note-on.
        f.player->setVelocityCurve(c.curve);
        const auto out = handle(*f.player, {on(60, c.in)});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].getVelocity(), c.expected) << "curve " << c.curve << " velocity " << c.in;
    }
}

TEST(PlayerMidiHandler, PitchShiftWrapsNotesOfNoteOnsAndNoteOffs)
{
    struct Case
    {
        // Shifted note numbers wrap modulo 128 rather than clamp: 1 shifted by -2 gives 127, and
        // 126 shifted by 3 gives 129 minus 128, that is 1. A zero-velocity note-on is shifted like
        // any other.
        int shift;
        juce::MidiMessage in;
        int expectedNote;
    } cases[] = {{-2, on(40, 100), 38}, {-2, on(1, 100), 127}, {0, on(64, 100), 64},
                 {-2, on(40, 0), 38},   {3, off(126), 1},      {12, off(50), 62}};
    EngineFixture f;
    for (const auto& c : cases)
    {
        f.player->setPitchShift(c.shift);
        handle(*f.player, {}); // the change and its all-notes-off
        const auto out = handle(*f.player, {c.in});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].getNoteNumber(), c.expectedNote) << "shift " << c.shift;
        EXPECT_EQ(out[0].isNoteOn(), c.in.isNoteOn());
    }
    // The tuning's transpose reports the last shift set, 12.
    EXPECT_EQ(f.player->getTuning().transpose, 12);
}

// A new shift ends, once and ahead of everything in the pass, the notes played under the old one: a note at
// the change's first sample sounds, shifted. The same shift set again changes nothing.
TEST(PlayerMidiHandler, APitchShiftChangeEndsTheOldNotesAheadOfTheFirstShiftedOne)
{
    EngineFixture f;
    // Unlike handle, this puts the note at sample 0 and keeps each output's sample position, so
    // the test can show that the all-notes-off messages also sit at the change's first sample.
    const auto pass = [&](const juce::MidiMessage& note)
    {
        juce::MidiBuffer in, out;
        in.addEvent(note, 0);
        f.player->processMidi(in, out, 1.0f);
        std::vector<std::pair<int, juce::MidiMessage>> result;
        for (const auto metadata : out)
            result.emplace_back(metadata.samplePosition, metadata.getMessage());
        return result;
    };
    f.player->setPitchShift(3);
    const auto changed = pass(on(60, 100));
    // The 16 all-notes-off messages come first, one per MIDI channel in order 1 to 16, then the
    // shifted note: 60 plus 3 gives 63.
    ASSERT_EQ(changed.size(), 17u);
    for (int channel = 1; channel <= 16; ++channel)
    {
        EXPECT_TRUE(isAllNotesOff(changed[(size_t)channel - 1].second, channel)) << channel;
        EXPECT_EQ(changed[(size_t)channel - 1].first, 0);
    }
    EXPECT_TRUE(changed[16].second.isNoteOn());
    EXPECT_EQ(changed[16].second.getNoteNumber(), 63);
    EXPECT_EQ(changed[16].first, 0);

    // Repeating the current shift is not a change: only the shifted note-off comes out, with no
    // all-notes-off burst.
    f.player->setPitchShift(3);
    EXPECT_EQ(pass(off(60)).size(), 1u);
}

TEST(PlayerMidiHandler, OtherMessagesPassUnchanged)
{
    EngineFixture f;
    // A nonzero shift is set to show that it touches note messages only: pitch wheel, polyphonic
    // aftertouch, program change and controller 7 come out byte for byte as they went in.
    f.player->setPitchShift(5);
    // The empty block takes the shift change's all-notes-off messages, so each later block yields
    // only its one message.
    handle(*f.player, {});
    const juce::MidiMessage passing[] = {
        juce::MidiMessage::pitchWheel(2, 9000), juce::MidiMessage::aftertouchChange(1, 60, 20),
        juce::MidiMessage::programChange(3, 7), juce::MidiMessage::controllerEvent(1, 7, 100)};
    for (const auto& m : passing)
    {
        const auto out = handle(*f.player, {m});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(juce::MemoryBlock(out[0].getRawData(), (size_t)out[0].getRawDataSize()),
                  juce::MemoryBlock(m.getRawData(), (size_t)m.getRawDataSize()));
    }
}

TEST(PlayerMidiHandler, SustainKindOneHoldsNoteOffsUntilRelease)
{
    EngineFixture f;
    f.player->setSustainType(1);
    // With kind 1 the pedal-down message itself never leaves and the note-off is held, so only the
    // note-on comes out.
    auto out = handle(*f.player, {on(60, 100), pedal(127), off(60)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].isNoteOn());
    EXPECT_TRUE(f.player->isSustainHolding());
    EXPECT_FALSE(f.player->isSustainSwitching());

    // Releasing the pedal lets the held note-off for 60 go, and the pedal message is again
    // swallowed.
    out = handle(*f.player, {pedal(0)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].isNoteOff());
    EXPECT_EQ(out[0].getNoteNumber(), 60);
    EXPECT_FALSE(f.player->isSustainHolding());
}

TEST(PlayerMidiHandler, SustainKindTwoDropsNewNotesAndEndsEveryHeldChannel)
{
    EngineFixture f;
    f.player->setSustainType(2);
    // With kind 2 held down, the note-on for 62 is dropped and both note-offs are swallowed, so
    // only the first note-on, on channel 3, leaves.
    auto out = handle(*f.player, {on(60, 100, 3), pedal(127), on(62, 100), off(60, 3), off(45, 1)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(f.player->isSustainSwitching());

    // The release sends one all-notes-off per channel, in channel order (here 1, then 3), instead
    // of the swallowed note-offs.
    out = handle(*f.player, {pedal(0)});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(isAllNotesOff(out[0], 1));
    EXPECT_TRUE(isAllNotesOff(out[1], 3)); // one channel per string: no stuck note on channel 3

    // The held note-offs are gone: a second press and release adds only all-notes-off.
    out = handle(*f.player, {pedal(127), pedal(0)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(isAllNotesOff(out[0], 1));
}

TEST(PlayerMidiHandler, MessagesKeepTheirPlaceAndHeldOnesLeaveWithThePedal)
{
    EngineFixture f;
    f.player->setVelocityCurve(1);
    f.player->setPitchShift(-2);
    handle(*f.player, {});
    // Curve 1 and shift -2 change the note messages but not their sample positions, so the outputs
    // keep 10, 20 and 30.
    const auto out = handle(*f.player, {on(60, 64), juce::MidiMessage::pitchWheel(1, 9000), off(60)});
    ASSERT_EQ(out.size(), 3u);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i].getTimeStamp(), 10.0 * (double)(i + 1)) << i;

    // A note held over the block's end, then a note at 10 and the pedal's release at 20 in the next
    // block: what the release lets go (note-offs, all-notes-off) leaves at 20, the note at 10.
    for (const int sustain : {1, 2, 3})
    {
        SCOPED_TRACE(sustain);
        EngineFixture g;
        // Whatever the kind, each message that is not a note-on leaves at the pedal's position,
        // 20, not at the start of the block. A note-on that leaves keeps its 10.
        g.player->setSustainType(sustain);
        handle(*g.player, {on(60, 100, 3), pedal(127), off(60, 3)});
        const auto released = handle(*g.player, {on(64, 100), pedal(0)});
        ASSERT_EQ(released.size(), 2u);
        for (const auto& m : released)
            EXPECT_EQ(m.getTimeStamp(), m.isNoteOn() ? 10.0 : 20.0);
    }
}

TEST(PlayerMidiHandler, SustainKindsZeroAndThreeHoldNothing)
{
    struct Case
    {
        int kind;
        size_t releaseMessages;
    } cases[] = {{0, 0}, {3, 1}};
    for (const auto& c : cases)
    {
        EngineFixture f;
        f.player->setSustainType(c.kind);
        // Pedal messages never leave, even in kinds that ignore them: of the five inputs only the
        // two note-ons and the note-off come out, so nothing is held.
        auto out = handle(*f.player, {on(60, 100), pedal(100), pedal(100), off(60), on(62, 90)});
        ASSERT_EQ(out.size(), 3u) << "kind " << c.kind;
        EXPECT_FALSE(f.player->isSustainHolding());
        out = handle(*f.player, {pedal(0)});
        // On release, kind 0 sends nothing and kind 3 sends a single all-notes-off on channel 1.
        ASSERT_EQ(out.size(), c.releaseMessages);
        if (c.releaseMessages == 1)
        {
            EXPECT_TRUE(isAllNotesOff(out[0], 1));
        }
    }
}

TEST(PlayerMidiHandler, PedalThresholdIsThirtyTwo)
{
    EngineFixture f;
    f.player->setSustainType(1);
    // 31 is just under the threshold and does not engage the hold; 32 does.
    handle(*f.player, {pedal(31)});
    EXPECT_FALSE(f.player->isSustainHolding());
    handle(*f.player, {pedal(32)});
    EXPECT_TRUE(f.player->isSustainHolding());
    // A further pedal value while the pedal is already down produces no output.
    EXPECT_TRUE(handle(*f.player, {pedal(64)}).empty());
}
