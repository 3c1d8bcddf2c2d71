/*
 * Tests PluginMidiMode in the plug-in shell. It reads the project value "plugin-midi" into a mode
 * number and writes the normalised text back. It then applies the mode to the player's MIDI output
 * to the host and to the controller's external MIDI device. The controller's service start creates
 * one such object, a later start makes it take a newly stored value, and shutdown deletes it.
 */
#include "app/midiout/PluginMidiMode.h"
#include "ControllerTestSupport.h"
#include "support/FakeMidiOutputDevice.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
TEST(PluginMidiMode, turnsTheStoredTextIntoAModeAndWritesItBack)
{
    const struct
    {
        const char* stored; // nullptr: the project has no value
        bool audioUnit;
        int mode;
        const char* written;
        bool midiToHost;
        bool deviceCleared;
    } cases[] = {
        {nullptr, false, 0, "enable", true, true},
        {"enable", false, 0, "enable", true, true},
        {"disable", false, 1, "disable", false, true},
        {"virtual-midi", false, 0, "enable", true, true},
        {"virtual-midi", true, 2, "virtual-midi", true, false},
        {"Disable", false, 0, "enable", true, true},
        {"something else", false, 0, "enable", true, true},
    };
    // Mode 0 is enable, 1 is disable and 2 is virtual-midi. Text compares with exact case, so
    // "Disable" and unknown text become enable. virtual-midi is kept only for an Audio Unit and
    // otherwise becomes enable. Only mode 2 keeps the device; modes 0 and 1 clear it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "(none)");
        ControllerFixture f(TonverraInterface::Shell::plugin);
        f.start(false); // no mode of the controller's own yet
        f.controller->setAudioUnit(c.audioUnit);
        if (c.stored != nullptr)
            f.controller->setProjectValue("plugin-midi", c.stored);
        // The player starts in the opposite state from the expected one, so each case shows that
        // the mode itself set it.
        f.controller->getPlayer()->setMidiOutputEnabled(!c.midiToHost);
        // A device is set before the mode is built, so deviceCleared shows whether constructing
        // the mode removed it.
        f.controller->setMidiOutputDevice(new FakeMidiOutputDevice());

        PluginMidiMode mode(*f.controller);
        EXPECT_EQ(mode.getMode(), c.mode);
        EXPECT_EQ(f.controller->getProjectValue("plugin-midi", "<none>"), c.written);
        EXPECT_EQ(f.controller->getPlayer()->isMidiOutputEnabled(), c.midiToHost);
        EXPECT_EQ(f.audio->output == nullptr, c.deviceCleared);
    }
}

TEST(PluginMidiMode, anUnknownModeIsOnlyKept)
{
    ControllerFixture f(TonverraInterface::Shell::plugin);
    f.start();
    PluginMidiMode mode(*f.controller);
    // Mode 1 writes disable and turns output to the host off. Mode 7 is then stored as the mode
    // but changes neither the project value nor the player.
    mode.setMode(1);
    mode.setMode(7);
    EXPECT_EQ(mode.getMode(), 7);
    EXPECT_EQ(f.controller->getProjectValue("plugin-midi", {}), "disable");
    EXPECT_FALSE(f.controller->getPlayer()->isMidiOutputEnabled());
}
TEST(PluginMidiMode, thePlugInServiceStartMakesOneThatWritesTheDefaultAndShutdownDeletesIt)
{
    ControllerFixture f(TonverraInterface::Shell::plugin);
    f.start();
    auto* mode = f.controller->getPluginMidiMode();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(f.controller->getOutputRouteManager(), nullptr);
    // Without a stored value the service start picks mode 0 and writes "enable" at once.
    EXPECT_EQ(mode->getMode(), 0);
    EXPECT_EQ(f.controller->getProjectValue("plugin-midi", {}), "enable");

    // A restored state's mode takes effect at the next service start.
    f.controller->setProjectValue("plugin-midi", "disable");
    f.controller->startServices();
    EXPECT_EQ(f.controller->getPluginMidiMode(), mode);
    EXPECT_EQ(mode->getMode(), 1);
    EXPECT_FALSE(f.controller->getPlayer()->isMidiOutputEnabled());

    f.controller->shutdown();
    EXPECT_EQ(f.controller->getPluginMidiMode(), nullptr);
    const auto lines = f.logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), juce::String("Starting Plugin MIDI Output Manager")), 1);
    EXPECT_GE(lines.indexOf("Destroying Plugin MIDI Output Manager"), 0);
}
} // namespace
