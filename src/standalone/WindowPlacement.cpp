// The framework's X11 connection must be reachable here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "standalone/WindowPlacement.h"

void keepPlaceWhenFirstShown(juce::ComponentPeer& peer)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto window = (::Window)(juce::pointer_sized_uint)peer.getNativeHandle();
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
