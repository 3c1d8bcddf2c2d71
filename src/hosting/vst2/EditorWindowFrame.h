#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The geometry of a hosted editor's window in the window manager's frame around it, as the window system has
// it. The window system's own headers stay in the source file.
//
// Threading: message thread only.
namespace EditorWindowFrame
{
// Where the window manager's frame and, inside it, a window are on the screen, in pixels.
struct Framed
{
    juce::Rectangle<int> frame, window;
    // False while the window manager is still framing the window: its frame is not put in place yet.
    bool shown = false;
};

/** The frame around the peer's window: nothing while no window manager has framed it (none runs, or it has
    not got to it yet). */
std::optional<Framed> find(juce::ComponentPeer& peer);

/** The window's own place and size on the screen as the server has it now, in pixels: nothing without a
    window system. */
std::optional<juce::Rectangle<int>> ownPixels(juce::ComponentPeer& peer);

/** Whether the window manager holds the window at a size of its own (X11's _NET_WM_STATE): fullscreen, or
    maximized either way. A size the window asks for meanwhile is kept by some window managers as the one to
    give back as they let go, with the place the window had then. */
bool heldByWindowManager(juce::ComponentPeer& peer);

/** The top left of a window whose frame, decoration included, is outer: moved so that all of it is in its
    display's work area where that can hold it, and its top left (its title and close button) at least where
    not. */
juce::Point<int> onScreen(juce::Rectangle<int> outer);
} // namespace EditorWindowFrame
