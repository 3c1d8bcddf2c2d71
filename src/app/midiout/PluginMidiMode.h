#pragma once

#include <juce_core/juce_core.h>

class TonverraInterface;

// The plug-in's MIDI output: whether each block's MIDI goes back to the host,
// kept in the project setting "plugin-midi" so that it travels with the host's
// saved state.
//   0 "enable"       MIDI to the host, no MIDI output device;
//   1 "disable"      no MIDI to the host, no MIDI output device;
//   2 "virtual-midi" MIDI to the host, the device left as it is (only where a
//   virtual output exists).
//
// Threading: message thread only.
class PluginMidiMode
{
public:
    /** Restores the stored mode at once. */
    explicit PluginMidiMode(TonverraInterface& controller);

    void restoreMode();
    void setMode(int newMode);
    int getMode() const { return mode; }
    bool isVirtualMidiAvailable() const { return virtualMidiAvailable; }

private:
    const bool virtualMidiAvailable;
    TonverraInterface& controller;
    int mode = 0;
};
