#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::MidiMessage pedal(int value)
{
    return juce::MidiMessage::controllerEvent(1, 64, value);
}

struct PedalFixture : EngineFixture
{
    PedalFixture()
    {
        engine->setTracking(10);
        player->setMidiOutputEnabled(true);
    }

    // One block with the host's message (if any) at sample 5 and the recogniser's note (if any) at 10;
    // counts what leaves.
    void block(const juce::MidiMessage* host, const juce::MidiMessage* recognised)
    {
        recogniser()->script.clear();
        if (recognised != nullptr)
            recogniser()->script.addEvent(*recognised, 10);
        juce::MidiBuffer midi;
        if (host != nullptr)
            midi.addEvent(*host, 5);
        runBlock(midi);
        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();
            ons += m.isNoteOn() ? 1 : 0;
            offs += m.isNoteOff() ? 1 : 0;
            pedals += m.isController() && m.getControllerNumber() == 64 ? 1 : 0;
        }
    }

    int ons = 0, offs = 0, pedals = 0;
};
} // namespace

// The host's sustain pedal moves while the player is bypassed; after the bypass a note is plucked and
// then the pedal is released (again). The player's pedal is where the host's is, and the pedal never
// leaves, bypassed or not.
TEST(PlayerBypass, TheSustainPedalFollowsTheHostAcrossABypass)
{
    const struct
    {
        const char* name;
        int sustainKind, pedalBefore, pedalDuring;
        int ons, offsBeforeRelease, offsAtRelease;
    } cases[] = {
        {"stack, released while bypassed", 1, 127, 0, 1, 1, 0},
        {"hold and switch, released while bypassed", 2, 127, 0, 1, 1, 0},
        {"stack, pressed while bypassed", 1, 0, 127, 1, 0, 1},
        {"hold and switch, pressed while bypassed", 2, 0, 127, 0, 0, 0},
    };
    const auto noteOn = juce::MidiMessage::noteOn(1, 64, (juce::uint8)100);
    const auto noteOff = juce::MidiMessage::noteOff(1, 64, (juce::uint8)0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PedalFixture f;
        f.player->setSustainType(c.sustainKind);
        const auto before = pedal(c.pedalBefore), during = pedal(c.pedalDuring), release = pedal(0);

        f.block(&before, nullptr);
        f.player->setBypassed(true);
        f.block(&during, nullptr);
        f.player->setBypassed(false);
        f.block(nullptr, &noteOn);
        f.block(nullptr, &noteOff);
        EXPECT_EQ(f.ons, c.ons);
        EXPECT_EQ(f.offs, c.offsBeforeRelease);
        EXPECT_EQ(f.player->isSustainHolding(), c.pedalDuring >= 32);

        f.block(&release, nullptr);
        EXPECT_EQ(f.offs, c.offsBeforeRelease + c.offsAtRelease);
        EXPECT_EQ(f.pedals, 0) << "the pedal left the player";
    }
}
