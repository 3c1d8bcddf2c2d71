#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Asks the window manager, before a top-level window is first shown, for the frame it will give the window
// (_NET_REQUEST_FRAME_EXTENTS). The answer is the window's _NET_FRAME_EXTENTS, where the framework reads a
// window's frame. Some window managers answer only a request for the root window, as they look the screen
// up from the window a request names, and tell the frame of a window of theirs on the root instead: that
// answer is put on the window, until the window manager puts the window's own there as it shows it.
//
// True once the window has its frame; false when no window manager offers the frame beforehand (with none,
// there is no frame) or none tells it within a bound. Works through a connection of its own, so that the
// framework's sees none of its events.
//
// Threading: message thread only.
bool requestFrameExtents(juce::ComponentPeer& peer);
