#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows a top-level window with a window manager's frame first where it was put. The framework asks for a
// place as a framed window's: the window's own place less the frame's edges, where the frame goes under the
// default (north-west) gravity. It does so whenever it places the window, and also by itself after every
// pause in painting; but it reads the frame only after it has placed the window. Before the first showing
// it would ask for the window's own place, and the window manager would put the frame there, the window
// lower and further right by its title bar.
//
// So, before the first showing, the window manager is asked for the frame it will give the window, and the
// framework places the window again knowing it: its first request then means what all its later ones mean.
// The gravity stays the default one throughout, as some window managers answer a change of gravity with a
// move. With no window manager there is no frame; one that does not tell the frame beforehand shows the
// window as the framework asks.
//
// Threading: message thread only.

/** Before window is first shown, once it is on the desktop at the place it is to be shown at. */
void placeForFirstShowing(juce::Component& window);
