/*
 * Checks the MIDI output device layer. Creating a device with no open output gives none, and
 * all-notes-off sends one note-off per note on channel one. The system provider refuses a position
 * outside its listing, or a position whose name no longer matches.
 */
#include "app/midiout/MidiOutputDeviceProvider.h"

#include "support/FakeMidiOutputDevice.h"

#include <gtest/gtest.h>

namespace
{
TEST(MidiOutputDevice, createWithoutAnOpenOutputGivesNoDevice)
{
    EXPECT_EQ(MidiOutputDevice::create(nullptr), nullptr);
}

TEST(MidiOutputDevice, allNotesOffSendsNoteOffsForNotesZeroTo126OnChannelOne)
{
    FakeMidiOutputDevice::Ptr device = new FakeMidiOutputDevice();
    device->allNotesOff();

    const auto sent = device->takeSent();
    // The count is 127 because notes 0 to 126 are sent and note 127 is not, so the loop below
    // stops one short of 127.
    ASSERT_EQ(sent.size(), 127u);
    for (int note = 0; note < 127; ++note)
    {
        const auto& m = sent[(size_t)note];
        ASSERT_TRUE(m.isNoteOff(false)) << note;
        EXPECT_EQ(m.getChannel(), 1);
        EXPECT_EQ(m.getNoteNumber(), note);
        EXPECT_EQ(m.getVelocity(), 0);
    }
}

TEST(SystemMidiOutputDeviceProvider, opensNothingOutsideTheListing)
{
    SystemMidiOutputDeviceProvider provider;
    const auto names = provider.getDeviceNames();
    EXPECT_EQ(provider.openDevice(-1, {}), nullptr);
    EXPECT_EQ(provider.openDevice(names.size(), {}), nullptr);
    if (!names.isEmpty()) // a machine with a MIDI system: the name must still match
    {
        // Position 0 is valid here, but the name passed with it must match the listed one, so the
        // altered name makes the open give null.
        EXPECT_EQ(provider.openDevice(0, names[0] + " (gone)"), nullptr);
    }
}
} // namespace
