#pragma once

#include <juce_core/juce_core.h>

// One entry of the route list: a MIDI output by its reported name and its position in the listing
// that produced it, or the route to no output at all (position -1).
struct MidiOutputRoute
{
    juce::String name;
    int deviceIndex = -1;

    bool operator==(const MidiOutputRoute& other) const
    {
        return name == other.name && deviceIndex == other.deviceIndex;
    }
};
