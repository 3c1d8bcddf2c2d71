// The framework's X11 connection must be reachable here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "standalone/WindowPlacement.h"
#include "standalone/PeerXWindow.h"

void keepPlaceWhenFirstShown(juce::ComponentPeer& peer)
{
    const auto [display, window] = peerXWindowOf(peer);
    if (display == nullptr || window == 0)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // The framework's hints (the place and size it gave) stay; only the gravity is added.
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display, window, &hints, &supplied) == 0)
        hints.flags = 0;
    hints.flags |= PWinGravity;
    hints.win_gravity = StaticGravity;
    XSetWMNormalHints(display, window, &hints);
}
