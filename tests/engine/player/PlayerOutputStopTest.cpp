/*
 * Checks that switching off the player's MIDI output ends sounding notes exactly once. Messages
 * queued with addMessage leave through runBlock while output is on. The first block after
 * switching off sends note-offs for whatever is still on, and later blocks send nothing. Switching
 * back on does not resend earlier notes.
 */
#include "engine/player/PlayerTestSupport.h"

#include <gtest/gtest.h>

namespace
{
std::vector<juce::MidiMessage> messagesOf(const juce::MidiBuffer& midi)
{
    std::vector<juce::MidiMessage> messages;
    for (const auto metadata : midi)
        messages.push_back(metadata.getMessage());
    return messages;
}

TEST(PlayerOutputStop, theBlockThatStopsTheStreamEndsTheNotesItLeftOnAndNothingIsReplayedLater)
{
    EngineFixture f;
    f.engine->setTracking(10);
    f.player->setMidiOutputEnabled(true);

    juce::MidiBuffer midi;
    f.player->addMessage(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100));
    f.player->addMessage(juce::MidiMessage::noteOn(3, 64, (juce::uint8)90));
    f.runBlock(midi);
    ASSERT_EQ(midi.getNumEvents(), 2);

    midi.clear();
    f.player->addMessage(juce::MidiMessage::noteOff(1, 60, (juce::uint8)0));
    f.runBlock(midi);
    ASSERT_EQ(midi.getNumEvents(), 1);

    // Switched off with the note on channel 3 still sounding.
    f.player->setMidiOutputEnabled(false);
    midi.clear();
    // Only channel 3's note 64 is still on, because channel 1's note ended in the previous block,
    // so the stopping block sends that one note-off and nothing for channel 1.
    f.runBlock(midi);
    const auto ending = messagesOf(midi);
    ASSERT_EQ(ending.size(), 1u);
    EXPECT_TRUE(ending[0].isNoteOff(true));
    EXPECT_EQ(ending[0].getChannel(), 3);
    EXPECT_EQ(ending[0].getNoteNumber(), 64);

    midi.clear();
    f.runBlock(midi);
    EXPECT_EQ(midi.getNumEvents(), 0) << "only the block that stops the stream sends note-offs";

    f.player->setMidiOutputEnabled(true);
    midi.clear();
    f.runBlock(midi);
    EXPECT_EQ(midi.getNumEvents(), 0) << "switching on again replays nothing";
}
} // namespace
