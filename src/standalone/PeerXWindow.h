#pragma once

// The framework's X11 declarations must be reachable here: define JUCE_GUI_BASICS_INCLUDE_XHEADERS before
// the first framework header of the file that includes this.
#include <juce_gui_basics/juce_gui_basics.h>

// A peer's own X window and the framework's connection it lives on; both empty when there is none yet.
struct PeerXWindow
{
    ::Display* display = nullptr;
    ::Window window = 0;
};

// Threading: message thread only.
inline PeerXWindow peerXWindowOf(juce::ComponentPeer& peer)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return {windowSystem != nullptr ? windowSystem->getDisplay() : nullptr,
            (::Window)(juce::pointer_sized_uint)peer.getNativeHandle()};
}
