// The framework's X11 connection must be reachable here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "standalone/WindowManagerName.h"
#include "standalone/PeerXWindow.h"

#include <cstring>

void setWindowManagerName(juce::ComponentPeer& peer, const juce::String& title)
{
    const auto [display, window] = peerXWindowOf(peer);
    // With no X display or window for the peer there is nothing to name, so nothing is set.
    if (display == nullptr || window == 0)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    const auto* utf8 = title.toRawUTF8();
    // Eight-bit format, counted in bytes by strlen: the UTF-8 title without its terminating zero
    // replaces any name set before.
    x->xChangeProperty(display, window, x->xInternAtom(display, "_NET_WM_NAME", False),
                       x->xInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(utf8), (int)std::strlen(utf8));
}
