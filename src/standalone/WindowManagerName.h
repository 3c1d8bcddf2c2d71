#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The framework names a window on X only with WM_NAME, a property in the locale's encoding that task
// lists and docks read as "N/A" when they look for the window manager's own UTF-8 name. This sets that
// name, _NET_WM_NAME of type UTF8_STRING, to the title as well.
//
// Threading: message thread only.
void setWindowManagerName(juce::ComponentPeer& peer, const juce::String& title);
