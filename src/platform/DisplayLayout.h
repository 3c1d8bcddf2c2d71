#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Displays found in physical pixels, laid out in the logical units the rest of the framework works in, the
// way the framework lays out what it finds itself: the display at the physical origin (or nearest it) is
// its pixels over its scale; each display that touches one already placed lies beside that one, and its
// position across the shared edge is in that one's units.
//
// Threading: any thread; it keeps no state.
class DisplayLayout
{
public:
    // Each display's totalArea and userArea, in physical pixels, become logical; with several displays,
    // topLeftPhysical keeps where the display's pixels begin.
    static void toLogical(juce::Array<juce::Displays::Display>& displays);
};
