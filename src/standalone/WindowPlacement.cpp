// The framework's X11 connection must be reachable here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "standalone/WindowPlacement.h"
#include "standalone/PeerXWindow.h"

namespace
{
void setGravity(juce::ComponentPeer& peer, int gravity)
{
    const auto [display, window] = peerXWindowOf(peer);
    if (display == nullptr || window == 0)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // The framework's hints (the place and size it gave) stay; only the gravity changes.
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display, window, &hints, &supplied) == 0)
        hints.flags = 0;
    hints.flags |= PWinGravity;
    hints.win_gravity = gravity;
    XSetWMNormalHints(display, window, &hints);
}
} // namespace

WindowPlacement::WindowPlacement(juce::Component& windowToPlace) : window(windowToPlace)
{
    if (auto* peer = window.getPeer())
        setGravity(*peer, StaticGravity);
    // Told before each round of painting, where the framework may place the window.
    beforePainting = std::make_unique<juce::VBlankAttachment>(&window, [this] { checkFrame(); });
}

WindowPlacement::~WindowPlacement() = default;

void WindowPlacement::checkFrame()
{
    if (framed)
        return;
    auto* peer = window.getPeer();
    const auto frame =
        peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize{};
    if (!frame || (frame->getTopAndBottom() == 0 && frame->getLeftAndRight() == 0))
        return;
    setGravity(*peer, NorthWestGravity);
    framed = true;
}
