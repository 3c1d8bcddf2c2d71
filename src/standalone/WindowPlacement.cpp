#include "standalone/WindowPlacement.h"
#include "standalone/FrameExtentsRequest.h"

void placeForFirstShowing(juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr || (peer->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) == 0 ||
        !requestFrameExtents(*peer))
        return;
    // The framework reads the frame after it has placed the window, and places it only where it is not yet:
    // a first placement next to the place makes it read the frame, the second asks for the place less the
    // frame. The window is not shown yet, so neither is seen.
    const auto place = window.getPosition();
    window.setTopLeftPosition(place.translated(1, 0));
    window.setTopLeftPosition(place);
}
