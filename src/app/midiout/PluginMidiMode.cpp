/*
 * Maps the stored text to a mode and applies it. setMode switches the MIDI sent to the host and,
 * for modes 0 and 1, clears the output device, then writes the mode's text back to the project.
 */
#include "app/midiout/PluginMidiMode.h"

#include "app/TonverraInterface.h"
#include "audio/MidiOutputDevice.h"

namespace
{
const char* const modeKey = "plugin-midi";
}

PluginMidiMode::PluginMidiMode(TonverraInterface& controller)
    : virtualMidiAvailable(controller.isAudioUnit()), controller(controller)
{
    restoreMode();
}

void PluginMidiMode::restoreMode()
{
    // A missing value reads as "enable". Unknown text, or "virtual-midi" where no virtual output
    // exists, falls back to mode 0 and is rewritten as "enable".
    const auto text = controller.getProjectValue(modeKey, "enable");
    if (text == "disable")
        setMode(1);
    else if (text == "virtual-midi" && virtualMidiAvailable)
        setMode(2);
    else
        setMode(0);
}

void PluginMidiMode::setMode(int newMode)
{
    mode = newMode;
    switch (mode)
    {
    case 0:
        controller.setHostMidiOutputEnabled(true);
        controller.setMidiOutputDevice(nullptr);
        controller.setProjectValue(modeKey, "enable");
        break;
    case 1:
        controller.setHostMidiOutputEnabled(false);
        controller.setMidiOutputDevice(nullptr);
        controller.setProjectValue(modeKey, "disable");
        break;
    case 2:
        controller.setHostMidiOutputEnabled(true);
        controller.setProjectValue(modeKey, "virtual-midi");
        break;
    default:
        break;
    }
}
