#pragma once

#include <juce_core/juce_core.h>

#include <map>

// The scale Ubuntu keeps for each display of a desktop that scales by fractions (150 %): the dconf key
// /com/ubuntu/user-interface/scale-factor, {'OUTPUT': eighths} by RandR output name. The framework reads it
// as it finds the displays, but waits only 200 ms for the read: on a busy machine it takes the displays at 1x
// and the program shows everything too small. Read here again without that hurry, and each display the
// framework found at another scale than the desktop keeps for it is given the kept one.
//
// Threading: message thread only.
class DesktopScales
{
public:
    // The scale of each output named in the key's value as dconf prints it; none for any other value.
    static std::map<juce::String, double> parse(const juce::String& value);

    // Where the framework takes its displays' scales from the key (in the standalone program, on a desktop
    // that sets no whole scale of its own), gives the displays the key's scales where the framework missed
    // them, before any window takes a scale; says so in the log, and when the key could not be read.
    static void settle();
};
