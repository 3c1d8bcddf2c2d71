#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Ties a hosted editor's window to the window it belongs to, so that the window manager keeps it above
// that window (X11's WM_TRANSIENT_FOR): a click on the program's window does not hide the editor behind it.
// The window system's own headers stay in the source file.
//
// Threading: message thread only.
namespace EditorWindowOwner
{
/** Marks the editor's window as transient for the top-level window that shows owner: the program's own
    window, or the host's window that a plug-in's editor is embedded in. Called before the editor's window
    is shown; does nothing without a window system or a window for owner. */
void keepAbove(juce::ComponentPeer& editorWindow, juce::Component& owner);
} // namespace EditorWindowOwner
