#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The part of a display that windows are to keep to: the work area the window manager says for the current
// desktop (_NET_WORKAREA, the screen less its panels and docks) where it overlaps the display, in the
// display's logical units, rounded inwards. The framework takes each display whole; the display's whole area
// where no window manager says a work area over it.
//
// Threading: message thread only.
juce::Rectangle<int> workAreaOf(const juce::Displays::Display& display);
