#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A window the framework places before it is first shown has no frame yet: the window manager then puts
// the frame, not the window's own area, at the place asked for, and the window shows lower and further
// right than where it was left (by its title bar). This asks the window manager, for the next showing, to
// put the window's own area at the place it was given and the frame around it (static gravity), as the
// framework places a window that is shown already.
//
// Threading: message thread only.
void keepPlaceWhenFirstShown(juce::ComponentPeer& peer);
