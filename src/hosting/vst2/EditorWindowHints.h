#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Tells the window manager that a hosted editor's window has one size only (X11's WM_NORMAL_HINTS, its
// minimum and maximum size the same): a plug-in's editor cannot be resized from outside, so a window manager
// that keeps the hints offers no resize or maximize for it. The framework writes those hints anew, without
// the sizes, each time it places the window. The window system's own headers stay in the source file.
//
// Threading: message thread only.
namespace EditorWindowHints
{
/** Sets the window's minimum and maximum size to this size in pixels, unless they are that already. Does
    nothing without a window system. */
void keepSize(juce::ComponentPeer& window, juce::Point<int> pixels);
} // namespace EditorWindowHints
