#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The framework places a top-level window in logical units, and a framed one less its frame's edges as it
// read them once, in the logical units of the scale the window had then. At a scale above 1 neither holds
// every pixel: a window the user left on an odd pixel at 2x has no logical place of its own, nor has a frame
// edge of one pixel; and after a change of scale the frame read before is in the old scale's units. The
// framework places a window again where it stands, by itself, after every pause in painting, so such a
// window moved by a pixel or two, or by the frame's change, without the user moving it.
//
// Installed once, this places the framework's framed top-level windows in pixels: a request for a place
// less than a logical unit from where a window stands keeps it on the pixel it stands on, and the frame is
// taken as the window manager tells it now. Other windows, and requests for another place, go to the window
// system as asked. A window the window manager has not taken yet (before its first showing) stands where its
// frame was asked to go, by the frame's edges further on: there the window manager puts it.
//
// Threading: message thread only (the framework places its windows there).
void installExactWindowPlacement();

/** Puts a framed top-level window's own area on the pixel given, where that lies less than a logical unit
    from where the framework means the window to stand: a pixel that no logical place names at a scale
    above 1. Placed again for where it stands, the window stays there. */
void placeOnPixel(juce::ComponentPeer& peer, juce::Point<int> pixel);

/** The window's frame's edges in pixels as the window manager tells them now; none where it tells none. */
std::optional<juce::BorderSize<int>> frameEdgesInPixels(juce::ComponentPeer& peer);
